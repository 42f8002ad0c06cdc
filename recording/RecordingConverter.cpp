/*
 * Decodes a file of recorder blocks from the start and passes the frames inside the span to a
 * RecordingOutput. run() opens the input, then the output, and loops: fill a chunk, decode its
 * blocks, append the frames that overlap the span. The loop ends at a short chunk or once the
 * span's end is reached, and the output is finished after it. Early returns leave ok false, as it
 * is set last.
 */
#include "recording/RecordingConverter.h"

#include "recording/RecordingDecoder.h"

#include <QByteArray>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

RecordingConverter::RecordingConverter(const QString& input, const QString& output, RecordFlags flags, bool swap,
                                       const RecordingOutput::Settings& settings)
    : input_(input), output_(output), flags_(flags), swap_(swap), settings_(settings)
{
}

RecordingConverter::Result RecordingConverter::run()
{
    Result result;
    QFile in(input_);
    if (!in.open(QIODevice::ReadOnly)) {
        result.error = QStringLiteral("Cannot open file \"%1\". %2").arg(input_, in.errorString());
        return result;
    }
    const qint64 totalBlocks = in.size() / RecordingBlockSize;

    // Declared before out, which is built on it, so it is destroyed after out.
    PlacedFile file(RecordingOutput::primaryName(output_, settings_.format));
    RecordingOutput out(file, settings_);
    const auto cannotWrite = [&] {
        result.error = out.errorString();
        return result;
    };
    // begin() is reached only when the file did open; either failure is reported through out.
    if (!file.open() || !out.begin(quint32(flags_.sampleRate()), flags_.bytesPerSample()))
        return cannotWrite();

    const int frameBytes = flags_.frameBytes();
    // Several blocks per read keep the system calls few; whole blocks only, so a block never
    // straddles two reads.
    constexpr qint64 ChunkBlocks = 64;
    QByteArray chunk(ChunkBlocks * RecordingBlockSize, Qt::Uninitialized);
    uchar samples[MaxDecodedBlockBytes];
    for (bool pastSpan = false; !pastSpan;) {
        // The flag guards no other data, so a relaxed load is enough. It is looked at once per
        // chunk.
        if (cancel_ && cancel_->load(std::memory_order_relaxed)) {
            result.error = QStringLiteral("Stopped: nothing was written.");
            return result;
        }
        qint64 filled = 0;
        // A read may return less than asked, from a pipe for instance. Filling the chunk until the
        // input ends keeps blocks whole and lets a short chunk mean the end.
        while (filled < chunk.size()) {
            const qint64 n = in.read(chunk.data() + filled, chunk.size() - filled);
            if (n < 0) {
                result.error = QStringLiteral("Cannot read file \"%1\". %2").arg(input_, in.errorString());
                return result;
            }
            if (n == 0)
                break;
            filled += n;
        }
        const qint64 blocks = filled / RecordingBlockSize;
        for (qint64 b = 0; b < blocks && !pastSpan; ++b) {
            const auto* block = reinterpret_cast<const uchar*>(chunk.constData()) + b * RecordingBlockSize;
            const DecodedBlock decoded = decodeRecordingBlockJudged(block, flags_, swap_, samples);
            const int size = decoded.bytes;
            // Counted over the whole recording, not the span. Blocks before the span are decoded
            // too, since how many frames a block holds is known only after decoding it.
            const qint64 first = result.framesDecoded;
            const qint64 count = size / frameBytes;
            result.framesDecoded += count;
            // The part of this block's frames that lies in the span.
            const qint64 from = qMax(first, firstFrame_);
            // For a block holding frames 5000 to 5999 and a span from 5400 to 5600, 200 frames are
            // written, starting 400 frames into samples. A block outside the span gives to <=
            // from.
            const qint64 to = endFrame_ ? qMin(first + count, *endFrame_) : first + count;
            if (to > from) {
                if (!out.append(samples + (from - first) * frameBytes, (to - from) * frameBytes))
                    return cannotWrite();
                result.frames += to - from;
                // Only what is written counts: a span leaves the damage outside it alone.
                if (!decoded.recorded() && result.damagedBlocks++ == 0) {
                    // Still this block's own index, as blocks is increased only at the end of the
                    // loop body.
                    result.firstDamagedBlock = result.blocks;
                    result.firstDamagedFrame = first;
                }
            }
            pastSpan = endFrame_ && result.framesDecoded >= *endFrame_;
            ++result.blocks;
        }
        // No blocks means the input ended exactly at the previous chunk's end. The larger total
        // keeps done from exceeding it if the input holds more than its size said at the start.
        if (progress_ && blocks > 0)
            progress_(result.blocks, qMax(totalBlocks, result.blocks));
        if (filled < chunk.size()) {
            result.trailingBytes = filled - blocks * RecordingBlockSize;
            break;
        }
    }

    // Without a span, an input that decodes to no frames is no error here and goes on to finish().
    if (result.frames == 0 && (firstFrame_ > 0 || endFrame_)) {
        result.spanPastEnd = firstFrame_ >= result.framesDecoded;
        result.error = QStringLiteral("Nothing to write: \"%1\" holds %2 s of recording, the span starts at %3 s.")
                           .arg(input_)
                           .arg(double(result.framesDecoded) / double(flags_.sampleRate()), 0, 'f', 3)
                           .arg(double(firstFrame_) / double(flags_.sampleRate()), 0, 'f', 3);
        return result;
    }
    if (!out.finish(maxChunkSize_))
        return cannotWrite();
    result.dataSize = out.dataSize();
    result.wav16Shift = out.wav16Shift();
    result.written = out.mainName();
    result.sizesUnknown = out.sizesUnknown();
    result.ok = true;
    return result;
}

std::optional<qint64> sampleRateFromFileName(const QString& fileName)
{
    // Twelve digits at most always fit a qint64, so the conversion below cannot overflow. Being
    // static, the pattern is built only once.
    static const QRegularExpression pattern(QStringLiteral("_(\\d{1,12})Spls_"));
    const QRegularExpressionMatch match = pattern.match(QFileInfo(fileName).fileName());
    if (!match.hasMatch())
        return std::nullopt;
    return match.captured(1).toLongLong();
}
