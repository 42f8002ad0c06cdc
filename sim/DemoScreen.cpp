/*
 * Paints a simulated receiver screen and reduces it to one byte per pixel in the device's colours.
 * A frame number becomes a time step, and the signals are worked out from the step with no state
 * kept between frames. stationsAt() lists the tones of a step, spectrumAt() adds noise and
 * transforms them to dB per bin, and columnsOf() fits the bins to the screen's width; the spectrum
 * trace and the waterfall rows both take that path. picture() lets the draw functions paint from
 * top to bottom, and devicePixels() turns the result into the device's bytes.
 */
#include "sim/DemoScreen.h"

#include <kiss_fft.h>

#include <QCoreApplication>
#include <QFont>
#include <QGuiApplication>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>

#include <algorithm>
#include <array>
#include <cmath>
#include <complex>
#include <cstdint>
#include <memory>
#include <type_traits>
#include <vector>

namespace {

constexpr double Pi = 3.14159265358979323846;

// The band on screen: 48 kHz around the tuned frequency, one FFT of 1024 points per moment.
constexpr int FftSize = 1024;
constexpr double SampleRate = 48000.0;
constexpr double TunedKHz = 7074.0;
constexpr double PassbandHz = 2700.0;   // upper sideband filter, from the tuned frequency upwards

// Screen layout, in pixels.
constexpr int HeaderBottom = 58;
constexpr int SpectrumTop = 62;
constexpr int SpectrumBottom = 248;
constexpr int ScaleBottom = 270;
constexpr int WaterfallTop = 272;
constexpr int WaterfallBottom = 440;
constexpr int WaterfallRow = 2;
constexpr int KeysTop = 446;
constexpr double TopDb = -20.0;
constexpr double BottomDb = -120.0;
// How far the band moves on between two moments (waterfall rows).
constexpr int StepsPerFrame = 6;

// Small deterministic noise: the same step always gives the same band.
class Noise {
public:
    // The multiplier drives neighbouring seeds apart, as successive steps give seeds that differ
    // by little. The added constant keeps seed 0 from a state of zero, which the shifts in
    // uniform() could never leave.
    explicit Noise(std::uint32_t seed) : state_(seed * 2654435761u + 0x9E3779B9u) {}
    float uniform()   // -1 .. 1
    {
        // One xorshift step. Dividing the 32-bit state by 2^31 gives 0 to 2, and taking 1 off
        // centres it: a state of 0x80000000 becomes 0.
        state_ ^= state_ << 13;
        state_ ^= state_ >> 17;
        state_ ^= state_ << 5;
        return float(state_) / 2147483648.0f - 1.0f;
    }
    // The sum of three uniform values is roughly bell-shaped. Its deviation is 1, so the factor
    // makes it 0.58, and no value goes beyond 1.74 either way.
    float gaussian() { return (uniform() + uniform() + uniform()) * 0.58f; }

private:
    std::uint32_t state_;
};

struct Tone {
    double hz;         // offset from the tuned frequency
    double amplitude;  // 1.0 = full scale
};

// The stations heard at one step of time.
std::vector<Tone> stationsAt(int step)
{
    std::vector<Tone> tones;
    // Steps with the same quotient share a seed and so the same tones: 200 to 207 all use 25 + 7 =
    // 32.
    Noise pick(std::uint32_t(step / 8) + 7u);   // digital tones hold for a few steps, then hop
    // A cluster of weak data signals inside the passband.
    const double bases[] = {420.0, 760.0, 1130.0, 1480.0, 1890.0, 2350.0};
    // The first draw picks a slot, in steps of 60 Hz above the base, and the second the strength.
    // A first draw of 0 gives int(3.5) = 3 slots, or 180 Hz. The braces fix the order of the two
    // draws, which keeps the result repeatable.
    for (double base : bases)
        tones.push_back({base + 60.0 * double(int((pick.uniform() + 1.0f) * 3.5f)), 0.001 + 0.0012 * (pick.uniform() + 1.0f)});
    // An AM broadcaster below: a steady carrier with speech-like sidebands.
    Noise speech(std::uint32_t(step) * 31u + 3u);
    // Bins are 48000 / 1024 = 46.875 Hz apart, so this carrier sits exactly on bin -320 and reads
    // about -14 dB. That is above TopDb, so the trace shows it at the top edge.
    tones.push_back({-15000.0, 0.2});
    for (int i = 0; i < 6; ++i) {
        const double f = 200.0 + 2800.0 * double(speech.uniform() + 1.0f) / 2.0;
        // Higher pitches come out weaker: the last factor falls from 0.94 at 200 Hz to 0.06 at
        // 3000 Hz. Both sidebands get the same strength, as AM has them.
        const double a = (0.001 + 0.004 * double(speech.uniform() + 1.0f)) * (3200.0 - f) / 3200.0;
        tones.push_back({-15000.0 + f, a});
        tones.push_back({-15000.0 - f, a});
    }
    // A keyed CW signal above the passband.
    static const char morse[] = "1110111010001110101110100000";
    // The - 1 leaves out the string's terminating zero, so the keying repeats every 28 steps. The
    // step must not be negative, or the index would lie before the pattern.
    if (morse[step % (sizeof morse - 1)] == '1')
        tones.push_back({9200.0, 0.06});
    // A slowly drifting carrier and a teleprinter pair.
    tones.push_back({-6100.0 + 3.0 * double(step % 400), 0.012});
    // The tone sits 170 Hz higher for two steps out of every six.
    tones.push_back({17000.0 + ((step / 2) % 3 == 0 ? 170.0 : 0.0), 0.02});
    // A faint beacon that fades in and out.
    tones.push_back({-21400.0, 0.003 * (1.2 + std::sin(double(step) * 0.07))});
    return tones;
}

// Power in dB (0 dB = a full-scale tone) of each FFT bin, lowest frequency first.
std::vector<double> spectrumAt(int step, kiss_fft_cfg fft)
{
    std::vector<kiss_fft_cpx> in(FftSize), out(FftSize);
    Noise noise(std::uint32_t(step) + 1000u);
    for (int n = 0; n < FftSize; ++n) {
        in[size_t(n)].r = 0.00035f * noise.gaussian();
        in[size_t(n)].i = 0.00035f * noise.gaussian();
    }
    for (const Tone& tone : stationsAt(step)) {
        // One rotation per sample instead of a sine per sample.
        const double w = 2.0 * Pi * tone.hz / SampleRate;
        // This number has length 1, so multiplying by it turns the phasor and keeps its amplitude.
        const std::complex<double> turn(std::cos(w), std::sin(w));
        // The starting phase depends on the step and the frequency, so different tones do not all
        // begin the window in line.
        std::complex<double> phasor = std::polar(tone.amplitude, double(step) * 1.7 + tone.hz * 0.001);
        for (int n = 0; n < FftSize; ++n) {
            in[size_t(n)].r += float(phasor.real());
            in[size_t(n)].i += float(phasor.imag());
            phasor *= turn;
        }
    }
    // Hann window; its gain of one half is taken back in the scale below.
    for (int n = 0; n < FftSize; ++n) {
        const float h = float(0.5 - 0.5 * std::cos(2.0 * Pi * n / FftSize));
        in[size_t(n)].r *= h;
        in[size_t(n)].i *= h;
    }
    kiss_fft(fft, in.data(), out.data());
    std::vector<double> db(FftSize);
    for (int k = 0; k < FftSize; ++k) {
        // Output bin 0 is the tuned frequency and the upper half holds the negative ones. Thus k =
        // 0 takes bin 512, which is -24 kHz, and k = 512 takes bin 0.
        const kiss_fft_cpx& c = out[size_t((k + FftSize / 2) % FftSize)];   // negative frequencies first
        // A full-scale tone in the middle of a bin sums to 1024 x 0.5 = 512 after the window; 512
        // x 2 / 1024 brings it back to 1, or 0 dB.
        const double magnitude = std::hypot(double(c.r), double(c.i)) * 2.0 / FftSize;
        // The floor keeps the logarithm away from zero and limits the result to -180 dB.
        db[size_t(k)] = 20.0 * std::log10(std::max(magnitude, 1e-9));
    }
    return db;
}

// The strongest bin under each screen column.
std::vector<double> columnsOf(const std::vector<double>& bins)
{
    std::vector<double> columns(DemoScreen::Width);
    for (int x = 0; x < DemoScreen::Width; ++x) {
        const int first = x * FftSize / DemoScreen::Width;
        // The last bin is inclusive, hence the + 1 for the end of the search. The maximum with
        // first leaves at least one bin under a column, even with more columns than bins.
        const int last = std::max(first, (x + 1) * FftSize / DemoScreen::Width - 1);
        columns[size_t(x)] = *std::max_element(bins.begin() + first, bins.begin() + last + 1);
    }
    return columns;
}

double xOfHz(double hz)
{
    // The tuned frequency, 0 Hz, falls in the middle of the screen, and -24 kHz on its left edge.
    return (hz / SampleRate + 0.5) * DemoScreen::Width;
}

// The scale's marks sit on round frequencies, every 5 kHz.
constexpr int FirstMarkKHz = 7055;
// The band shown runs from 7050 to 7098 kHz, so this is the last multiple of 5 within it; a mark
// at 7050 would lie on the very edge.
constexpr int LastMarkKHz = 7095;

double xOfKHz(int khz)
{
    return xOfHz((khz - TunedKHz) * 1000.0);
}

double yOfDb(double db)
{
    // Screen rows grow downwards, so t is 0 at TopDb and 1 at BottomDb: -70 dB gives 0.5 and row
    // 155. Levels outside the range stay on the plot's edges.
    const double t = std::clamp((db - TopDb) / (BottomDb - TopDb), 0.0, 1.0);
    return SpectrumTop + t * (SpectrumBottom - SpectrumTop);
}

// Waterfall colours: quiet is dark blue, strong goes through cyan and yellow to red.
QColor heat(double db)
{
    // The colour range runs from -105 dB to -35 dB, and anything stronger is white. -70 dB gives
    // 35 / 70 = 0.5, the cyan stop.
    const double t = std::clamp((db + 105.0) / 70.0, 0.0, 1.0);
    struct Stop {
        double at;
        int r, g, b;
    };
    static const Stop stops[] = {{0.0, 0, 0, 40},    {0.25, 0, 0, 150},  {0.5, 0, 180, 220},
                                 {0.7, 240, 240, 0}, {0.85, 255, 90, 0}, {1.0, 255, 255, 255}};
    for (size_t i = 1; i < std::size(stops); ++i) {
        if (t <= stops[i].at) {
            const Stop& a = stops[i - 1];
            const Stop& b = stops[i];
            const double u = (t - a.at) / (b.at - a.at);
            return QColor(int(a.r + u * (b.r - a.r)), int(a.g + u * (b.g - a.g)), int(a.b + u * (b.b - a.b)));
        }
    }
    return QColor(255, 255, 255);
}

QFont font(int pixels, bool bold = false, bool mono = false)
{
    // The style hint steers Qt to a similar face where this family is missing. Sizes are in pixels
    // because the layout is, so the texts fit their boxes at any screen resolution setting.
    QFont f(mono ? QStringLiteral("DejaVu Sans Mono") : QStringLiteral("DejaVu Sans"));
    f.setStyleHint(mono ? QFont::TypeWriter : QFont::SansSerif);
    f.setPixelSize(pixels);
    f.setBold(bold);
    // Hard edges survive the device's few colours better than smoothed ones.
    f.setStyleStrategy(QFont::NoAntialias);
    return f;
}

// The components of these colours are levels the device has: 0, 85, 170 and 255 for red, and k *
// 255 / 7 rounded down for green and blue. nearestLevels() therefore finds each of them exactly,
// and flat areas keep their colour.
const QColor Background(0, 0, 0);
const QColor Panel(0, 36, 72);
const QColor Grid(0, 72, 109);
const QColor Label(170, 182, 182);
const QColor Bright(255, 255, 255);
const QColor Accent(255, 218, 0);
const QColor Trace(0, 255, 255);
const QColor Tuned(255, 72, 0);

void drawHeader(QPainter& p, int step, bool text)
{
    p.fillRect(0, 0, DemoScreen::Width, HeaderBottom, Panel);
    p.setPen(Grid);
    p.drawLine(0, HeaderBottom, DemoScreen::Width, HeaderBottom);

    // S-meter: a bar that follows the signal in the passband.
    const int meterX = 560, meterY = 38, meterW = 225, meterH = 12;
    // Two sines of the step make the level wander between 0.43 and 0.67, so the bar passes the 0.6
    // where red begins only now and then.
    const double level = 0.55 + 0.08 * std::sin(double(step) * 0.37) + 0.04 * std::sin(double(step) * 1.3);
    p.fillRect(meterX, meterY, meterW, meterH, Background);
    p.fillRect(meterX, meterY, int(meterW * std::min(level, 0.6)), meterH, QColor(0, 218, 0));
    if (level > 0.6)
        p.fillRect(meterX + int(meterW * 0.6), meterY, int(meterW * (level - 0.6)), meterH, QColor(255, 36, 0));
    p.setPen(Label);
    p.drawRect(meterX, meterY, meterW, meterH);

    // What follows is skipped on a host without fonts, and that includes the yellow box behind the
    // mode.
    if (!text)
        return;
    p.setPen(Label);
    p.setFont(font(13, true));
    p.drawText(QRect(10, 4, 60, 16), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("VFO A"));
    p.setFont(font(40, true, true));
    p.setPen(Bright);
    p.drawText(QRect(10, 12, 280, 44), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("7.074.000"));
    p.setFont(font(16, true));
    p.setPen(Label);
    p.drawText(QRect(262, 32, 50, 20), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("MHz"));

    // Mode and filter.
    p.fillRect(330, 10, 70, 38, Accent);
    p.setPen(Background);
    p.setFont(font(22, true));
    p.drawText(QRect(330, 10, 70, 38), Qt::AlignCenter, QStringLiteral("USB"));
    p.setPen(Label);
    p.setFont(font(15, true));
    p.drawText(QRect(412, 8, 140, 20), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("BW 2.7 kHz"));
    p.drawText(QRect(412, 30, 140, 20), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("AGC S  ATT 0"));

    p.setFont(font(11, true));
    const char* const marks[] = {"1", "3", "5", "7", "9", "+20", "+40"};
    for (int i = 0; i < 7; ++i) {
        // The mark "9" lands at 4 * 135 / 4 = 135 pixels, which is 0.6 of the meter's 225 and so
        // the place where the bar turns red. The marks above it are 45 pixels apart.
        const int x = meterX + (i < 5 ? i * 135 / 4 : 135 + (i - 4) * 45);
        p.drawText(QRect(x - 15, meterY - 17, 30, 14), Qt::AlignCenter, QLatin1String(marks[i]));
    }
    p.setPen(QColor(255, 36, 0));
    p.setFont(font(13, true));
    p.drawText(QRect(meterX, 4, meterW, 14), Qt::AlignRight | Qt::AlignVCenter, QStringLiteral("\u25CF REC"));
}

void drawSpectrum(QPainter& p, const std::vector<double>& columns, bool text)
{
    const QRect area(0, SpectrumTop, DemoScreen::Width, SpectrumBottom - SpectrumTop);
    p.fillRect(area, Background);
    // The filter's passband behind the trace.
    const double tuned = xOfHz(0.0);
    p.fillRect(QRectF(tuned, SpectrumTop, xOfHz(PassbandHz) - tuned, area.height()), QColor(85, 72, 109));

    p.setPen(Grid);
    // Lines fall at -40, -60, -80 and -100 dB; -20 and -120 are the plot's own edges.
    for (double db = -40.0; db > BottomDb; db -= 20.0)
        p.drawLine(QPointF(0, yOfDb(db)), QPointF(DemoScreen::Width, yOfDb(db)));
    for (int khz = FirstMarkKHz; khz <= LastMarkKHz; khz += 5)
        p.drawLine(QPointF(xOfKHz(khz), SpectrumTop), QPointF(xOfKHz(khz), SpectrumBottom));

    QPolygonF trace;
    // The two corner points at the bottom close the shape for the fill. The outline drawn later
    // leaves them out with mid(), or it would also run down the sides.
    trace << QPointF(0, SpectrumBottom);
    for (int x = 0; x < DemoScreen::Width; ++x)
        trace << QPointF(x + 0.5, yOfDb(columns[size_t(x)]));
    trace << QPointF(DemoScreen::Width, SpectrumBottom);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0, 72, 145));
    p.drawPolygon(trace);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(Trace, 1.0));
    p.drawPolyline(trace.mid(1, DemoScreen::Width));

    p.setPen(QPen(Tuned, 1.0));
    p.drawLine(QPointF(tuned, SpectrumTop), QPointF(tuned, SpectrumBottom));

    if (!text)
        return;
    p.setPen(Label);
    p.setFont(font(11));
    for (double db = -40.0; db > BottomDb; db -= 20.0) {
        const QRectF label(2, yOfDb(db) - 14, 30, 13);
        p.fillRect(label, Background);   // readable above the noise
        p.drawText(label, Qt::AlignCenter, QString::number(int(db)));
    }
    p.drawText(QRect(DemoScreen::Width - 124, SpectrumTop + 4, 120, 14), Qt::AlignRight | Qt::AlignVCenter,
               QStringLiteral("SPAN 48 kHz  dBFS"));
}

void drawScale(QPainter& p, bool text)
{
    // The 2 extra pixels close the gap between ScaleBottom and the top of the waterfall.
    p.fillRect(0, SpectrumBottom, DemoScreen::Width, ScaleBottom - SpectrumBottom + 2, Panel);
    p.setPen(Label);
    // One tick per kHz, reaching past the labelled marks towards both edges; what falls beyond the
    // right edge at 7098 kHz is clipped.
    for (int khz = FirstMarkKHz - 4; khz <= LastMarkKHz + 4; ++khz) {
        const double x = xOfKHz(khz);
        const int tick = khz % 5 == 0 ? 6 : 3;
        p.drawLine(QPointF(x, SpectrumBottom), QPointF(x, SpectrumBottom + tick));
    }
    p.setPen(QPen(Tuned, 1.0));
    const double tuned = xOfHz(0.0);
    p.drawLine(QPointF(tuned, SpectrumBottom), QPointF(tuned, SpectrumBottom + 6));
    if (!text)
        return;
    p.setPen(Label);
    p.setFont(font(12, true));
    for (int khz = FirstMarkKHz; khz <= LastMarkKHz; khz += 5) {
        const double x = xOfKHz(khz);
        p.drawText(QRectF(x - 30, SpectrumBottom + 6, 60, 16), Qt::AlignCenter,
                   QString::number(khz / 1000.0, 'f', 3));
    }
}

void drawWaterfall(QPainter& p, int now, kiss_fft_cfg fft)
{
    // 168 pixels at 2 per row make 84 rows, each a moment of its own.
    const int rows = (WaterfallBottom - WaterfallTop) / WaterfallRow;
    QImage band(DemoScreen::Width, rows, QImage::Format_RGB32);
    for (int row = 0; row < rows; ++row) {
        // Row 0 is the moment the spectrum trace shows, and each row below it is one step older.
        // The next frame is 6 steps on, so the same rows reappear 6 rows, or 12 pixels, further
        // down. Every row costs a full transform, which makes this the bulk of the signal work.
        const std::vector<double> columns = columnsOf(spectrumAt(now - row, fft));
        QRgb* line = reinterpret_cast<QRgb*>(band.scanLine(row));
        for (int x = 0; x < DemoScreen::Width; ++x)
            line[x] = heat(columns[size_t(x)]).rgb();
    }
    p.drawImage(QRect(0, WaterfallTop, DemoScreen::Width, rows * WaterfallRow), band);
    p.setPen(QPen(QColor(255, 72, 0, 160), 1.0, Qt::DashLine));
    const double tuned = xOfHz(0.0);
    p.drawLine(QPointF(tuned, WaterfallTop), QPointF(tuned, WaterfallBottom));
    p.setPen(QPen(QColor(255, 218, 0, 160), 1.0, Qt::DashLine));
    p.drawLine(QPointF(xOfHz(PassbandHz), WaterfallTop), QPointF(xOfHz(PassbandHz), WaterfallBottom));
}

void drawSoftkeys(QPainter& p, bool text)
{
    p.fillRect(0, WaterfallBottom, DemoScreen::Width, DemoScreen::Height - WaterfallBottom, Background);
    const char* const keys[] = {"MODE", "FILTER", "SPAN", "REC", "MEM", "MENU"};
    const int count = int(std::size(keys));
    const int gap = 6;
    // Six keys need seven gaps, counting both ends. The division rounds down, so leftover pixels
    // stay at the right.
    const int width = (DemoScreen::Width - gap * (count + 1)) / count;
    p.setFont(font(16, true));
    for (int i = 0; i < count; ++i) {
        const QRect key(gap + i * (width + gap), KeysTop, width, DemoScreen::Height - KeysTop - 4);
        p.setPen(Grid);
        p.setBrush(Panel);
        p.drawRoundedRect(key, 5, 5);
        p.setBrush(Qt::NoBrush);
        if (text) {
            p.setPen(Bright);
            p.drawText(key, Qt::AlignCenter, QLatin1String(keys[i]));
        }
    }
}

// Nearest device level of a channel: red has 4 levels (k * 85), green and blue 8 (k * 255 / 7).
std::array<quint8, 256> nearestLevels(int levels)
{
    // Maps a channel value to the number of its nearest level. With 4 levels, 100 is 15 away from
    // 85 and 70 from 170, so it gives 1. A tie keeps the lower level, as a later one must be
    // strictly nearer.
    std::array<quint8, 256> table{};
    for (int v = 0; v < 256; ++v) {
        int best = 0;
        for (int k = 1; k < levels; ++k)
            if (std::abs(k * 255 / (levels - 1) - v) < std::abs(best * 255 / (levels - 1) - v))
                best = k;
        table[size_t(v)] = quint8(best);
    }
    return table;
}

}  // namespace

QImage DemoScreen::picture(int frame)
{
    QImage image(Width, Height, QImage::Format_RGB32);
    image.fill(Background);
    // Glyphs need the font database, which only a GUI application has; a host without one
    // (a timing program, say) gets the same screen without its texts.
    const bool text = qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr;

    // One forward transform plan serves the trace and all waterfall rows. kiss_fft_alloc() gets no
    // buffer here and allocates the plan itself, so the pointer carries kiss_fft_free() to release
    // it on every way out.
    std::unique_ptr<std::remove_pointer_t<kiss_fft_cfg>, decltype(&kiss_fft_free)> fft(
        kiss_fft_alloc(FftSize, 0, nullptr, nullptr), &kiss_fft_free);
    // Starting at 200 keeps the waterfall's past positive: in frame 0 its oldest row is step 200 -
    // 83 = 117. Negative frames count as frame 0.
    const int now = 200 + std::max(0, frame) * StepsPerFrame;

    QPainter p(&image);
    drawHeader(p, now, text);
    drawSpectrum(p, columnsOf(spectrumAt(now, fft.get())), text);
    drawScale(p, text);
    drawWaterfall(p, now, fft.get());
    drawSoftkeys(p, text);
    // The painter is still in scope at the return, so it has to let go of the image first.
    p.end();
    return image;
}

QByteArray DemoScreen::devicePixels(const QImage& picture)
{
    static const std::array<quint8, 256> red = nearestLevels(4);
    static const std::array<quint8, 256> eight = nearestLevels(8);
    // With this format every pixel is a 32-bit QRgb, which the cast of the scan lines below
    // depends on.
    const QImage rgb = picture.convertToFormat(QImage::Format_RGB32);
    // The result has the screen's full size whatever the picture's: a smaller picture leaves black
    // at the right and bottom, and a larger one is cut.
    QByteArray out(Width * Height, '\0');
    const int rows = std::min(Height, rgb.height());
    const int columns = std::min(Width, rgb.width());
    for (int y = 0; y < rows; ++y) {
        const QRgb* line = reinterpret_cast<const QRgb*>(rgb.constScanLine(y));
        for (int x = 0; x < columns; ++x) {
            const QRgb c = line[x];
            // Blue takes the top three bits, green the next three and red the lowest two. The
            // yellow (255, 218, 0) has levels red 3, green 6 and blue 0, which gives 6 x 4 + 3 =
            // 27.
            out[y * Width + x] = char(eight[size_t(qBlue(c))] << 5 | eight[size_t(qGreen(c))] << 2 | red[size_t(qRed(c))]);
        }
    }
    return out;
}

QByteArray DemoScreen::pixels(int frame)
{
    return devicePixels(picture(frame));
}
