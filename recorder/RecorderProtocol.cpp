/*
 * Builds and reads the recorder's messages as plain bytes, all numbers little-endian whatever the
 * host's byte order. A reader is chosen by the code that messageCode() returns; the readers
 * themselves test only the pointer and the remaining length, not the code. The builders for device
 * messages lay out the same fields at the same offsets, so a change to one side must be made to
 * the other.
 */
#include "recorder/RecorderProtocol.h"

#include <QtEndian>

#include <algorithm>

namespace RecorderProtocol {

namespace {

void appendLe16(QByteArray& out, quint16 value)
{
    out.append(static_cast<char>(value & 0xFF));
    out.append(static_cast<char>(value >> 8));
}

void appendLe32(QByteArray& out, quint32 value)
{
    // Lowest byte first: a length of 5000 (0x1388) goes out as 88 13 00 00.
    for (int shift = 0; shift < 32; shift += 8)
        out.append(static_cast<char>((value >> shift) & 0xFF));
}

} // namespace

QByteArray listRequest()
{
    return QByteArray{"\x0D\x01", 2};
}

QByteArray nextRowRequest()
{
    // Count and fill value give one real zero byte; the literal "\0" taken as a C string would
    // give an empty array.
    return QByteArray(1, '\0');
}

QByteArray nextGroupRequest()
{
    return QByteArray(1, '\0');
}

QByteArray downloadCommand(int rowIndex)
{
    // The cast below keeps only the low byte, so row 256 would otherwise ask for row 0.
    if (rowIndex < 0 || rowIndex > MaxDownloadRow)
        return {};
    QByteArray command;
    command.append(static_cast<char>(RecorderCommand));
    command.append(static_cast<char>(DownloadSubcommand));
    command.append(static_cast<char>(rowIndex));
    return command;
}

QByteArray uploadStartCommand(quint32 length)
{
    QByteArray command;
    command.append(static_cast<char>(RecorderCommand));
    command.append(static_cast<char>(UploadSubcommand));
    appendLe32(command, length);
    return command;
}

quint16 messageCode(const quint8* message, int available)
{
    // Four bytes are required though two are read, because the code is the low half of a 32-bit
    // word. An acknowledgement also yields 0 here; resultWord() tells it from a cut message.
    if (!message || available < ResultWordLength)
        return 0;
    return qFromLittleEndian<quint16>(message);
}

std::optional<quint32> resultWord(const quint8* message, int available)
{
    if (!message || available < ResultWordLength)
        return std::nullopt;
    return qFromLittleEndian<quint32>(message);
}

std::optional<QByteArrayView> listRowField(const quint8* message, int available)
{
    if (!message || available < ListRowLength)
        return std::nullopt;
    // The view points into the message and copies nothing, so it must not outlive that buffer.
    return QByteArrayView(message + RowFieldOffset, RowFieldLength);
}

std::optional<FileHeader> fileHeader(const quint8* message, int available)
{
    if (!message || available < FileHeaderLength)
        return std::nullopt;
    FileHeader header;
    header.recordFlags = message[3];
    header.announcedLength = qFromLittleEndian<quint32>(message + 4);
    return header;
}

std::optional<DataBlock> dataBlock(const quint8* message, int available)
{
    if (!message || available < DataBlockLength)
        return std::nullopt;
    DataBlock block;
    // The sequence is the upper half of the code word: block 3 starts 0D 03 30 00, which is 48.
    block.sequence = qFromLittleEndian<quint16>(message + 2);
    block.data = QByteArrayView(message + BlockDataOffset, BlockDataLength);
    return block;
}

QByteArray listRowMessage(QByteArrayView rowText)
{
    QByteArray message;
    message.reserve(ListRowLength);
    appendLe16(message, ListRowCode);
    appendLe16(message, 0);
    message.append(rowText.first(std::min<qsizetype>(rowText.size(), RowFieldLength)));
    // The cut above keeps this count from going negative. A 10-byte text gets 18 zeros; a 28-byte
    // text gets none and so has no ending zero.
    message.append(ListRowLength - message.size(), '\0');
    return message;
}

QByteArray fileHeaderMessage(quint8 recordFlags, quint32 announcedLength)
{
    QByteArray message;
    appendLe16(message, FileHeaderCode);
    message.append('\0');
    message.append(static_cast<char>(recordFlags));
    appendLe32(message, announcedLength);
    return message;
}

QByteArray dataBlockMessage(quint16 sequence, QByteArrayView data)
{
    QByteArray message;
    message.reserve(DataBlockLength);
    appendLe16(message, DataBlockCode);
    appendLe16(message, sequence);
    message.append(data.first(std::min<qsizetype>(data.size(), BlockDataLength)));
    message.append(DataBlockLength - message.size(), '\0');
    return message;
}

QByteArray resultWordMessage(quint32 result)
{
    QByteArray message;
    appendLe32(message, result);
    return message;
}

} // namespace RecorderProtocol
