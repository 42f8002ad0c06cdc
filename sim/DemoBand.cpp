#include "sim/DemoBand.h"

#include "recording/RecordingEncoder.h"

#include <QtMath>

#include <cmath>
#include <complex>
#include <vector>

namespace {

constexpr int BlockBytes = 4096;
// A block holds at most 2725 pairs.
constexpr int MaxPairsInBlock = 2725;

// A noise value in [-1, 1) from an index alone (a counter-based generator).
double hashNoise(quint64 n)
{
    quint64 z = n + 0x9E3779B97F4A7C15ull;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    z ^= z >> 31;
    return double(z >> 11) / double(1ull << 52) - 1.0;
}

// Syllables of about a fifth of a second with pauses between phrases: a slow envelope, 0 to 1.
double syllables(double t, double seed)
{
    const double syllable = 0.5 - 0.5 * std::cos(2 * M_PI * 4.3 * t + seed);
    const double phrase = std::fmod(t + seed, 2.7) < 2.1 ? 1.0 : 0.0;
    return syllable * syllable * phrase;
}

// "CQ CQ" in Morse, repeated: dots and dashes with soft edges; 0 to 1.
double cwKey(double t)
{
    // Units on (1) and off (0): C = -.-. , Q = --.-
    static const char pattern[] = "1110101110100011101110101110000000";
    const double unit = 1.2 / DemoBand::CwWordsPerMinute;
    const int units = int(sizeof(pattern) - 1);
    const double at = std::fmod(t / unit, units);
    const int index = int(at);
    if (pattern[index] != '1')
        return 0;
    // Raised-cosine edges of 5 ms.
    const double edge = 0.005 / unit;
    const double from = at - index;
    const bool startsHere = index == 0 || pattern[index - 1] != '1';
    const bool endsHere = index + 1 >= units || pattern[index + 1] != '1';
    double level = 1;
    if (startsHere && from < edge)
        level = 0.5 - 0.5 * std::cos(M_PI * from / edge);
    if (endsHere && 1 - from < edge)
        level = std::min(level, 0.5 - 0.5 * std::cos(M_PI * (1 - from) / edge));
    return level;
}

// A tone's phasor, stepped on by a rotation and put back on the unit circle now and then.
class Oscillator {
public:
    Oscillator(double hz, double rate) : step_(std::polar(1.0, 2 * M_PI * hz / rate)) {}
    std::complex<double> next()
    {
        const std::complex<double> now = value_;
        value_ *= step_;
        if (++count_ % 4096 == 0)
            value_ /= std::abs(value_);
        return now;
    }

private:
    std::complex<double> value_ = 1.0;
    std::complex<double> step_;
    int count_ = 0;
};

// The band, sample after sample.
class BandGenerator {
public:
    BandGenerator(double rate, double burstStart)
        : rate_(rate), burstStart_(burstStart), am_(DemoBand::AmOffset, rate), usb_(DemoBand::UsbOffset + 240, rate),
          usbPitch_(120, rate), cw_(DemoBand::CwOffset, rate), fm_(DemoBand::FmOffset, rate),
          burst_(DemoBand::BurstOffset, rate)
    {
    }

    std::complex<double> next()
    {
        const double t = double(n_) / rate_;
        std::complex<double> sum;
        // AM broadcast: carrier 0.2, 70 % speech: a wavering pitch and its formant-weighted
        // harmonics (by the Chebyshev recurrence from the pitch's phase).
        {
            voicePhase_ += 2 * M_PI * (140 + 25 * std::sin(2 * M_PI * 0.9 * t)) / rate_;
            const double c = std::cos(voicePhase_);
            double previous = 0;
            double current = std::sin(voicePhase_);
            double voice = 0;
            static const double weights[] = {0.5, 0.9, 0.7, 0.45, 0.3, 0.35, 0.2, 0.12};
            for (double w : weights) {
                voice += w * current;
                const double following = 2 * c * current - previous;
                previous = current;
                current = following;
            }
            voice *= syllables(t, 0.0) / 2.5;
            sum += 0.2 * (1 + 0.7 * voice) * am_.next();
        }
        // Upper sideband: harmonics 2 to 7 of 120 Hz above the suppressed carrier, each a
        // sideband of its own.
        {
            const double envelope = 0.05 * syllables(t, 1.3);
            std::complex<double> tone = usb_.next();
            const std::complex<double> pitch = usbPitch_.next();
            static const double weights[] = {0.6, 0.8, 0.5, 0.3, 0.25, 0.15};
            for (double w : weights) {
                sum += envelope * w * tone;
                tone *= pitch;
            }
        }
        const double key = cwKey(t);
        const std::complex<double> cw = cw_.next();
        if (key > 0)
            sum += 0.08 * key * cw;
        // Narrow FM, 2.5 kHz deviation at its peaks: 700 Hz and 1100 Hz.
        sum += 0.1 * fm_.next() *
               std::polar(1.0, 1500.0 / 700 * std::sin(2 * M_PI * 700 * t) + 1000.0 / 1100 * std::sin(2 * M_PI * 1100 * t));
        // A short FSK burst: 600 baud, +-600 Hz, continuous phase.
        const std::complex<double> carrier = burst_.next();
        const double into = t - burstStart_;
        if (into >= 0 && into < DemoBand::BurstSeconds) {
            const qint64 symbol = qint64(into * 600);
            burstPhase_ += (hashNoise(quint64(symbol) * 7 + 3) >= 0 ? 1 : -1) * 2 * M_PI * 600 / rate_;
            sum += 0.12 * carrier * std::polar(1.0, burstPhase_);
        }
        // The noise floor.
        sum += std::complex<double>(0.002 * hashNoise(quint64(2 * n_)), 0.002 * hashNoise(quint64(2 * n_ + 1)));
        ++n_;
        return sum;
    }

private:
    double rate_;
    double burstStart_;
    qint64 n_ = 0;
    double voicePhase_ = 0;
    double burstPhase_ = 0;
    Oscillator am_;
    Oscillator usb_;
    Oscillator usbPitch_;
    Oscillator cw_;
    Oscillator fm_;
    Oscillator burst_;
};

} // namespace

DemoBand::DemoBand(RecordFlags flags, int blocks) : flags_(flags), blocks_(blocks) {}

void DemoBand::make() const
{
    const double rate = double(flags_.sampleRate());
    // Rate code 0 keeps 18 bits of each sample; the others 32.
    const double full = flags_.rateCode() == 0 ? double(1 << 17) : double(1 << 30);
    const RecordingEncoder encoder(flags_);
    // The length is known only once the blocks are full; the burst's place is set from about
    // as many pairs a block as this band takes.
    const double seconds = double(blocks_) * (flags_.rateCode() == 0 ? 780 : 500) / rate;
    BandGenerator band(rate, BurstAt * seconds);
    data_.resize(qsizetype(blocks_) * BlockBytes);
    std::vector<SamplePair> pairs;
    for (int b = 0; b < blocks_; ++b) {
        while (qint64(pairs.size()) < MaxPairsInBlock + 1) {
            const std::complex<double> value = band.next();
            // Channel 2 is I: it goes left.
            pairs.push_back({qint32(std::lround(value.imag() * full)), qint32(std::lround(value.real() * full))});
        }
        const int taken = encoder.encodeBlock(pairs.data(), int(pairs.size()),
                                              reinterpret_cast<uchar*>(data_.data()) + qsizetype(b) * BlockBytes);
        pairs.erase(pairs.begin(), pairs.begin() + taken);
    }
}

QByteArray DemoBand::block(quint32 index) const
{
    std::call_once(made_, [this] { make(); });
    if (index >= quint32(blocks_))
        return QByteArray(BlockBytes, '\0');
    return data_.mid(qsizetype(index) * BlockBytes, BlockBytes);
}
