/*
 * Pins down how a downloaded record is named on disk. The tests turn literal list rows into
 * FileListRow objects, pass them with a zero-based row index to the naming functions and compare
 * the result: File and the index plus one, the sample rate if the kind code has one, the frequency
 * text, the extension. The later tests feed in frequency text with separators and control
 * characters, since that text comes from the device and must not steer the path.
 */
#include "recorder/LocalFileName.h"
#include "recorder/RecorderProtocol.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

FileListRow row(const char* text)
{
    return FileListRow(QString::fromLatin1(text));
}

TEST(LocalFileName, ExampleThirdRowB1)
{
    // Index 2 gives File3, kind code B1 gives 81920Spls and 7,074,000 loses its commas. Between
    // the two calls below only the extension depends on the convert flag.
    const FileListRow third = row("   3 B1   1234  7,074,000");
    ASSERT_EQ(third.frequencyText(), QLatin1String("7,074,000"));
    EXPECT_EQ(buildLocalFileName(QStringLiteral("/data/Rec"), 2, third, true),
              QLatin1String("/data/Rec/File3_81920Spls_7074000Hz.WAV"));
    EXPECT_EQ(buildLocalFileName(QStringLiteral("/data/Rec"), 2, third, false),
              QLatin1String("/data/Rec/File3_81920Spls_7074000Hz.HEX"));
}

TEST(LocalFileName, RatePartAndExtensionByKindCode)
{
    // Kind codes without a sample rate, here T, S and X9, drop the Spls part altogether instead of
    // writing 0Spls. The unconverted cases end in .HEX whatever their kind.
    const struct {
        const char* text;
        bool convert;
        const char* name;
    } cases[] = {
        {"   1 A       1      100,000", true, "File1_40960Spls_100000Hz.WAV"},
        {"   1 B1      1      100,000", true, "File1_81920Spls_100000Hz.WAV"},
        {"   1 B2      1      100,000", true, "File1_163840Spls_100000Hz.WAV"},
        {"   1 B3      1      100,000", true, "File1_327680Spls_100000Hz.WAV"},
        {"   1 B3      1      100,000", false, "File1_327680Spls_100000Hz.HEX"},
        {"   1 T       1            0", true, "File1_0Hz.TXT"},
        {"   1 T       1            0", false, "File1_0Hz.HEX"},
        {"   1 S       1            0", true, "File1_0Hz.WAV"},   // a picture makes no file
        {"   1 S       1            0", false, "File1_0Hz.HEX"},
        {"   1 X9      1          1,5", true, "File1_15Hz.WAV"},
        {"10000 B1      1      100,000", true, "File1_81920Spls_100000Hz.WAV"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(buildLocalFileName(QStringLiteral("/rec"), 0, row(c.text), c.convert),
                  QLatin1String("/rec/") + QLatin1String(c.name));
    }
}

TEST(LocalFileName, RowIndexIsFromZeroOnTheWireFromOneInTheName)
{
    const FileListRow first = row("   7 A       1       50,000");
    EXPECT_EQ(RecorderProtocol::downloadCommand(0), QByteArray("\x0D\x02\x00", 3));
    EXPECT_EQ(localFileBaseName(0, first, QStringLiteral(".WAV")),
              QLatin1String("File1_40960Spls_50000Hz.WAV"));   // not the row's own number 7
    EXPECT_EQ(RecorderProtocol::downloadCommand(41), QByteArray("\x0D\x02\x29", 3));
    EXPECT_EQ(localFileBaseName(41, first, QStringLiteral(".WAV")).left(7), QLatin1String("File42_"));
    EXPECT_EQ(RecorderProtocol::downloadCommand(255), QByteArray("\x0D\x02\xFF", 3));
    // One byte cannot name row 256: no command rather than the file of row 0.
    EXPECT_TRUE(RecorderProtocol::downloadCommand(256).isEmpty());
    EXPECT_TRUE(RecorderProtocol::downloadCommand(-1).isEmpty());
}

TEST(LocalFileName, ForbiddenCharactersAndCommasAreRemoved)
{
    // Literals are split after a hex escape where the next character is a hex digit, which the
    // compiler would otherwise read as part of the escape.
    const struct {
        const char* frequency;
        const char* kept;
    } cases[] = {
        {"7,074,000", "7074000"},
        {"1\\2/3:4*5?6\"7<8>9|0", "1234567890"},
        {"12\t3\x01" "4\x7F" "5\x85" "6", "123456"},
        {"4 5.6 kHz", "4 5.6 kHz"},   // blanks inside and dots stay
        {"\xE4" "1", "\xE4" "1"},
        {",,,", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.frequency);
        // The prefix is 15 characters long, so the frequency starts at character 16, the first one
        // the row reads as frequency text. Even ",,," therefore makes a readable row, whose name
        // part then comes out empty.
        const FileListRow r(QStringLiteral("   1 A       1 ") + QString::fromLatin1(c.frequency));
        ASSERT_TRUE(r.readable());
        EXPECT_EQ(fileNameFrequency(r), QString::fromLatin1(c.kept));
    }
}

TEST(LocalFileName, DeviceTextNeverLeavesTheFolder)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // Dots stay and slashes go, so "../../../../etc/passwd" becomes "........etcpasswd" within a
    // single file name. The File1_ prefix keeps a bare ".." from standing as a path component of
    // its own.
    const char* frequencies[] = {
        "../../../../etc/passwd", "..", "/..", "\\..\\..\\x", "C:\\Windows", "/tmp/x", "..\\",
        "a/../../b", "~/x", ".",
    };
    for (const char* f : frequencies) {
        SCOPED_TRACE(f);
        // The two leads cover both row layouts, with the kind code at character 6 and at character
        // 7, and names with and without a rate part.
        for (const char* lead : {"   1 A       1 ", "10000 T       1 "}) {
            const FileListRow r(QString::fromLatin1(lead) + QString::fromLatin1(f));
            for (bool convert : {true, false}) {
                const QString path = buildLocalFileName(dir.path(), 0, r, convert);
                const QFileInfo info(path);
                EXPECT_EQ(info.absolutePath(), QDir(dir.path()).absolutePath());
                EXPECT_FALSE(info.fileName().contains(QLatin1Char('/')));
                EXPECT_FALSE(info.fileName().contains(QLatin1Char('\\')));
                EXPECT_TRUE(info.fileName().startsWith(QLatin1String("File1_")));
            }
        }
    }
}

} // namespace
