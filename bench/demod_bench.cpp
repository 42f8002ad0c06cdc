// Demodulating one signal of a large generated recording (32-bit I/Q WAV at 327680 pairs per
// second: an AM station and noise) against reading the same file's samples, in the same run.
// Prints the real-time factor of each mode (aim: 100 x or more), the ratio to reading, and the
// peak memory before and after (aim: flat). The file is read from the page cache. Each time is
// given on the wall clock and as the processor time the process used: on a machine that other
// work shares the second tells what the code costs.
//   demod_bench [MiB]   (default 512)

#include "BenchSupport.h"

#include "files/PlacedFile.h"
#include "recording/PcmWavWriter.h"
#include "recording/AudioFileWriter.h"
#include "recording/Demodulator.h"
#include "recording/RecordingSamples.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QtMath>

#include <cmath>
#include <cstdio>
#include <ctime>

namespace {

constexpr int Rounds = 3;
constexpr quint32 Rate = 327680;
constexpr double Centre = 7100000;
constexpr double Station = 7084000;

double processorSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}

struct Times {
    double wall = -1;
    double processor = -1;
};

// Runs `work` (false: it failed) and times it.
template <typename Work>
Times timed(Work work)
{
    QElapsedTimer timer;
    timer.start();
    const double start = processorSeconds();
    if (!work())
        return {};
    return {timer.elapsed() / 1000.0, processorSeconds() - start};
}

bool generate(const QString& name, qint64 frames)
{
    QFile file(name);
    if (!file.open(QIODevice::ReadWrite))
        return false;
    PcmWavWriter writer(file, Rate, 32);
    if (!writer.begin())
        return false;
    std::vector<qint32> chunk(2 * 65536);
    quint32 noise = 1;
    const double w = 2 * M_PI * (Station - Centre) / Rate;
    for (qint64 done = 0; done < frames;) {
        const qint64 count = qMin<qint64>(65536, frames - done);
        for (qint64 i = 0; i < count; ++i) {
            const double n = double(done + i);
            const double envelope = 0.3 * (1 + 0.5 * std::sin(2 * M_PI * 440 * n / Rate));
            noise = noise * 1664525u + 1013904223u;
            const double hiss = double(qint32(noise)) * 1e-3;
            chunk[size_t(2 * i)] = qint32(envelope * 2147483647.0 * std::cos(w * n) + hiss);
            chunk[size_t(2 * i + 1)] = qint32(envelope * 2147483647.0 * std::sin(w * n) - hiss);
        }
        if (!writer.append(reinterpret_cast<const char*>(chunk.data()), count * 8))
            return false;
        done += count;
    }
    return writer.finish();
}

// Reads every sample through the recording source.
Times readAll(const QString& name, double& sum)
{
    return timed([&] {
        RecordingSamples samples;
        if (!samples.open(name))
            return false;
        std::vector<IqSample> buffer(16384);
        for (qint64 at = 0; at < samples.count();) {
            const qint64 n = samples.samples(at, qint64(buffer.size()), buffer.data());
            if (n <= 0)
                return false;
            sum += double(buffer[0].real());
            at += n;
        }
        return true;
    });
}

Times demodulate(const QString& name, const QString& out, Demodulator::Mode mode)
{
    return timed([&] {
        RecordingSamples samples;
        if (!samples.open(name))
            return false;
        Demodulator demodulator(samples, mode, Station, Demodulator::defaultBandwidth(mode));
        PlacedFile target(out);
        return target.open() && AudioFileWriter::write(demodulator, target).ok;
    });
}

double medianOf(const std::vector<Times>& times, double Times::*which)
{
    std::vector<double> values;
    for (const Times& t : times)
        values.push_back(t.*which);
    return median(values);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const qint64 mebibytes = argc > 1 ? std::atoll(argv[1]) : 512;
    QTemporaryDir dir;
    if (!dir.isValid() || mebibytes < 1)
        return 1;
    const QString name = dir.filePath(QStringLiteral("large.wav"));
    const qint64 frames = mebibytes * 1024 * 1024 / 8;
    if (!generate(name, frames)) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(name));
        return 1;
    }
    const double seconds = double(frames) / Rate;
    std::printf("demod_bench: %lld MiB WAV, %.1f s of 2 x 32 bits at %u pairs per second\n",
                static_cast<long long>(mebibytes), seconds, Rate);
    double sum = 0;
    readAll(name, sum);   // into the page cache
    const long before = peakKiB();
    const Demodulator::Mode modes[] = {Demodulator::Mode::Am, Demodulator::Mode::Usb, Demodulator::Mode::Cw,
                                       Demodulator::Mode::Fm};
    std::vector<Times> read;
    std::vector<std::vector<Times>> times(std::size(modes));
    for (int round = 0; round < Rounds; ++round) {
        read.push_back(readAll(name, sum));
        for (size_t m = 0; m < std::size(modes); ++m) {
            times[m].push_back(demodulate(name, dir.filePath(QStringLiteral("audio.wav")), modes[m]));
            if (times[m].back().wall < 0) {
                std::fprintf(stderr, "round %d failed\n", round);
                return 1;
            }
        }
    }
    const double readWall = medianOf(read, &Times::wall);
    const double readProcessor = medianOf(read, &Times::processor);
    std::printf("reading the samples: %.3f s (processor %.3f s), %.0f x real time (processor: %.0f x)\n", readWall,
                readProcessor, seconds / readWall, seconds / readProcessor);
    for (size_t m = 0; m < std::size(modes); ++m) {
        const double wall = medianOf(times[m], &Times::wall);
        const double processor = medianOf(times[m], &Times::processor);
        std::printf("%-3s %.3f s (processor %.3f s): %.0f x real time (processor: %.0f x; aim 100 x), %.2f x the time "
                    "to read (processor: %.2f x)\n",
                    qPrintable(Demodulator::modeName(modes[m])), wall, processor, seconds / wall, seconds / processor,
                    wall / readWall, processor / readProcessor);
    }
    std::printf("peak memory: %ld KiB before, %ld KiB after (checksum %.3f)\n", before, peakKiB(), sum);
    return 0;
}
