#include "recorder/DeviceRecords.h"
#include "recorder/FileListRow.h"
#include "recorder/RecorderProtocol.h"

#include <gtest/gtest.h>

namespace {

const QString Wav = QStringLiteral("Decompress to WAV");
const QString Bmp = QStringLiteral("Decompress to BMP");
const QString Txt = QStringLiteral("Save to TXT");

// The row as it travels: code word, two unread bytes, the 28-byte field.
FileListRow received(const QByteArray& field28)
{
    EXPECT_EQ(field28.size(), 28);
    QByteArray message = QByteArray("\x0D\x01\x00\x00", 4) + field28;
    const auto field = RecorderProtocol::listRowField(
        reinterpret_cast<const quint8*>(message.constData()), int(message.size()));
    EXPECT_TRUE(field.has_value());
    return field ? FileListRow::fromField(*field) : FileListRow();
}

QByteArray zeroEnded(const char* text)
{
    QByteArray field(text);
    field.append(28 - field.size(), '\0');
    return field;
}

TEST(FileListRow, RulesReadTheFixedPositions)
{
    const struct {
        const char* text;
        int n;
        const char* kind;
        const char* frequency;
        int rate;
        const QString& caption;
    } rows[] = {
        // Character 6 is the kind code's first character: n = 5.
        {"   1 A     100    7,074,000", 5, "A ", "7,074,000", 40960, Wav},
        {"   2 B1    200   14,074,000", 5, "B1", "14,074,000", 81920, Wav},
        {"   3 B2    300       10,000", 5, "B2", "10,000", 163840, Wav},
        {"   4 B3    400  144,800,000", 5, "B3", "144,800,000", 327680, Wav},
        {"   5 S     400            0", 5, "S ", "0", 0, Bmp},
        {"   6 T       1            0", 5, "T ", "0", 0, Txt},
        {"   7 X9     12        1,000", 5, "X9", "1,000", 0, Wav},
        {"   8 SX     12        1,000", 5, "SX", "1,000", 0, Bmp},    // caption by one character
        {"   9 TX     12        1,000", 5, "TX", "1,000", 0, Txt},
        {"   9 B      12        1,000", 5, "B ", "1,000", 0, Wav},    // "B " is no rate
        // Character 6 is a blank: n = 6, the kind code at 7 and 8.
        {"10000 A     100    7,074,000", 6, "A ", "7,074,000", 40960, Wav},
        {"10001 S     400            0", 6, "S ", "0", 0, Bmp},
        {"10002 T       1            0", 6, "T ", "0", 0, Txt},
        {"10003 B3    400    3,000,000", 6, "B3", "3,000,000", 327680, Wav},
        // Frequency text: everything from n + 11 on, leading blanks only removed.
        {"   1 A 12345678 7 074,000 x", 5, "A ", "7 074,000 x", 40960, Wav},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.text);
        const FileListRow row(QString::fromLatin1(r.text));
        EXPECT_TRUE(row.readable());
        EXPECT_EQ(row.n(), r.n);
        EXPECT_EQ(row.kindCode(), QLatin1String(r.kind));
        EXPECT_EQ(row.frequencyText(), QLatin1String(r.frequency));
        EXPECT_EQ(row.sampleRate(), r.rate);
        EXPECT_EQ(row.conversionCaption(), r.caption);
        EXPECT_EQ(captionForCell(row.text()), r.caption);
    }
}

TEST(FileListRow, TooShortRowsAreKeptButNotReadable)
{
    const char* rows[] = {
        "S",                          // fewer than 6 characters
        "   1",
        "   1 ",                      // exactly 5: no character 6
        "10000 ",                     // character 6 blank, nothing at 7
        "   1 S",                     // a kind character but nothing from n + 11 on
        "   1 S     400",             // up to n + 9
        "   1 T       40",            // n + 10 is the last character
        "   1 S     400        ",     // nothing but blanks from n + 11 on
        "10000 T     400           ",
    };
    for (const char* text : rows) {
        SCOPED_TRACE(text);
        const FileListRow row(QString::fromLatin1(text));
        EXPECT_FALSE(row.readable());
        EXPECT_EQ(row.text(), QLatin1String(text));
        EXPECT_TRUE(row.frequencyText().isEmpty());
        EXPECT_EQ(row.conversionCaption(), Wav);
        EXPECT_EQ(captionForCell(row.text()), Wav);
    }
    // The shortest readable row: one character at n + 11.
    EXPECT_TRUE(FileListRow(QStringLiteral("   1 S     400 5")).readable());
    EXPECT_FALSE(FileListRow::TooShortText.isEmpty());
}

TEST(FileListRow, EmptyCellLeavesTheCaption)
{
    EXPECT_EQ(captionForCell(QString()), std::nullopt);
    EXPECT_TRUE(FileListRow().isEmpty());
}

TEST(FileListRow, FieldEndsAtZeroByteOrAfterAll28)
{
    const QByteArray full = "10000 B2   4096  144,800,000";
    ASSERT_EQ(full.size(), 28);
    const FileListRow whole = received(full);
    EXPECT_EQ(whole.text(), QString::fromLatin1(full));
    EXPECT_EQ(whole.kindCode(), QLatin1String("B2"));
    EXPECT_EQ(whole.frequencyText(), QLatin1String("144,800,000"));

    const FileListRow shorter = received(zeroEnded("   1 T       1            0"));
    EXPECT_EQ(shorter.text(), QLatin1String("   1 T       1            0"));

    // Bytes after the terminator are not part of the row.
    QByteArray trailing = zeroEnded("   1 A  1  7");
    trailing[20] = 'Z';
    EXPECT_EQ(received(trailing).text(), QLatin1String("   1 A  1  7"));

    // Single-byte characters above 127 are read in the Windows Western code page.
    QByteArray umlaut = zeroEnded("   1 A       1   \xE4\xFC\x80\x84");
    EXPECT_EQ(received(umlaut).frequencyText(),
              QString::fromUtf8("\xC3\xA4\xC3\xBC\xE2\x82\xAC\xE2\x80\x9E"));

    EXPECT_TRUE(received(QByteArray(28, '\0')).isEmpty());
}

TEST(FileListRow, MessageCutShortGivesNoRow)
{
    const QByteArray message = RecorderProtocol::listRowMessage("   1 A       1      7");
    ASSERT_EQ(message.size(), 32);
    const auto* bytes = reinterpret_cast<const quint8*>(message.constData());
    EXPECT_FALSE(RecorderProtocol::listRowField(bytes, 31).has_value());
    EXPECT_FALSE(RecorderProtocol::listRowField(nullptr, 32).has_value());
    EXPECT_TRUE(RecorderProtocol::listRowField(bytes, 32).has_value());
    EXPECT_EQ(RecorderProtocol::messageCode(bytes, 32), RecorderProtocol::ListRowCode);
}

TEST(FileListRow, DeviceFormattedRowsReadBack)
{
    const struct {
        quint32 number;
        const char* kind;
        quint64 hz;
        int n;
        int length;
        const char* frequency;
    } cases[] = {
        {1, "A ", 7074000, 5, 27, "7,074,000"},
        {9999, "B3", 144800000, 5, 27, "144,800,000"},
        {10000, "S ", 0, 6, 28, "0"},
        {42424, "T ", 999999999, 6, 28, "999,999,999"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.number);
        const QByteArray text = DeviceRecords::formatListRow(c.number, c.kind, 1600, c.hz);
        EXPECT_EQ(text.size(), c.length);
        const QByteArray message = RecorderProtocol::listRowMessage(text);
        const FileListRow row = received(message.mid(4));
        EXPECT_EQ(row.text(), QString::fromLatin1(text));
        EXPECT_EQ(row.n(), c.n);
        EXPECT_EQ(row.kindCode(), QLatin1String(c.kind));
        EXPECT_EQ(row.frequencyText(), QLatin1String(c.frequency));
    }
}

// The numbers a program reads out of a row: the size field (characters n + 3 to n + 10) and the
// frequency text in Hz; none where the row holds no number there.
TEST(FileListRow, SizeAndFrequencyAsNumbers)
{
    const struct {
        const char* text;
        std::optional<qint64> size;
        std::optional<qint64> hz;
    } rows[] = {
        {"   1 A     100    7,074,000", 100, 7074000},
        {"10000 B3 1234567  144.800.000", 1234567, 144800000},
        {"   5 S       0            0", 0, 0},
        {"   1 A 12345678 7 074,000", 12345678, 7074000},
        {"   7 X9    1x2    1,000 kHz", std::nullopt, std::nullopt},
        {"   7 X9   -12        1,000", std::nullopt, 1000},
        {"   8 T      ", std::nullopt, std::nullopt},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.text);
        const FileListRow row(QString::fromLatin1(r.text));
        EXPECT_EQ(row.sizeField(), r.size);
        EXPECT_EQ(row.frequencyHz(), r.hz);
    }
}

} // namespace
