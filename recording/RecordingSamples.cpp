/*
 * Gives any range of a recording as floating-point I/Q samples. open() lets a RecordingSource work
 * out the kind and properties, then opens the data in its own file_. samples() clips the range and
 * passes it to readStored(), which seeks by offset, or to readBlocks(), which looks up blockStart_
 * and decodes; both end in convert(). Calls share the file position and the buffers, so calls on
 * one object must not overlap in time.
 */
#include "recording/RecordingSamples.h"

#include "recording/PcmSamples.h"
#include "recording/RecordingDecoder.h"
#include "recording/WavReader.h"

#include <QtEndian>

#include <algorithm>

namespace {

constexpr float FullScale = 2147483648.0f;   // samples are compared at the top of 32 bits
constexpr qint64 ReadFrames = 16384;
constexpr int IndexBlocks = 64;

// The sample at `at` as a number at the top of 32 bits; the widths WAV files store come in one
// load each, so that the loop over a buffer vectorises.
template <int Bytes>
inline qint32 sampleAt(const uchar* at)
{
    if constexpr (Bytes == 4)
        return qFromLittleEndian<qint32>(at);
    else if constexpr (Bytes == 2)
        return qint32(quint32(qFromLittleEndian<quint16>(at)) << 16);
    else
        return pcmSampleAtFullScale(at, Bytes);
}

template <int Bytes>
void convertFrames(const uchar* frames, qint64 count, IqSample* out)
{
    constexpr float scale = 1.0f / FullScale;
    // The output is filled as 2 * count plain floats, so an IqSample has to be exactly two floats
    // in the order the file stores the channels.
    float* values = reinterpret_cast<float*>(out);
    // A float keeps 24 significant bits, so large 32-bit samples are rounded: 2147483647 comes out
    // as 1.0.
    for (qint64 i = 0; i < 2 * count; ++i)
        values[i] = float(sampleAt<Bytes>(frames + Bytes * i)) * scale;
}

} // namespace

bool RecordingSamples::fail(const QString& reason)
{
    // Callers that return a count use this for the text alone and return -1 themselves.
    error_ = QStringLiteral("Cannot read file \"%1\". %2").arg(fileName_, reason);
    return false;
}

bool RecordingSamples::open(const QString& fileName)
{
    fileName_ = fileName;
    RecordingSource source;
    if (!source.open(fileName)) {
        error_ = source.errorString();
        return false;
    }
    kind_ = source.kind();
    rate_ = source.sampleRate();
    bytesPerSample_ = source.bytesPerSample();
    hasCentre_ = source.centreFrequency().has_value();
    centre_ = double(source.centreFrequency().value_or(0));

    // For SigMF the given name may be the metadata, so the samples are opened under the dataset's
    // name.
    file_.setFileName(kind_ == RecordingSource::Kind::Sigmf ? source.dataFileName() : fileName);
    if (!file_.open(QIODevice::ReadOnly))
        return fail(file_.errorString());
    switch (kind_) {
    case RecordingSource::Kind::Wav: {
        // The reader is needed for the header alone; later reads go to file_ directly with the
        // offset and frame count kept here.
        WavReader reader(file_);
        if (!reader.open())
            return fail(reader.errorString());
        dataOffset_ = reader.dataOffset();
        frames_ = reader.frames();
        return true;
    }
    case RecordingSource::Kind::Sigmf:
        dataOffset_ = source.dataOffset();
        frames_ = source.expectedFrames();
        return true;
    case RecordingSource::Kind::Hex:
        // Both values can be taken unchecked because the source refuses raw data without a known
        // rate code or a block layout.
        flags_ = RecordFlags::recording(*rateCodeForSampleRate(qint64(rate_)), *source.subBlockSize());
        return indexBlocks();
    }
    return false;
}

bool RecordingSamples::indexBlocks()
{
    // Whole blocks only; a cut-off block at the end is not indexed.
    const qint64 blocks = file_.size() / RecordingBlockSize;
    blockStart_.assign(size_t(blocks) + 1, 0);
    QByteArray piece(qint64(IndexBlocks) * RecordingBlockSize, Qt::Uninitialized);
    decoded_.resize(MaxDecodedBlockBytes);
    auto* out = reinterpret_cast<uchar*>(decoded_.data());
    qint64 frames = 0;
    for (qint64 b = 0; b < blocks;) {
        const qint64 want = std::min<qint64>(IndexBlocks, blocks - b);
        if (file_.read(piece.data(), want * RecordingBlockSize) != want * RecordingBlockSize)
            return fail(file_.errorString());
        for (qint64 i = 0; i < want; ++i, ++b) {
            blockStart_[size_t(b)] = frames;
            // Each block is decoded over the previous one, since only its length counts here.
            // Blocks of 500, 620 and 480 frames give the starts 0, 500, 1120 and the total 1600.
            frames += decodeRecordingBlock(reinterpret_cast<const uchar*>(piece.constData()) + i * RecordingBlockSize,
                                           flags_, false, out) /
                      flags_.frameBytes();
        }
    }
    blockStart_[size_t(blocks)] = frames;
    frames_ = frames;
    return true;
}

void RecordingSamples::convert(const uchar* frames, qint64 count, IqSample* out) const
{
    switch (bytesPerSample_) {
    case 2:
        convertFrames<2>(frames, count, out);
        break;
    case 3:
        convertFrames<3>(frames, count, out);
        break;
    default:
        convertFrames<4>(frames, count, out);
        break;
    }
}

qint64 RecordingSamples::samples(qint64 start, qint64 count, IqSample* out)
{
    if (start < 0 || count <= 0 || start >= frames_)
        return 0;
    // Asking for 300 samples from 900 in a recording of 1000 gives 100.
    count = std::min(count, frames_ - start);
    return kind_ == RecordingSource::Kind::Hex ? readBlocks(start, count, out) : readStored(start, count, out);
}

qint64 RecordingSamples::readStored(qint64 start, qint64 count, IqSample* out)
{
    const qint64 frameBytes = 2 * bytesPerSample_;
    if (!file_.seek(dataOffset_ + start * frameBytes)) {
        fail(file_.errorString());
        return -1;
    }
    qint64 done = 0;
    while (done < count) {
        const qint64 want = std::min(ReadFrames, count - done);
        scratch_.resize(want * frameBytes);
        const qint64 got = file_.read(scratch_.data(), want * frameBytes);
        if (got < 0) {
            fail(file_.errorString());
            return -1;
        }
        // Division drops a frame that was only partly read, so the result can be smaller than
        // asked for.
        const qint64 frames = got / frameBytes;
        convert(reinterpret_cast<const uchar*>(scratch_.constData()), frames, out + done);
        done += frames;
        if (got < want * frameBytes)
            break;   // a file cut short
    }
    return done;
}

bool RecordingSamples::decodeBlock(qint64 block)
{
    // Short reads that follow each other often stay in one block, which then need not be read and
    // decoded again.
    if (block == decodedBlock_)
        return true;
    uchar bytes[RecordingBlockSize];
    // A failed read returns before decoded_ is touched, so decodedBlock_ still names what the
    // buffer holds.
    if (!file_.seek(block * RecordingBlockSize) || file_.read(reinterpret_cast<char*>(bytes), RecordingBlockSize) != RecordingBlockSize)
        return fail(file_.errorString());
    decoded_.resize(MaxDecodedBlockBytes);
    decodeRecordingBlock(bytes, flags_, false, reinterpret_cast<uchar*>(decoded_.data()));
    decodedBlock_ = block;
    return true;
}

// Walks the blocks that overlap the range. The search leaves out the last entry of blockStart_,
// the total, so it lands on a real block: with starts 0, 500, 1120 and total 1600, frame 700 is in
// block 1.
qint64 RecordingSamples::readBlocks(qint64 start, qint64 count, IqSample* out)
{
    // The block holding `start`: the last one that begins at or before it.
    qint64 block = qint64(std::upper_bound(blockStart_.begin(), blockStart_.end() - 1, start) - blockStart_.begin()) - 1;
    qint64 done = 0;
    while (done < count && block + 1 < qint64(blockStart_.size())) {
        if (!decodeBlock(block))
            return -1;
        const qint64 first = blockStart_[size_t(block)];
        const qint64 inBlock = blockStart_[size_t(block) + 1] - first;
        // Frame 700 in the block starting at 500 gives 200; in the blocks after the first this is
        // 0, as the range goes on at their start.
        const qint64 from = start + done - first;
        const qint64 take = std::min(inBlock - from, count - done);
        convert(reinterpret_cast<const uchar*>(decoded_.constData()) + from * flags_.frameBytes(), take, out + done);
        done += take;
        ++block;
    }
    return done;
}
