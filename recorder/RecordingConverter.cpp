/*
 * Converts a recording file to a WAV file, block by block. run() opens both files, fills a buffer
 * with whole blocks, hands each to the writer, which is given the swap choice, and finishes the
 * output once the input has ended. An error at any step returns early with its text, before ok is
 * set.
 */
#include "recorder/RecordingConverter.h"

#include "recorder/RecordingDecoder.h"
#include "recorder/WavFileWriter.h"

#include <QByteArray>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

RecordingConverter::RecordingConverter(const QString& input, const QString& output, RecordFlags flags, bool swap)
    : input_(input), output_(output), flags_(flags), swap_(swap)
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
    // The division drops an incomplete last block; its bytes are counted in trailingBytes and not
    // converted.
    const qint64 totalBlocks = in.size() / RecordingBlockSize;

    WavFileWriter out(output_);
    const auto cannotWrite = [&] {
        result.error = out.errorString();
        return result;
    };
    // The header's provisional RIFF size counts 256-byte units, as a download's file header does.
    if (!out.open(flags_, quint32(quint64(totalBlocks) * 16)))
        return cannotWrite();

    // Several blocks per read keep the system calls few; whole blocks only, so a block never
    // straddles two reads.
    constexpr qint64 ChunkBlocks = 64;
    QByteArray chunk(ChunkBlocks * RecordingBlockSize, Qt::Uninitialized);
    for (;;) {
        qint64 filled = 0;
        // A read may return less than asked for, so it is repeated until the buffer is full or the
        // file ends. A partly filled buffer therefore means the end of the input.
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
        for (qint64 b = 0; b < blocks; ++b) {
            const auto* block = reinterpret_cast<const uchar*>(chunk.constData()) + b * RecordingBlockSize;
            const int size = out.appendBlock(block, swap_);
            if (size < 0)
                return cannotWrite();
        }
        result.blocks += blocks;
        // A file that grows during the run can yield more blocks than first counted; qMax keeps
        // the total from falling below the blocks done.
        if (progress_ && blocks > 0)
            progress_(result.blocks, qMax(totalBlocks, result.blocks));
        // When the input exactly fills the last buffer, one more pass reads nothing and ends the
        // loop here.
        if (filled < chunk.size()) {
            result.trailingBytes = filled - blocks * RecordingBlockSize;
            break;
        }
    }

    if (!out.finish(maxChunkSize_))
        return cannotWrite();
    result.dataSize = out.dataSize();
    result.ok = true;
    return result;
}

std::optional<qint64> sampleRateFromFileName(const QString& fileName)
{
    // "File3_81920Spls_7040Hz.HEX" gives 81920. Twelve digits at most always fit a qint64, and the
    // folder part is not searched.
    static const QRegularExpression pattern(QStringLiteral("_(\\d{1,12})Spls_"));
    const QRegularExpressionMatch match = pattern.match(QFileInfo(fileName).fileName());
    if (!match.hasMatch())
        return std::nullopt;
    return match.captured(1).toLongLong();
}
