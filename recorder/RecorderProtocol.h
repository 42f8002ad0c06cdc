#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QtGlobal>

#include <optional>

// What travels between the PC and the device's recorder: the commands of the list, download and
// upload, and the messages of the recorder table (list row, file header, data block, the live
// page's grip step, result word). Kept free of I/O so that the operations, the simulated device,
// the fuzz programs and the tests share it.
namespace RecorderProtocol {

constexpr quint8 RecorderCommand = 0x0D;
constexpr quint8 ListSubcommand = 0x01;
constexpr quint8 DownloadSubcommand = 0x02;
constexpr quint8 UploadSubcommand = 0x03;

// Low 16 bits of a message's code word; the table that applies while the recorder page is shown
// tells them apart by all 16.
constexpr quint16 ListRowCode = 0x010D;
constexpr quint16 FileHeaderCode = 0x020D;
constexpr quint16 DataBlockCode = 0x030D;
// Bits 16-31 of a grip step say how far the live page's grip moves. It comes while the recorder
// page is shown, so the recorder's own waits have to let it pass.
constexpr quint16 GripStepCode = 0x0002;
static_assert((ListRowCode & 0xFF) == RecorderCommand && (FileHeaderCode & 0xFF) == RecorderCommand
              && (DataBlockCode & 0xFF) == RecorderCommand);

// Whole message lengths, code word included.
constexpr int ListRowLength = 32;
constexpr int FileHeaderLength = 8;
constexpr int DataBlockLength = 4100;
constexpr int GripStepLength = 4;
constexpr int ResultWordLength = 4;

constexpr int RowFieldOffset = 4;
constexpr int RowFieldLength = 28;
constexpr int BlockDataOffset = 4;
constexpr int BlockDataLength = 4096;
static_assert(ListRowLength == RowFieldOffset + RowFieldLength
              && DataBlockLength == BlockDataOffset + BlockDataLength);
// Lengths and counters count units of 256 bytes; one block is 16 units.
constexpr int UnitBytes = 256;
constexpr quint32 UnitsPerBlock = 16;
// The PC asks for the next group after the header and after every 16th block.
constexpr quint32 UnitsPerGroup = 256;

// The messages of the recorder table that carry more than a result word, with the length the
// link's walk steps over after each.
struct TableMessage {
    quint16 code;
    int length;
};
inline constexpr TableMessage RecorderTableMessages[] = {
    {ListRowCode, ListRowLength},
    {FileHeaderCode, FileHeaderLength},
    {DataBlockCode, DataBlockLength},
    {GripStepCode, GripStepLength},
};

// Replies the recorder's operations give a meaning.
constexpr quint32 ResultAcknowledge = 0;
constexpr quint32 ResultReadError = 4;
constexpr quint32 ResultNoFile = 6;
constexpr quint32 ResultGoOn = 85;
// What the device sends instead of a row after the last one.
constexpr quint32 ResultListEnd = 6;

// --- PC to device ------------------------------------------------------------------------------
QByteArray listRequest();          // 0D 01
QByteArray nextRowRequest();       // 00
QByteArray nextGroupRequest();     // 00
// 0D 02 r: r is the grid row counted from 0 and travels as one byte, so a row past 255 cannot be
// asked for; nothing (an empty array) for those, never another row's file.
QByteArray downloadCommand(int rowIndex);
constexpr int MaxDownloadRow = 255;
// 0D 03 and the file length, little-endian.
QByteArray uploadStartCommand(quint32 length);

// --- Device to PC: reading a message -----------------------------------------------------------
// Each takes the message from its code word on and how many bytes of the frame remain from
// there; a message cut short by the end of its frame gives nothing and nothing past it is read.
quint16 messageCode(const quint8* message, int available);   // 0 when fewer than 4 bytes
std::optional<quint32> resultWord(const quint8* message, int available);

// The 28-byte text field of a list row message.
std::optional<QByteArrayView> listRowField(const quint8* message, int available);

struct FileHeader {
    quint8 recordFlags = 0;
    quint32 announcedLength = 0;   // units of 256 bytes
};
std::optional<FileHeader> fileHeader(const quint8* message, int available);

struct DataBlock {
    quint16 sequence = 0;
    QByteArrayView data;   // the 4096 block bytes, inside the message
};
std::optional<DataBlock> dataBlock(const quint8* message, int available);

// --- Device to PC: building a message (the simulated device, tests) ----------------------------
// Code 0x010D, two zero bytes, then the row text's first 28 bytes; a shorter text is ended by a
// zero byte and the rest of the field is zero.
QByteArray listRowMessage(QByteArrayView rowText);
QByteArray fileHeaderMessage(quint8 recordFlags, quint32 announcedLength);
// `data` is cut or filled with zeros to 4096 bytes.
QByteArray dataBlockMessage(quint16 sequence, QByteArrayView data);
QByteArray resultWordMessage(quint32 result);

// The sequence value of block `index` (from 0) of a file: 16 x index modulo 65536.
constexpr quint16 blockSequence(quint32 index) { return static_cast<quint16>(index * UnitsPerBlock); }
// Blocks the device sends for a file of `announcedLength` units: the download is complete after
// the first block at which 16 x blocks >= the length.
constexpr quint32 blockCount(quint32 announcedLength)
{
    return announcedLength / UnitsPerBlock + (announcedLength % UnitsPerBlock != 0 ? 1 : 0);
}

} // namespace RecorderProtocol
