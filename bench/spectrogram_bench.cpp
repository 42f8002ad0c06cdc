// A spectrogram of a large generated WAV (32-bit I/Q at 327680 pairs per second: a sweeping tone
// in noise) against just reading the same file with the same reader, in the same run. Prints both
// times, their ratio (aim: a few times at most) and the peak memory before and after (aim: flat).
// The file is read from the page cache in both, so the ratio is the spectrogram's own cost.
//   spectrogram_bench [MiB]   (default 1024)

#include "BenchSupport.h"

#include "recording/Colormap.h"
#include "recording/PcmWavWriter.h"
#include "recording/SpectrogramBuilder.h"
#include "recording/SpectrogramImage.h"
#include "recording/WavReader.h"

#include <QGuiApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QtMath>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>

namespace {

constexpr int Rounds = 3;
constexpr quint32 Rate = 327680;
constexpr qint64 ReadBytes = 1 << 20;
// FFT frames transformed per held row, as the window's quick preview draws (the CLI transforms every frame).
constexpr int SpectrogramBudget = 16;

bool generate(const QString& name, qint64 frames)
{
    QFile file(name);
    if (!file.open(QIODevice::ReadWrite))
        return false;
    PcmWavWriter writer(file, Rate, 32);
    if (!writer.begin())
        return false;
    // One second of a tone table, stepped through at a rising rate; noise from a cheap generator.
    std::vector<double> cosine(Rate);
    for (quint32 i = 0; i < Rate; ++i)
        cosine[i] = std::cos(2.0 * M_PI * i / Rate);
    std::vector<qint32> chunk(2 * 65536);
    quint32 noise = 1;
    quint64 phase = 0;
    for (qint64 done = 0; done < frames;) {
        const qint64 count = qMin<qint64>(65536, frames - done);
        for (qint64 i = 0; i < count; ++i) {
            const quint64 step = 1000 + quint64(done + i) * 100000 / quint64(frames);   // Hz
            phase = (phase + step) % Rate;
            noise = noise * 1664525u + 1013904223u;
            const double n = double(qint32(noise)) * 1e-3;
            chunk[size_t(2 * i)] = qint32(0.3 * 2147483647.0 * cosine[size_t(phase)] + n);
            chunk[size_t(2 * i + 1)] = qint32(0.3 * 2147483647.0 * cosine[size_t((phase + Rate / 4) % Rate)] - n);
        }
        if (!writer.append(reinterpret_cast<const char*>(chunk.data()), count * 8))
            return false;
        done += count;
    }
    return writer.finish();
}

// Reads the WAV through the reader and hands each chunk of sample bytes to `take`; the seconds
// it took, or -1 when the file cannot be read.
template <typename Take>
double readChunks(const QString& name, Take take)
{
    QElapsedTimer timer;
    timer.start();
    QFile file(name);
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    WavReader reader(file);
    if (!reader.open())
        return -1;
    take.start(reader);
    QByteArray buffer(ReadBytes, Qt::Uninitialized);
    for (qint64 n; (n = reader.read(buffer.data(), buffer.size())) > 0;)
        take.chunk(reader, buffer.constData(), n);
    take.finish();
    return timer.elapsed() / 1000.0;
}

// Reading alone; the sum keeps the reads from being optimised away.
struct SumOnly {
    quint64& sum;
    void start(const WavReader&) {}
    void chunk(const WavReader&, const char* bytes, qint64 n)
    {
        for (qint64 at = 0; at + 8 <= n; at += 4096) {
            quint64 word;
            std::memcpy(&word, bytes + at, 8);
            sum += word;
        }
    }
    void finish() {}
};

struct Spectrogram {
    int budget;
    quint64& sum;
    std::optional<SpectrogramBuilder> builder;
    void start(const WavReader& reader)
    {
        builder.emplace(1024, 1024, 512, SpectrogramBuilder::Summary::Average, budget);
        builder->expectFrames(reader.frames());
    }
    void chunk(const WavReader& reader, const char* bytes, qint64 n)
    {
        builder->addFrames(reinterpret_cast<const uchar*>(bytes), n, reader.bytesPerSample());
    }
    void finish()
    {
        const QImage image = SpectrogramImage::render(builder->finish(), {7074000, double(Rate), QString()},
                                                      Colormap(Colormap::Scale::Viridis));
        sum += quint64(image.pixel(600, 300));
    }
};

double readOnly(const QString& name, quint64& sum)
{
    return readChunks(name, SumOnly{sum});
}

double spectrogram(const QString& name, int budget, quint64& sum)
{
    return readChunks(name, Spectrogram{budget, sum, std::nullopt});
}

} // namespace

int main(int argc, char** argv)
{
    // The axes are lettered with fonts, which need a GUI application, if an invisible one.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const qint64 mebibytes = argc > 1 ? std::atoll(argv[1]) : 1024;
    QTemporaryDir dir;
    if (!dir.isValid() || mebibytes < 1)
        return 1;
    const QString name = dir.filePath(QStringLiteral("large.wav"));
    const qint64 frames = mebibytes * 1024 * 1024 / 8;
    if (!generate(name, frames)) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(name));
        return 1;
    }
    std::printf("spectrogram_bench: %lld MiB WAV, %lld I/Q frames of 2 x 32 bits, FFT 1024, 1024 x 512 cells\n",
                static_cast<long long>(mebibytes), static_cast<long long>(frames));

    quint64 sum = 0;
    readOnly(name, sum);   // the file into the page cache for both
    const long before = peakKiB();
    // Every FFT frame transformed (as the CLI draws), and the budget of the quick preview.
    const int budgets[] = {0, SpectrogramBudget};
    std::vector<double> plain;
    std::vector<double> drawn[2];
    for (int round = 0; round < Rounds; ++round) {
        plain.push_back(readOnly(name, sum));
        for (int b = 0; b < 2; ++b)
            drawn[b].push_back(spectrogram(name, budgets[b], sum));
        if (plain.back() < 0 || drawn[0].back() < 0 || drawn[1].back() < 0) {
            std::fprintf(stderr, "round %d failed\n", round);
            return 1;
        }
        std::printf("round %d: read %.3f s, spectrogram of every frame %.3f s (ratio %.2f), with a budget of %d a row %.3f s "
                    "(ratio %.2f)\n",
                    round, plain.back(), drawn[0].back(), drawn[0].back() / plain.back(), SpectrogramBudget,
                    drawn[1].back(), drawn[1].back() / plain.back());
    }
    std::printf("median: read %.3f s; every frame %.3f s, ratio %.2f; budget %d %.3f s, ratio %.2f (aim: a few times at most)\n",
                median(plain), median(drawn[0]), median(drawn[0]) / median(plain), SpectrogramBudget, median(drawn[1]),
                median(drawn[1]) / median(plain));
    std::printf("peak memory: %ld KiB before, %ld KiB after (checksum %llu)\n", before, peakKiB(),
                static_cast<unsigned long long>(sum));
    return 0;
}
