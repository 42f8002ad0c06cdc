// 128 MiB of raw recorder data converted to a WAV as `qvnlink-cli convert` does it, against copying
// the same file as cp does (reads and writes of 128 KiB, no flush to the disk) and against only
// decoding its blocks in memory. The input is in the page cache for all of them. Prints the
// medians of wall and CPU time, their ratios to the copy (aim: at most 4) and the peak memory;
// and, as the disk's share, how long writing as many bytes as the WAV holds takes when they are
// put on the disk before the call returns, as the program does with every file it places.
//   convert_bench [MiB] [folder]   (defaults: 128 MiB, a temporary folder under /tmp)

#include "BenchSupport.h"

#include "recording/RecordingConverter.h"
#include "recording/RecordingDecoder.h"
#include "recording/RecordingEncoder.h"

#include <QByteArray>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

#include <fcntl.h>
#include <time.h>
#include <unistd.h>

namespace {

constexpr int Rounds = 5;
const RecordFlags Flags = RecordFlags::recording(1, 4096);   // 81920 samples per second, 32 bits

// A noisy tone, as a recording of a station in the noise looks: 15 to 19 bits a value.
QByteArray sourceBlocks()
{
    const std::vector<SamplePair> pairs = noisyTonePairs(200000, 1 << 20, 18, 19);
    QByteArray encoded = RecordingEncoder(Flags).encode(pairs);
    encoded.chop(RecordingBlockSize);   // the last one is filled up with repeats
    return encoded;
}

bool writeInput(const QString& path, qint64 bytes, const QByteArray& blocks)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    for (qint64 done = 0; done < bytes;) {
        const qint64 n = qMin<qint64>(blocks.size(), bytes - done);
        if (file.write(blocks.constData(), n) != n)
            return false;
        done += n;
    }
    return true;
}

double processCpuSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}

struct Times {
    double wall = 0;
    double cpu = 0;
};

template <typename Work>
Times timed(Work work)
{
    QElapsedTimer clock;
    clock.start();
    const double cpu = processCpuSeconds();
    if (!work()) {
        std::fprintf(stderr, "a round failed\n");
        std::exit(1);
    }
    return Times{double(clock.nsecsElapsed()) / 1e9, processCpuSeconds() - cpu};
}

// What cp does with a regular file when it cannot share its blocks: read, write, close.
bool copyFile(const QString& from, const QString& to)
{
    const int in = ::open(QFile::encodeName(from).constData(), O_RDONLY | O_CLOEXEC);
    const int out = ::open(QFile::encodeName(to).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    std::vector<char> buffer(128 * 1024);
    bool ok = in >= 0 && out >= 0;
    while (ok) {
        const ssize_t n = ::read(in, buffer.data(), buffer.size());
        if (n <= 0) {
            ok = n == 0;
            break;
        }
        ok = ::write(out, buffer.data(), size_t(n)) == n;
    }
    ::close(in);
    return ::close(out) == 0 && ok;
}

// As many bytes as the WAV holds, written in 256 KiB pieces and put on the disk.
bool writeAndFlush(const QString& to, qint64 bytes)
{
    const int out = ::open(QFile::encodeName(to).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    std::vector<char> buffer(256 * 1024, 'x');
    bool ok = out >= 0;
    for (qint64 done = 0; ok && done < bytes; done += qint64(buffer.size()))
        ok = ::write(out, buffer.data(), buffer.size()) == ssize_t(buffer.size());
    ok = ok && ::fsync(out) == 0;
    return ::close(out) == 0 && ok;
}

bool decodeOnly(const QByteArray& input, quint64& sink)
{
    static uchar out[MaxDecodedBlockBytes];
    const auto* data = reinterpret_cast<const uchar*>(input.constData());
    for (qsizetype at = 0; at + RecordingBlockSize <= input.size(); at += RecordingBlockSize)
        sink += quint64(decodeRecordingBlockJudged(data + at, Flags, false, out).bytes) + out[at % 64];
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    const qint64 mebibytes = argc > 1 ? std::atoll(argv[1]) : 128;
    std::unique_ptr<QTemporaryDir> temporary;
    QString folder = argc > 2 ? QString::fromLocal8Bit(argv[2]) : QString();
    if (folder.isEmpty()) {
        temporary = std::make_unique<QTemporaryDir>();
        folder = temporary->path();
    }
    const QString input = QDir(folder).filePath(QStringLiteral("File1_81920Spls_7074000Hz.HEX"));
    const QString copy = QDir(folder).filePath(QStringLiteral("copy.HEX"));
    const QString wav = QDir(folder).filePath(QStringLiteral("File1_81920Spls_7074000Hz.WAV"));
    const QByteArray blocks = sourceBlocks();
    if (!writeInput(input, mebibytes << 20, blocks)) {
        std::fprintf(stderr, "cannot write the input into %s\n", qPrintable(folder));
        return 1;
    }
    QByteArray inMemory;
    {
        QFile file(input);
        if (!file.open(QIODevice::ReadOnly))
            return 1;
        inMemory = file.readAll();
    }

    const long before = peakKiB();
    std::vector<double> copyWall, copyCpu, convertWall, convertCpu, decodeCpu, diskWall, wallRatios, cpuRatios;
    quint64 sink = 0;
    qint64 wavSize = 0;
    copyFile(input, copy);   // warm up
    QFile::remove(copy);
    for (int round = 0; round < Rounds; ++round) {
        const Times c = timed([&] { return copyFile(input, copy); });
        QFile::remove(copy);
        const Times w = timed([&] {
            RecordingConverter converter(input, wav, Flags, false);
            converter.setProgress([&sink](qint64 done, qint64) { sink += quint64(done); });
            return converter.run().ok;
        });
        wavSize = QFile(wav).size();
        QFile::remove(wav);
        const Times d = timed([&] { return decodeOnly(inMemory, sink); });
        const Times f = timed([&] { return writeAndFlush(copy, wavSize); });
        QFile::remove(copy);
        diskWall.push_back(f.wall);
        copyWall.push_back(c.wall);
        copyCpu.push_back(c.cpu);
        convertWall.push_back(w.wall);
        convertCpu.push_back(w.cpu);
        decodeCpu.push_back(d.cpu);
        wallRatios.push_back(w.wall / c.wall);
        cpuRatios.push_back(w.cpu / c.cpu);
        std::printf("round %d: copy %.3f s (CPU %.3f s), convert %.3f s (CPU %.3f s), decoding alone CPU %.3f s, "
                    "ratio %.2f (CPU %.2f)\n",
                    round + 1, c.wall, c.cpu, w.wall, w.cpu, d.cpu, w.wall / c.wall, w.cpu / c.cpu);
    }
    const long after = peakKiB();
    std::printf("%lld MiB raw data to a %.1f MiB WAV, median of %d rounds:\n", static_cast<long long>(mebibytes),
                double(wavSize) / 1048576.0, Rounds);
    std::printf("  copy:     %.3f s, CPU %.3f s\n", median(copyWall), median(copyCpu));
    std::printf("  convert:  %.3f s, CPU %.3f s (decoding alone: CPU %.3f s)\n", median(convertWall),
                median(convertCpu), median(decodeCpu));
    std::printf("  convert / copy: %.2f wall, %.2f CPU (aim: at most 4.00)\n", median(wallRatios), median(cpuRatios));
    std::printf("  the disk: %.1f MiB written and put on the disk in %.3f s (%.2f x the copy)\n",
                double(wavSize) / 1048576.0, median(diskWall), median(diskWall) / median(copyWall));
    std::printf("peak memory: %ld KiB before the rounds, %ld KiB after (the input held in memory for the decoding "
                "alone: %lld KiB)\n",
                before, after, static_cast<long long>(inMemory.size() / 1024));
    std::printf("(checksum %llu)\n", static_cast<unsigned long long>(sink));
    return 0;
}
