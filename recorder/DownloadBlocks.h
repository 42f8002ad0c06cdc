#pragma once

#include "recorder/FileListRow.h"
#include "recorder/RecorderProtocol.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QLocale>
#include <QString>
#include <QtGlobal>

#include <optional>

class ScanPicture;

// What a download does with the file header and the data blocks that follow it, free of I/O:
// the record kind the header announces, the counters behind the flow control, the sequence
// check, and the conversions that need no decoder (raw data, text words, picture columns).

// The record kind by the header's flags, bits 5 to 7: bit 5 clear a recording, 001 a screen
// picture, 111 text. 011 and 101 mean nothing to us; such a record is saved unconverted.
enum class DownloadKind { Recording, Picture, Text, Undefined };
DownloadKind downloadKindOf(quint8 recordFlags);

// How the 4096 bytes of each block are handled.
enum class BlockHandling {
    Unchanged,      // written as they are (".HEX")
    ReverseWords,   // every 4-byte word with its bytes in reverse order
    Picture,        // 8 columns drawn into the display copy, nothing written
    Decode,         // a recording decoded to WAV samples
};
// Text is word-reversed whether converted or not; a record of undefined kind is never converted.
BlockHandling blockHandling(quint8 recordFlags, bool convert);

// Whether the header's record kind is the one the row's kind code names: "T " text, "S " a
// picture, "A " .. "B3" a recording of that rate, any other code a recording of any rate. A
// record of undefined kind fits every row, since it is saved unconverted whatever the row says.
bool headerMatchesRow(const FileListRow& row, quint8 recordFlags);
// The final text when it does not: nothing of such a download is written.
extern const QString KindMismatchText;

// Each group of four bytes in reverse order (byte 3, 2, 1, 0); a last group of fewer than four
// (never in a whole block) is reversed among itself.
QByteArray reverseWords(QByteArrayView data);

// The device fills a text record's last block (and any block after the text) with this byte;
// a converted text file ends with the text, the .HEX keeps every byte.
constexpr quint8 TextFillByte = 0xFF;
// Where the text of word-reversed text data ends: the length without the fill at its end
// (0 when the data is all fill).
qsizetype textEnd(QByteArrayView words);

// Draws one picture block: 8 screen columns of 480 pixel bytes, column c at picture x =
// firstColumn + c + 4, byte k of a column at picture y = (k xor 3) + 5. Layout by the flags:
// bit 2, 32 bytes skipped after every column; else bit 0, 128 bytes after the fourth column;
// else the columns follow each other and the last 256 bytes are not read. Columns past the
// picture's right edge are dropped.
void drawPictureBlock(ScanPicture& picture, quint32 firstColumn, QByteArrayView block,
                      quint8 recordFlags);
constexpr int PictureColumnsPerBlock = 8;
constexpr int PictureColumnBytes = 480;
// Where column c of a picture block starts.
int pictureColumnOffset(int c, quint8 recordFlags);

// "Compression Rate: " and output bytes / (block counter x 256) in fixed notation with three
// decimals, in the locale's decimal separator. Nothing while the block counter is 0 (the label
// keeps its text).
std::optional<QString> compressionRateText(quint64 outputBytes, quint32 blockCounter,
                                           const QLocale& locale = QLocale());

// The counters of one download, from its file header on.
class DownloadBlocks {
public:
    // A file header arrived: its flags and length, counters back to 0.
    void start(const RecorderProtocol::FileHeader& header);

    quint8 recordFlags() const { return header_.recordFlags; }
    DownloadKind kind() const { return downloadKindOf(header_.recordFlags); }
    // Units of 256 bytes.
    quint32 announcedLength() const { return header_.announcedLength; }
    // Units received: +16 per block, whatever the block carried.
    quint32 blockCounter() const { return blockCounter_; }
    // The next screen column of a picture record.
    quint32 pictureColumn() const { return pictureColumn_; }
    // Bytes the block handling produced (raw bytes or decoded samples; text and pictures add
    // nothing), for the compression rate. Counted past 4 GiB.
    quint64 outputBytes() const { return outputBytes_; }

    // The sequence value the next block must carry: the low 16 bits of the block counter.
    quint16 expectedSequence() const { return static_cast<quint16>(blockCounter_ & 0xFFFF); }
    bool inSequence(quint16 sequence) const { return sequence == expectedSequence(); }

    // After each block, used or not.
    void countBlock() { blockCounter_ += RecorderProtocol::UnitsPerBlock; }
    void countPictureBlock() { pictureColumn_ += PictureColumnsPerBlock; }
    void addOutput(quint64 bytes) { outputBytes_ += bytes; }
    void resetOutput() { outputBytes_ = 0; }

    // The first block at which the counter reaches a non-zero length completes the file; a
    // length of 0 never completes.
    bool complete() const
    {
        return header_.announcedLength != 0 && blockCounter_ >= header_.announcedLength;
    }
    // While the file is not complete, a next-group request goes out whenever the counter is a
    // multiple of 256: after the header and after every 16th block.
    bool groupRequestDue() const
    {
        return !complete() && blockCounter_ % RecorderProtocol::UnitsPerGroup == 0;
    }
    // counter x 100 / length, truncated, at most 100; -1 (a busy bar) for a length of 0.
    int progressPercent() const;

    std::optional<QString> compressionRateText(const QLocale& locale = QLocale()) const
    {
        return ::compressionRateText(outputBytes_, blockCounter_, locale);
    }

private:
    RecorderProtocol::FileHeader header_;
    quint32 blockCounter_ = 0;
    quint32 pictureColumn_ = 0;
    quint64 outputBytes_ = 0;
};
