#pragma once

#include <QtGlobal>

#include <optional>

// The "auxi" chunk SDR programs (SpectraVue's layout, read by HDSDR, SDR Console, SDRuno and
// SDRangel) take a recording's centre frequency from. It sits between "fmt " and "data"; tools that
// do not know it may break on it, so it is only written when asked for. Body, little-endian:
// start and stop time as two Windows SYSTEMTIME records (eight 16-bit fields each), then the
// 32-bit centre frequency, A/D sample rate, IF frequency, displayed bandwidth and I/Q offset,
// four unused 32-bit fields and a 96-byte name of a following file.
struct AuxiChunk {
    static constexpr int BodySize = 164;
    static constexpr int Size = 8 + BodySize;   // with its id and size

    // The device does not say when a recording was made: both times stay zero.
    quint32 centreFrequency = 0;   // Hz
    quint32 adcFrequency = 0;      // the sample rate of the I/Q pairs
    quint32 ifFrequency = 0;       // set only behind an external down converter
    quint32 bandwidth = 0;         // 0: the whole band is shown
    quint32 iqOffset = 0;

    // The chunk of a recording at that centre frequency and rate, the other fields 0.
    static AuxiChunk forRecording(quint32 centreFrequency, quint32 sampleRate);

    // The Size bytes of the chunk, id and size first.
    void write(uchar* out) const;
    // The fields of a chunk body of `size` bytes (the times are not kept); none when it is
    // shorter than the fields.
    static std::optional<AuxiChunk> parse(const uchar* body, qint64 size);
};
