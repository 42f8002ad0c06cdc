/*
 * Packs a recording's rate code and piece size into the flags byte, reads the byte back, and maps
 * plain sample rates and piece sizes to their codes.
 */
#include "recording/RecordFlags.h"

RecordFlags RecordFlags::recording(int rateCode, int subBlockSize)
{
    // Rate code 2 with 256-byte pieces gives 0x84. Higher bits of rateCode are dropped, and an
    // unknown piece size gets the same bits as 4096.
    return RecordFlags(quint8((rateCode & 3) << 6) | layoutBitsForSubBlockSize(subBlockSize).value_or(0));
}

RecordFlags::Kind RecordFlags::kind() const
{
    // Tested alone, because a recording's bits 6 and 7 hold its rate code.
    if ((value_ & 0x20) == 0)
        return Kind::Recording;
    switch (value_ & 0xE0) {
    case 0x20:
        return Kind::Picture;
    case 0xE0:
        return Kind::Text;
    default:
        return Kind::Other;
    }
}

int RecordFlags::subBlockSize() const
{
    if (value_ & SixteenthsBit)
        return 256;
    if (value_ & HalvesBit)
        return 2048;
    return 4096;
}

std::optional<int> rateCodeForSampleRate(qint64 samplesPerSecond)
{
    for (int code = 0; code < 4; ++code) {
        if (samplesPerSecond == (RecordFlags::BaseSampleRate << code))
            return code;
    }
    return std::nullopt;
}

std::optional<quint8> layoutBitsForSubBlockSize(int subBlockSize)
{
    switch (subBlockSize) {
    case 4096:
        return quint8(0);
    case 2048:
        return RecordFlags::HalvesBit;
    case 256:
        return RecordFlags::SixteenthsBit;
    default:
        return std::nullopt;
    }
}
