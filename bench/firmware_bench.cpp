// A 1 MiB LAN driver image through the whole program path (FirmwareTransfer over DeviceLink, the
// receiver thread and the dispatcher) against the simulated device on loopback, next to the same
// 4096 block/acknowledgement round trips made by a bare socket client. The ratio says what the
// program's own path costs on top of the network and the device.

#include "BenchSupport.h"

#include "link/DeviceLink.h"
#include "sim/DeviceSimulator.h"
#include "link/Wire.h"
#include "sim/SimFirmware.h"
#include "update/FirmwareBlocks.h"
#include "update/FirmwareTransfer.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <optional>
#include <vector>

namespace {

constexpr int ImageSize = 1 << 20;   // 4096 blocks of 256 image bytes
constexpr int Rounds = 3;

class BenchPrompts : public Prompts {
public:
    Answer message(const QString& text, Icon, Buttons) override
    {
        last = text;
        return Answer::No;
    }
    std::optional<QString> openFile(const FileDialog&) override { return std::nullopt; }
    std::optional<QString> saveFile(const FileDialog&) override { return std::nullopt; }
    std::optional<quint32> chooseColor(quint32) override { return std::nullopt; }
    QString last;
};

QByteArray imageOf(int size)
{
    QByteArray image(size, '\0');
    for (int i = 0; i < size; ++i)
        image[i] = static_cast<char>((i * 7 + 3) % 251);
    return image;
}

// One framed one-word reply.
std::optional<quint32> readReply(int fd)
{
    unsigned char in[Wire::LengthWordSize + Wire::WordSize];
    size_t have = 0;
    while (have < sizeof in) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 10000) <= 0)
            return std::nullopt;
        const ssize_t n = ::recv(fd, in + have, sizeof in - have, 0);
        if (n <= 0)
            return std::nullopt;
        have += size_t(n);
    }
    return Wire::wordAt(in + Wire::LengthWordSize);
}

// Seconds for the 4096 round trips of a bare client, begin and erase not counted.
std::optional<double> rawRoundTrips(DeviceSimulator& sim, const QByteArray& image)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    const int yes = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(sim.port());
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    std::optional<double> seconds;
    FirmwareBlocks blocks(UpdateTarget::LanDriver, image, QString());
    if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 && sendAll(fd, blocks.beginCommand())
        && readReply(fd) == 90u && readReply(fd) == 0u) {
        QElapsedTimer clock;
        clock.start();
        bool ok = true;
        while (ok && !blocks.atEnd())
            ok = sendAll(fd, blocks.nextBlock()) && readReply(fd) == 0u;
        if (ok)
            seconds = clock.nsecsElapsed() / 1e9;
    }
    ::close(fd);
    return seconds;
}

// Seconds for the same blocks through the program, from the go-ahead's acknowledgement to the
// final text.
std::optional<double> programTransfer(DeviceSimulator& sim, const QByteArray& image)
{
    BenchPrompts prompts;
    DeviceLink link(ConnectionSettings{QStringLiteral("127.0.0.1"), sim.port()}, Timing(), prompts);
    link.connectAtStart();
    if (!link.linkIndicator())
        return std::nullopt;
    FirmwareTransfer transfer(link);
    QElapsedTimer clock;
    bool erasing = false;
    QObject::connect(&transfer, &FirmwareTransfer::sendLabelChanged, [&](const QString& text) {
        erasing = text == QLatin1String("Clearing memory:");
    });
    QObject::connect(&transfer, &FirmwareTransfer::bytesLabelChanged, [&](const QString& text) {
        if (erasing && text == QLatin1String("0") && !clock.isValid())
            clock.start();
    });
    qint64 elapsed = 0;
    QObject::connect(&transfer, &FirmwareTransfer::finished, [&] {
        if (clock.isValid())
            elapsed = clock.nsecsElapsed();
    });
    const auto result = transfer.transfer(UpdateTarget::LanDriver, image, QString());
    link.shutdown();
    if (result.outcome != DeviceOperation::Outcome::Done || sim.feature<SimFirmware>().snapshot().image != image) {
        std::fprintf(stderr, "transfer failed: %s\n", qPrintable(prompts.last));
        return std::nullopt;
    }
    return elapsed / 1e9;
}

}   // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    DeviceSimulator sim;
    // Short, but long enough that the go-ahead and the first request arrive apart.
    sim.feature<SimFirmware>().setErase(std::chrono::milliseconds(50));
    if (!sim.start()) {
        std::fprintf(stderr, "cannot start the simulated device on 127.0.0.1\n");
        return 1;
    }
    const QByteArray image = imageOf(ImageSize);
    const qint64 blocks = FirmwareBlocks::blockCount(UpdateTarget::LanDriver, ImageSize);

    std::vector<double> raw, program, ratios;
    for (int round = 1; round <= Rounds; ++round) {
        const std::optional<double> r = rawRoundTrips(sim, image);
        if (!r || sim.feature<SimFirmware>().snapshot().image != image) {
            std::fprintf(stderr, "raw round trips failed\n");
            return 1;
        }
        // The device takes one client at a time: the next connection waits for it to notice
        // that the last one has gone.
        while (sim.clientConnected())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        const std::optional<double> p = programTransfer(sim, image);
        if (!p)
            return 1;
        while (sim.clientConnected())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        raw.push_back(*r);
        program.push_back(*p);
        ratios.push_back(*p / *r);
        std::printf("round %d: raw %lld round trips %.3f s (%.1f us each), program transfer %.3f s (%.1f us per block), ratio %.2f\n",
                    round, static_cast<long long>(blocks), *r, *r / blocks * 1e6, *p, *p / blocks * 1e6, *p / *r);
    }
    std::printf("median: raw %.3f s, program %.3f s, ratio %.2f (aim: at most 2.00)\n", median(raw),
                median(program), median(ratios));
    return 0;
}
