/*
 * Builds list rows and stored records in the device's own layout, so that code reading a device
 * can be fed without one. A text, picture or raw builder sets the flags and the length in 256-byte
 * units, then fills the data to whole blocks. Record::block() hands that data out again one block
 * at a time. The byte orders and column offsets come from the helpers the download side uses, so
 * both directions stay in step.
 */
#include "recorder/DeviceRecords.h"

#include "recorder/DownloadBlocks.h"
#include "recorder/RecorderProtocol.h"

#include <algorithm>

namespace DeviceRecords {

namespace {

constexpr int BlockBytes = RecorderProtocol::BlockDataLength;

QByteArray padToBlocks(QByteArrayView bytes)
{
    QByteArray data(bytes.toByteArray());
    // Empty input stays empty, with no block at all. 5000 bytes leave a rest of 904, so 3192
    // filler bytes bring them to 8192.
    const qsizetype rest = data.size() % BlockBytes;
    if (rest != 0)
        data.append(BlockBytes - rest, Filler);
    return data;
}

QByteArray rightAligned(const QByteArray& text, int width)
{
    return text.size() >= width ? text : QByteArray(width - text.size(), ' ') + text;
}

} // namespace

QByteArrayView Record::block(quint32 index) const
{
    // Widened before the multiplication, so a large index cannot wrap round to a valid start.
    const qint64 start = qint64(index) * BlockBytes;
    if (start + BlockBytes > data.size())
        return {};
    return QByteArrayView(data).sliced(start, BlockBytes);
}

QByteArray groupedFrequency(quint64 hz)
{
    const QByteArray digits = QByteArray::number(hz);
    QByteArray out;
    for (qsizetype i = 0; i < digits.size(); ++i) {
        // Counts the digits still to come: 7074000 gets its commas at i = 1 (6 left) and i = 4 (3
        // left).
        if (i > 0 && (digits.size() - i) % 3 == 0)
            out.append(',');
        out.append(digits[i]);
    }
    return out;
}

QByteArray formatListRow(quint32 number, QByteArrayView kindCode, quint32 announcedLength,
                         quint64 frequencyHz)
{
    QByteArray row = rightAligned(QByteArray::number(number), 4) + ' ';
    row += kindCode.toByteArray().leftJustified(2, ' ', true);
    // Four units of 256 bytes make one KiB, rounded down: 7 units show as 1.
    row += rightAligned(QByteArray::number(announcedLength / 4), 7) + ' ';
    row += rightAligned(groupedFrequency(frequencyHz), 12);
    return row.left(RecorderProtocol::RowFieldLength);
}

Record textRecord(QByteArrayView text)
{
    Record record;
    record.flags = TextFlags;
    // Taken from the text before padding, so it can be less than the data holds: 5000 bytes
    // announce 20 units but fill two blocks, 32 units.
    record.announcedLength = unitsFor(text.size());
    record.data = reverseWords(padToBlocks(text));
    return record;
}

Record pictureRecord(QByteArrayView screen, quint8 layout)
{
    Record record;
    record.flags = static_cast<quint8>(PictureFlags | (layout & (HalvesLayout | SixteenthsLayout)));
    constexpr int Blocks = ScreenWidth / PictureColumnsPerBlock;
    record.announcedLength = Blocks * RecorderProtocol::UnitsPerBlock;
    record.data = QByteArray(Blocks * BlockBytes, '\0');
    for (int x = 0; x < ScreenWidth; ++x) {
        char* column = record.data.data() + (x / PictureColumnsPerBlock) * BlockBytes
            + pictureColumnOffset(x % PictureColumnsPerBlock, record.flags);
        for (int k = 0; k < PictureColumnBytes; ++k) {
            // Row 3 goes first, then 2, 1, 0; drawPictureBlock() applies the same xor and so
            // restores the order. 480 is a multiple of 4, so k ^ 3 stays within the column.
            const qsizetype at = qsizetype(k ^ 3) * ScreenWidth + x;
            column[k] = at < screen.size() ? screen[at] : '\0';
        }
    }
    return record;
}

Record rawRecord(QByteArrayView bytes, quint8 flags)
{
    Record record;
    record.flags = flags;
    record.announcedLength = unitsFor(bytes.size());
    record.data = padToBlocks(bytes);
    return record;
}

QByteArray demoBytes(qsizetype size, quint32 seed)
{
    QByteArray bytes(size, Qt::Uninitialized);
    // A state of 0 would stay 0 through every shift and xor, so seed 0 gets a fixed non-zero
    // start.
    quint32 state = seed ? seed : 0x9E3779B9u;
    for (qsizetype i = 0; i < size; ++i) {
        // xorshift32: cheap, and the same everywhere.
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        bytes[i] = static_cast<char>(state >> 24);
    }
    return bytes;
}

} // namespace DeviceRecords
