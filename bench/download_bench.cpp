// A 256 MiB recording downloaded from the simulated device and decoded to WAV by the program,
// against a plain client that only receives the same frames with the same next-group requests,
// in the same run. Prints both times, their ratio (aim: at most 2), the CPU time each side's own
// threads took (the simulated device's thread left out; steadier than the wall clock on a busy
// machine) and the program's peak memory before and after the download (aim: flat).

#include "BenchSupport.h"

#include "display/DisplayCopy.h"
#include "link/DeviceLink.h"
#include "link/Wire.h"
#include "recorder/FileDownload.h"
#include "recorder/FileListRow.h"
#include "recording/RecordFlags.h"
#include "recorder/RecorderProtocol.h"
#include "recording/RecordingEncoder.h"
#include "sim/DeviceSimulator.h"
#include "sim/SimRecorder.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <cmath>
#include <cstdio>
#include <optional>
#include <string>
#include <thread>

namespace {

constexpr quint32 Blocks = 65536;   // 256 MiB
constexpr int Rounds = 5;

// A few distinct blocks of a noisy tone, sent over and over: the device side costs next to no
// memory and the decoder meets real data.
std::vector<QByteArray> sourceBlocks()
{
    const RecordFlags flags(0x40);   // 81920 samples per second, whole blocks
    const std::vector<SamplePair> pairs = noisyTonePairs(40000, 1 << 28, 20, 22);
    const QByteArray encoded = RecordingEncoder(flags).encode(pairs);
    std::vector<QByteArray> blocks;
    for (qsizetype at = 0; at + 4096 <= encoded.size(); at += 4096)
        blocks.push_back(encoded.mid(at, 4096));
    return blocks;
}

bool readExactly(int fd, char* out, qsizetype count)
{
    qsizetype done = 0;
    while (done < count) {
        const ssize_t n = ::recv(fd, out + done, size_t(count - done), 0);
        if (n <= 0)
            return false;
        done += n;
    }
    return true;
}

// Receives every frame of the download, asking for the next group after the header and after
// every 16th block, and does nothing with them.
std::optional<double> plainClient(quint16 port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(port);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0)
        return std::nullopt;
    const int yes = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
    QElapsedTimer clock;
    clock.start();
    std::vector<char> frame(8200);
    bool ok = sendAll(fd, RecorderProtocol::downloadCommand(0));
    for (quint32 received = 0; ok && received <= Blocks; ++received) {
        char length[4];
        ok = readExactly(fd, length, Wire::LengthWordSize);
        const qint64 size = Wire::payloadSizeOf(Wire::wordAt(reinterpret_cast<const quint8*>(length)));
        ok = ok && size >= 0 && size <= qint64(frame.size()) && readExactly(fd, frame.data(), size);
        // After the header (received 0) and after every 16th block.
        if (ok && received < Blocks && received % 16 == 0)
            ok = sendAll(fd, RecorderProtocol::nextGroupRequest());
    }
    const double seconds = clock.nsecsElapsed() / 1e9;
    ::close(fd);
    return ok ? std::optional<double>(seconds) : std::nullopt;
}

std::optional<double> program(quint16 port, const QString& rowText, const QString& folder, QString& written)
{
    NoPrompts prompts;
    DeviceLink link(ConnectionSettings{QStringLiteral("127.0.0.1"), port}, Timing(), prompts);
    link.connectAtStart();
    if (!link.linkIndicator())
        return std::nullopt;
    link.replies().setRoutingTable(RoutingTable::Recorder);
    DisplayCopy copy;
    FileDownload download(link, copy);
    download.setRequest(FileDownload::Request{0, rowText, folder, true, false, false});
    QElapsedTimer clock;
    clock.start();
    const DeviceOperation::Result result = download.run();
    const double seconds = clock.nsecsElapsed() / 1e9;
    link.shutdown();
    if (result.outcome != DeviceOperation::Outcome::Done) {
        std::fprintf(stderr, "download failed: %s\n", qPrintable(result.text));
        return std::nullopt;
    }
    written = download.writtenPath();
    return seconds;
}

}   // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    DeviceSimulator sim;
    if (!sim.start()) {
        std::fprintf(stderr, "cannot start the simulated device on 127.0.0.1\n");
        return 1;
    }
    const std::vector<QByteArray> blocks = sourceBlocks();
    SimRecorder::File file;
    file.kindCode = "B1";
    file.frequencyHz = 7074000;
    file.record.flags = 0x40;
    file.record.announcedLength = Blocks * 16;
    file.blockSource = [blocks](quint32 index) { return blocks[index % blocks.size()]; };
    sim.feature<SimRecorder>().setFiles({file});
    const QString row = QString::fromLatin1(sim.feature<SimRecorder>().listRow(0));

    QTemporaryDir dir;
    std::vector<double> plain, ours, ratios, plainCpu, oursCpu, cpuRatios;
    const long before = peakKiB();
    long after = before;
    for (int round = 1; round <= Rounds; ++round) {
        const OwnCpu plainStart;
        const std::optional<double> p = plainClient(sim.port());
        const double pc = plainStart.seconds();
        while (sim.clientConnected())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        QString written;
        const OwnCpu programStart;
        const std::optional<double> o = program(sim.port(), row, dir.path(), written);
        const double oc = programStart.seconds();
        while (sim.clientConnected())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        if (!p || !o) {
            std::fprintf(stderr, "round %d failed\n", round);
            return 1;
        }
        after = peakKiB();
        const qint64 size = QFile(written).size();
        QFile::remove(written);
        plain.push_back(*p);
        ours.push_back(*o);
        ratios.push_back(*o / *p);
        plainCpu.push_back(pc);
        oursCpu.push_back(oc);
        cpuRatios.push_back(oc / pc);
        std::printf("round %d: plain client %.3f s (CPU %.3f s), program (download and decode, %.1f MiB WAV) %.3f s "
                    "(CPU %.3f s), ratio %.2f (CPU %.2f)\n",
                    round, *p, pc, size / 1048576.0, *o, oc, *o / *p, oc / pc);
    }
    std::printf("median: plain %.3f s, program %.3f s, ratio %.2f (aim: at most 2.00)\n", median(plain),
                median(ours), median(ratios));
    std::printf("median CPU: plain %.3f s, program %.3f s (main and receiver thread), ratio %.2f\n", median(plainCpu),
                median(oursCpu), median(cpuRatios));
    std::printf("peak memory: %ld KiB before the downloads, %ld KiB after (+%ld KiB for 256 MiB each)\n", before,
                after, after - before);
    return 0;
}
