#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QtGlobal>

// What the device's recorder holds and how it lists it, for the simulated device and the tests:
// list rows in the device's own format and the stored data of text, picture and raw records.
// Recordings come from the recording encoder.
namespace DeviceRecords {

// The record flags of the kinds built here (bits 5 to 7).
constexpr quint8 TextFlags = 0xE0;
constexpr quint8 PictureFlags = 0x20;
// Picture layouts: bit 0 two halves of 2048 bytes, bit 2 sixteen parts of 256 bytes.
constexpr quint8 HalvesLayout = 0x01;
constexpr quint8 SixteenthsLayout = 0x04;
// What the device leaves in the unused end of a record's last block (erased memory).
constexpr char Filler = '\xFF';

constexpr int ScreenWidth = 800;
constexpr int ScreenHeight = 480;

// A stored record: its flags and length as the file header announces them, and its data as
// the device sends it, whole blocks of 4096 bytes.
struct Record {
    quint8 flags = 0;
    quint32 announcedLength = 0;   // units of 256 bytes
    QByteArray data;
    quint32 blockCount() const { return quint32(data.size() / 4096); }
    // Block `index` (from 0); empty past the end.
    QByteArrayView block(quint32 index) const;
};

// A list row as the device formats it: the file number right-aligned in four places and a blank
// (so from 10000 on the field takes six characters and character 6 is the blank), the two-
// character kind code, the size in KiB in seven places and a blank, then the frequency with
// thousands commas right-aligned in twelve places. Up to file 9999 that is 27 characters; from
// 10000 on exactly 28, which travel without a closing zero.
QByteArray formatListRow(quint32 number, QByteArrayView kindCode, quint32 announcedLength,
                         quint64 frequencyHz);
// 7074000 -> "7,074,000".
QByteArray groupedFrequency(quint64 hz);

// A text record: the text padded with the filler to whole blocks and stored word by word in the
// reverse byte order, so that the download's word reversal gives the text back.
Record textRecord(QByteArrayView text);
// A screen picture of the device's 800 x 480 screen (row by row, top row first, one pixel byte
// each; cut or filled with 0): 100 blocks of 8 columns, byte k of a column holding row k xor 3,
// in the layout that `layout` (0, HalvesLayout or SixteenthsLayout) selects.
Record pictureRecord(QByteArrayView screen, quint8 layout = 0);
// Data stored as it is, padded with the filler to whole blocks, under any flags.
Record rawRecord(QByteArrayView bytes, quint8 flags);
// Bytes that look like nothing in particular, the same for the same seed.
QByteArray demoBytes(qsizetype size, quint32 seed);

// Units of 256 bytes that `bytes` take, rounded up.
constexpr quint32 unitsFor(qint64 bytes) { return quint32((bytes + 255) / 256); }

} // namespace DeviceRecords
