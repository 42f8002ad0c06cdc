#pragma once

#include <QtGlobal>

#include <optional>

// The flags byte of a recorder file header: what the record is and, for a recording, its sample
// rate and how its 4096-byte blocks are divided.
class RecordFlags {
public:
    enum class Kind {
        Recording,   // bit 5 clear
        Picture,     // bits 5 to 7 = 001
        Text,        // bits 5 to 7 = 111
        Other,       // bits 5 to 7 = 011 or 101: nothing the recorder is known to write
    };

    // Layout bits: bit 2 (16 pieces of 256 bytes) wins over bit 0 (2 pieces of 2048 bytes).
    static constexpr quint8 HalvesBit = 0x01;
    static constexpr quint8 SixteenthsBit = 0x04;

    static constexpr qint64 BaseSampleRate = 40960;

    constexpr RecordFlags() = default;
    constexpr explicit RecordFlags(quint8 value) : value_(value) {}

    // A recording's flags from its rate code (0 to 3) and piece size (4096, 2048 or 256).
    static RecordFlags recording(int rateCode, int subBlockSize);

    constexpr quint8 value() const { return value_; }
    Kind kind() const;

    // 0 to 3; meaningful for recordings only.
    constexpr int rateCode() const { return value_ >> 6; }
    // 4096, 2048 or 256: the size of the pieces a recording block is decoded in.
    int subBlockSize() const;

    // WAV parameters of a recording.
    qint64 sampleRate() const { return BaseSampleRate << rateCode(); }
    int bytesPerSample() const { return rateCode() == 0 ? 3 : 4; }
    int frameBytes() const { return 2 * bytesPerSample(); }

private:
    quint8 value_ = 0;
};

// The rate code for a sample rate per channel (40960, 81920, 163840 or 327680); none for others.
std::optional<int> rateCodeForSampleRate(qint64 samplesPerSecond);
// The layout bits for a piece size of 4096, 2048 or 256 bytes; none for others.
std::optional<quint8> layoutBitsForSubBlockSize(int subBlockSize);
