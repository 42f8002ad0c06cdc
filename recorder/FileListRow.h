#pragma once

#include <QByteArrayView>
#include <QString>

#include <optional>

// One row of the recorder's file list: the text the device formatted, shown as it came, and the
// few fixed character positions the page reads out of it. Positions below count from 1:
//  - n is 6 when character 6 is a blank, otherwise 5 (the field in front of the kind code);
//  - characters n + 1 and n + 2 are the kind code;
//  - from character n + 11 to the end stands the frequency text.
// A row that ends before those positions is kept and shown like any other; it is only not
// "readable": its caption is "Decompress to WAV" and it cannot be downloaded.
class FileListRow {
public:
    static const QString WavCaption;   // "Decompress to WAV"
    static const QString BmpCaption;   // "Decompress to BMP"
    static const QString TxtCaption;   // "Save to TXT"
    // Why a row that is not readable is not downloaded.
    static const QString TooShortText;

    FileListRow() = default;
    // A grid cell's text.
    explicit FileListRow(const QString& text);
    // The 28-byte text field of a list row message: single-byte characters of the Windows
    // Western code page (1252), which the device writes, ended by the first zero byte or, without
    // one, all 28 of them.
    static FileListRow fromField(QByteArrayView field);

    const QString& text() const { return text_; }
    bool isEmpty() const { return text_.isEmpty(); }

    // 5 or 6; 5 when the row has no character 6.
    int n() const;
    // Characters n + 1 and n + 2, as many of them as the row has.
    QString kindCode() const;
    // The row from character n + 11 on, with its leading blanks removed; empty when the row is
    // shorter.
    QString frequencyText() const;
    // The frequency text as a number of Hz: its digits, with commas, points and blanks between
    // groups allowed; none when it holds anything else or nothing.
    std::optional<qint64> frequencyHz() const;
    // Characters n + 3 to n + 10 (the program reads no size from them; the device writes the
    // file's size there) as a number: none when they are not digits between blanks.
    std::optional<qint64> sizeField() const;
    // At least 6 characters and something other than blanks from character n + 11 on: every
    // position the caption, the file name and the download read is there.
    bool readable() const;

    bool isPicture() const { return kindCode() == QLatin1String("S "); }
    bool isText() const { return kindCode() == QLatin1String("T "); }
    // Rate code 0..3 of the recording kind codes "A ", "B1", "B2", "B3"; -1 for any other code.
    int rateCode() const;
    // 40960 x 2^rate code, 0 for codes without a rate.
    int sampleRate() const;

    // The caption of the decompress option for this row: by character n + 1, "S" gives
    // "Decompress to BMP", "T" "Save to TXT", anything else (and a row that is not readable)
    // "Decompress to WAV".
    QString conversionCaption() const;

private:
    QString text_;
};

// Selecting a cell of the device's file list: the caption the decompress option takes, or nothing
// for an empty cell (the caption stays). The selection itself is never refused and the tick never
// changes.
std::optional<QString> captionForCell(const QString& cellText);

// The swap option can be used exactly while the decompress option is ticked.
constexpr bool swapEnabled(bool decompressTicked) { return decompressTicked; }
