/*
 * Runs the offline show and edit commands on slot files in temporary directories, without a device
 * or a link. The helpers show() and edit() call the command function directly and catch its exit
 * code, output and error text, which the tests compare with expected lines, and after an edit with
 * the bytes of the file. Exit code 0 stands for success, 1 for a file that cannot be read or
 * edited as asked, 2 for arguments that are refused. Expected files are made by patching the demo
 * content at known offsets, so a change anywhere else shows up too.
 */
#include "cli/SlotsOfflineCommands.h"
#include "slots/DemoSlots.h"
#include "slots/SlotTexts.h"
#include "support/TestSupport.h"

#include "SlotTestPrinters.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <iterator>

#include <sys/resource.h>

#include <gtest/gtest.h>

namespace {

// Passed explicitly so that the expected separators do not depend on the locale of the machine
// running the tests.
const QLocale German(QLocale::German, QLocale::Germany);

struct CommandRun {
    int code;
    QString out;
    QString err;
};

CommandRun show(const QString& file, bool csv, const QLocale& locale = German)
{
    CommandRun run{};
    QTextStream out(&run.out), err(&run.err);
    run.code = runSlotsShow({file, csv, locale}, out, err);
    return run;
}

// nullopt means the option was not given and its field stays as it is; an empty string means it
// was given empty, which the command refuses.
CommandRun edit(const QString& file, int slot, std::optional<QString> name, std::optional<QString> tag,
                bool truncate = false)
{
    CommandRun run{};
    QTextStream out(&run.out), err(&run.err);
    run.code = runSlotsEdit({file, slot, std::move(name), std::move(tag), German, truncate}, out, err);
    return run;
}

QByteArray readAll(const QString& path)
{
    QFile file(path);
    // A file that cannot be opened gives empty bytes, which then differ from any expected content
    // and fail the comparison.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Built with showSlotRecord(), then the slot number is put into the first field by hand. No
// escaping is done here, so it fits the demo names but not names with control characters.
QString expectedLine(int slot)
{
    SlotRowTexts row;
    showSlotRecord(demoSlotRecord(slot), row, German);
    row[0] = QString::number(slot);
    return QStringList(row.begin(), row.end()).join(QLatin1Char('\t'));
}

TEST(SlotsShow, OneTabSeparatedLinePerSlot)
{
    QTemporaryDir dir;
    const QString file = writeFile(dir.filePath(QStringLiteral("demo.Mem")), demoSlotBytes());
    const CommandRun run = show(file, false);
    EXPECT_EQ(run.code, 0);
    EXPECT_EQ(run.err, QString());
    const QStringList lines = run.out.split(QLatin1Char('\n'));
    // Each of the 63 lines ends with a line break, so the split gives one empty piece more.
    ASSERT_EQ(lines.size(), 64);
    EXPECT_EQ(lines.last(), QString());
    for (int slot = 1; slot <= 63; ++slot)
        EXPECT_EQ(lines.at(slot - 1), expectedLine(slot));
    // Written out in full, because expectedLine() itself relies on showSlotRecord() and would
    // follow a mistake made there.
    EXPECT_TRUE(lines.at(14).startsWith(QStringLiteral("15\t40m SSB          \t07.100.000,0\tLSB\t")))
        << lines.at(14).toStdString();
}

TEST(SlotsShow, CsvHasAHeaderAndQuotesWhereNeeded)
{
    QByteArray bytes = demoSlotBytes();
    // Slot 2 starts at 256 and its name field at offset 18 of the record. The text is padded to
    // exactly 17 bytes so that replace() does not shift the rest of the file.
    bytes.replace(256 + 18, 17, "Say \"hi\", ok     ");
    // Names from slot 3 on, each ended by a zero byte: a quote alone is reason enough to quote.
    const struct {
        QByteArray name;
        const char* field;
    } names[] = {
        {"Say \"hi\"", "\"Say \"\"hi\"\"\""},
        {"a,b", "\"a,b\""},
        {"\"", "\"\"\"\""},
        {"plain", "plain"},
    };
    // Row i goes to slot 3 + i, whose record starts at (2 + i) * 256. The name ends at the zero
    // byte: what the demo name left behind it must not appear, and no padding does either.
    for (int i = 0; i < int(std::size(names)); ++i)
        bytes.replace((2 + i) * 256 + 18, names[i].name.size() + 1, names[i].name + '\0');
    QTemporaryDir dir;
    const QString file = writeFile(dir.filePath(QStringLiteral("demo.Mem")), bytes);
    const CommandRun run = show(file, true);
    EXPECT_EQ(run.code, 0);
    const QStringList lines = run.out.split(QStringLiteral("\r\n"));
    // The header, 63 slots and the empty piece after the last line break.
    ASSERT_EQ(lines.size(), 65);
    EXPECT_EQ(lines.at(0), QStringLiteral("Slot,SlotName,Frequency,Mode,UnsignedWord,SignedWord,KilohertzFlag,"
                                          "OhmFlag,DecibelFlag,LowerEdgeChoice,UpperEdgeChoice,Tag"));
    // Numbers plain, for machines: no padding, no group separators, "." before the decimal.
    EXPECT_TRUE(lines.at(2).startsWith(QStringLiteral("2,\"Say \"\"hi\"\", ok     \",153000.0,DSB,2007,22,75 kHz,")))
        << lines.at(2).toStdString();
    // "1,8M" is quoted because it contains a comma; the name before it keeps its padding and needs
    // no quotes.
    EXPECT_TRUE(lines.at(1).startsWith(QStringLiteral("1,DCF77            ,77500.0,CW,1007,0, 1 kHz,50 Ohm, 0 dB,\"1,8M\",Auto,1")))
        << lines.at(1).toStdString();
    EXPECT_FALSE(run.out.contains(QLatin1Char('\t')));
    for (int i = 0; i < int(std::size(names)); ++i) {
        const QString start = QStringLiteral("%1,%2,").arg(3 + i).arg(QLatin1String(names[i].field));
        EXPECT_TRUE(lines.at(3 + i).startsWith(start)) << start.toStdString() << "\n" << lines.at(3 + i).toStdString();
    }
}

// Peak memory of this process so far, in KiB.
long peakMemoryKiB()
{
    struct rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    // A high-water mark that never falls, in KiB on Linux. The difference of two readings
    // therefore shows how far the peak grew between them, not how much memory is in use.
    return usage.ru_maxrss;
}

// However long the file, it is read only as far as a slot image goes, and says so. The long file
// is sparse: nothing of its gigabytes is written.
TEST(SlotsShow, AFileLongerThanSixtyThreeSlotsIsReadOnlyAsFarAsItsSlots)
{
    // 20 bytes, which gives the 16148 in the first expected message.
    const QByteArray tail("bytes beyond slot 63");
    const struct {
        const char* name;
        qint64 size;
        const char* said;
        bool editable;   // its every byte was read, so an edit writes back the same file
    } cases[] = {
        {"ShortTail", 16128 + tail.size(), "is longer than 63 slots (16148 bytes): only the first 16128 bytes are slots.",
         true},
        {"SeveralGiB", 5LL << 30,
         "is longer than 63 slots (5368709120 bytes): only the first 16128 bytes are read.", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        const QString file = writeFile(dir.filePath(QStringLiteral("long.Mem")), demoSlotBytes() + tail);
        {
            QFile grown(file);
            // Changes nothing for the short tail, which already has this size. For the large file
            // it moves the end to 5 * 2^30 = 5368709120 bytes, and the added range reads as zeros.
            ASSERT_TRUE(grown.resize(c.size));
        }
        // Taken after the file has been made, so that building its content does not count.
        const long peakBefore = peakMemoryKiB();

        const CommandRun shown = show(file, false);
        EXPECT_EQ(shown.code, 0);
        const QStringList lines = shown.out.split(QLatin1Char('\n'));
        ASSERT_EQ(lines.size(), 64);
        EXPECT_EQ(lines.at(62), expectedLine(63));
        // The wording differs on purpose of the check: "are slots" when the tail was read as well,
        // "are read" when reading stopped early.
        EXPECT_TRUE(shown.err.contains(QStringLiteral("\"%1\" %2").arg(file, QLatin1String(c.said))))
            << shown.err.toStdString();

        const CommandRun edited = edit(file, 2, QStringLiteral("Neu"), std::nullopt);
        // Writing back a file of which just a part was read would lose the remainder, so the edit
        // of the large file has to fail instead.
        EXPECT_EQ(edited.code, c.editable ? 0 : 1) << edited.err.toStdString();
        EXPECT_EQ(QFileInfo(file).size(), c.size);
        QFile after(file);
        ASSERT_TRUE(after.open(QIODevice::ReadOnly));
        // Reads no further than the tail; the whole file would be gigabytes.
        const QByteArray head = after.read(16128 + tail.size());
        EXPECT_EQ(head.mid(256 + 18, 17), c.editable ? QByteArray("Neu              ") : demoSlotBytes().mid(256 + 18, 17));
        EXPECT_EQ(head.mid(16128), tail);
        if (!c.editable) {
            EXPECT_TRUE(edited.err.contains(QStringLiteral("\"%1\" not changed.").arg(file))) << edited.err.toStdString();
        }
        // Hidden files are listed too, so a temporary file left behind by either outcome of the
        // edit would be found.
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("long.Mem")});

        // A slot image and its kept tail, not the file: well under the size of this process.
        EXPECT_LT(peakMemoryKiB() - peakBefore, 64 * 1024);
    }
}

// Name bytes are the device's own and may hold a TAB or a line break: each slot stays one line
// of twelve fields, and edit prints the line of the slot it edited.
TEST(SlotsShow, TabsLineBreaksAndBackslashesInANameAreEscaped)
{
    QByteArray bytes = demoSlotBytes();
    QByteArray name("A\tB\nC\\D\rE");
    // The nine characters are filled up with eight spaces to the 17 bytes of the field.
    name.append(17 - name.size(), ' ');
    bytes.replace(18, 17, name);
    QTemporaryDir dir;
    const QString file = writeFile(dir.filePath(QStringLiteral("odd.Mem")), bytes);
    const CommandRun run = show(file, false);
    EXPECT_EQ(run.code, 0);
    const QStringList lines = run.out.split(QLatin1Char('\n'));
    ASSERT_EQ(lines.size(), 64);
    // Escapes make the field wider than 17 characters, but the eight spaces of padding stay.
    EXPECT_TRUE(lines.at(0).startsWith(QStringLiteral("1\tA\\tB\\nC\\\\D\\rE        \t00.077.500,0\t")))
        << lines.at(0).toStdString();
    // Twelve fields have eleven TABs between them; a raw TAB in the name would make it twelve.
    for (int slot = 1; slot <= 63; ++slot)
        EXPECT_EQ(lines.at(slot - 1).count(QLatin1Char('\t')), 11) << slot;
    EXPECT_EQ(lines.at(1), expectedLine(2));

    // Edits slot 2 while slot 1 still has the odd name, so the printed line has to come from the
    // edited slot.
    const CommandRun edited = edit(file, 2, std::nullopt, QStringLiteral("5"));
    EXPECT_EQ(edited.code, 0) << edited.err.toStdString();
    ASSERT_TRUE(edited.out.startsWith(QStringLiteral("2\t"))) << edited.out.toStdString();
    EXPECT_EQ(edited.out.count(QLatin1Char('\n')), 1);
}

TEST(SlotsShow, AShortFileShowsOnlyTheRowsItHolds)
{
    QTemporaryDir dir;
    // 778 bytes: three full slots and 10 bytes of slot 4. A partly filled slot counts as not held.
    const QString file = writeFile(dir.filePath(QStringLiteral("short.Mem")), demoSlotBytes().left(3 * 256 + 10));
    const CommandRun run = show(file, false);
    EXPECT_EQ(run.code, 0);
    const QStringList lines = run.out.split(QLatin1Char('\n'));
    ASSERT_EQ(lines.size(), 64);
    // Slots 4 to 63 still get their line, with the number and eleven TABs, so line n belongs to
    // slot n in a short file as well.
    for (int slot = 1; slot <= 63; ++slot)
        EXPECT_EQ(lines.at(slot - 1), slot <= 3 ? expectedLine(slot) : QString::number(slot) + QString(11, QLatin1Char('\t')));
    EXPECT_TRUE(run.err.contains(QStringLiteral("slot 4-63"))) << run.err.toStdString();
}

TEST(SlotsShow, AFileThatCannotBeReadFails)
{
    QTemporaryDir dir;
    const CommandRun run = show(dir.filePath(QStringLiteral("none.Mem")), false);
    // An unreadable file gives no partial table: the output stays empty and the error names the
    // file.
    EXPECT_EQ(run.code, 1);
    EXPECT_EQ(run.out, QString());
    EXPECT_TRUE(run.err.contains(QStringLiteral("none.Mem")));
}

TEST(SlotsEdit, NameAndTagByTheTablesRules)
{
    // nameOffset is (slot - 1) * 256 + 18: 530 for slot 3 and 15890 for slot 63. The digits 7, 1
    // and 0 are stored as 199, 193 and 192. "12" keeps its 1 and "A" ends as 193, both with a
    // note. A tagByte of -1 goes with a case that sets no tag.
    const struct {
        int slot;
        std::optional<QString> name, tag;
        qsizetype nameOffset;
        QByteArray storedName;
        int tagByte;
        bool tagNote;
    } cases[] = {
        {3, QStringLiteral("Hallo"), std::nullopt, 530, "Hallo            ", -1, false},
        {1, std::nullopt, QStringLiteral("7"), 0, {}, 199, false},
        {1, std::nullopt, QStringLiteral("A"), 0, {}, 193, true},
        {1, std::nullopt, QStringLiteral("12"), 0, {}, 193, true},
        {63, QStringLiteral("ABCDEFGHIJKLMNOPQRST"), QStringLiteral("0"), 15890, "ABCDEFGHIJKLMNOPQ", 192, false},
    };
    for (const auto& c : cases) {
        QTemporaryDir dir;
        // Four bytes behind slot 63, which an edit has to carry over unchanged.
        const QByteArray original = demoSlotBytes() + QByteArray("tail");
        const QString file = writeFile(dir.filePath(QStringLiteral("edit.Mem")), original);
        // A name longer than the field is cut only when asked to (--truncate).
        const CommandRun run = edit(file, c.slot, c.name, c.tag, /*truncate=*/true);
        EXPECT_EQ(run.code, 0) << run.err.toStdString();
        // Just the named fields are patched into the original, so the comparison also covers every
        // byte the edit should leave alone.
        QByteArray expected = original;
        if (c.name)
            expected.replace(c.nameOffset, 17, c.storedName);
        // The tag is at offset 1 of its record.
        if (c.tag)
            expected[(c.slot - 1) * 256 + 1] = char(c.tagByte);
        EXPECT_EQ(readAll(file), expected);
        EXPECT_EQ(run.err.contains(QStringLiteral("only the first character counts")), c.tagNote) << run.err.toStdString();
        EXPECT_TRUE(run.out.startsWith(QString::number(c.slot) + QLatin1Char('\t')));
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("edit.Mem")});
    }
}

TEST(SlotsEdit, RefusedArgumentsLeaveTheFileUnchanged)
{
    // Slots outside 1 to 63, nothing to change, and empty values. In the last row the name is good
    // but the empty tag refuses the whole edit, so the name is not stored either.
    const struct { int slot; std::optional<QString> name, tag; int code; } cases[] = {
        {0, QStringLiteral("X"), std::nullopt, 2},
        {64, QStringLiteral("X"), std::nullopt, 2},
        {-1, std::nullopt, QStringLiteral("1"), 2},
        {5, std::nullopt, std::nullopt, 2},
        {5, QString(), std::nullopt, 2},
        {5, std::nullopt, QString(), 2},
        {5, QStringLiteral("X"), QString(), 2},
    };
    for (const auto& c : cases) {
        QTemporaryDir dir;
        const QString file = writeFile(dir.filePath(QStringLiteral("edit.Mem")), demoSlotBytes());
        const CommandRun run = edit(file, c.slot, c.name, c.tag);
        EXPECT_EQ(run.code, c.code) << c.slot;
        EXPECT_FALSE(run.err.isEmpty());
        EXPECT_EQ(run.out, QString());
        EXPECT_EQ(readAll(file), demoSlotBytes());
    }
    QTemporaryDir dir;
    const QString none = dir.filePath(QStringLiteral("none.Mem"));
    // A missing file is a file error, 1, not an argument error, and the edit must not create it.
    EXPECT_EQ(edit(none, 5, QStringLiteral("X"), std::nullopt).code, 1);
    EXPECT_FALSE(QFile::exists(none));
}

// An edit of a slot the file lacks would fill the file up with empty slots that a later write
// sends to the device: refused, the file keeps every byte.
TEST(SlotsEdit, ASlotAShortFileLacksIsRefused)
{
    // 300 bytes hold slot 1 and 44 bytes of slot 2. 1000 bytes end 232 bytes into slot 4, so that
    // slot is lacking too. 4 * 256 ends exactly where slot 5 would begin.
    const struct { qsizetype size; int slot; std::optional<QString> name, tag; } cases[] = {
        {300, 3, QStringLiteral("Neu"), std::nullopt},
        {1000, 40, QStringLiteral("Neu"), QStringLiteral("4")},
        {1000, 4, std::nullopt, QStringLiteral("4")},
        {4 * 256, 5, QStringLiteral("Neu"), std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.slot);
        QTemporaryDir dir;
        const QByteArray original = demoSlotBytes().left(c.size);
        const QString file = writeFile(dir.filePath(QStringLiteral("short.Mem")), original);
        const CommandRun run = edit(file, c.slot, c.name, c.tag);
        // The arguments themselves are valid, so the code is 1 and not 2.
        EXPECT_EQ(run.code, 1);
        EXPECT_EQ(run.out, QString());
        EXPECT_EQ(run.err, QStringLiteral("%1: slot %2 holds no record; the file is unchanged.\n").arg(file).arg(c.slot));
        EXPECT_EQ(readAll(file), original);
    }
}

// Every control character of a name reaches the terminal as a visible escape; the CSV keeps the
// bytes exactly, quoted where RFC 4180 asks for it.
TEST(SlotsShow, EveryControlCharacterOfANameIsEscaped)
{
    // The expected texts stop before the padding. That is why the CSV form of the name with a line
    // break has an opening quote but no closing one: the spaces come in between.
    const struct {
        QByteArray name;        // the stored bytes
        const char* shown;      // the name's field in the TAB-separated line
        const char* csv;        // the name's field in the CSV, as UTF-8
    } cases[] = {
        {"A\x1b[2JB", "A\\x1b[2JB", "A\x1b[2JB"},
        {"\x01\x7f\x1f", "\\x01\\x7f\\x1f", "\x01\x7f\x1f"},
        // Bytes the code page leaves undefined are the control characters of the same number.
        {"x\x81\x9dy", "x\\x81\\x9dy", "x\xc2\x81\xc2\x9dy"},
        {"Tab\there", "Tab\\there", "Tab\there"},
        {"L1\nL2", "L1\\nL2", "\"L1\nL2"},
        {"K\xe4se \x80", "K\u00e4se \u20ac", "K\u00e4se \u20ac"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.shown);
        QByteArray bytes = demoSlotBytes();
        QByteArray name = c.name;
        name.append(17 - name.size(), ' ');
        bytes.replace(18, 17, name);
        QTemporaryDir dir;
        const QString file = writeFile(dir.filePath(QStringLiteral("odd.Mem")), bytes);
        const CommandRun tabs = show(file, false);
        const QStringList lines = tabs.out.split(QLatin1Char('\n'));
        ASSERT_EQ(lines.size(), 64);
        EXPECT_TRUE(lines.at(0).startsWith(QStringLiteral("1\t") + QString::fromUtf8(c.shown) + QLatin1Char(' ')))
            << lines.at(0).toStdString();
        // Other_Control covers the codes below 32, 127 and those from 128 to 159. TAB and line
        // break are let through as the separators of the table itself; the field count in the TAB
        // test above catches those that come from a name.
        for (const QChar ch : tabs.out)
            EXPECT_TRUE(ch == QLatin1Char('\t') || ch == QLatin1Char('\n') || ch.category() != QChar::Other_Control)
                << "control character U+" << std::hex << ch.unicode();
        const CommandRun csv = show(file, true);
        // Found by the line break before it and the comma after the 1, so slots 10 to 19 do not
        // match.
        EXPECT_TRUE(csv.out.contains(QStringLiteral("\r\n1,") + QString::fromUtf8(c.csv))) << csv.out.toStdString();
    }
}

// The table's frequency in the locale's own separators; German stays exactly as it always was,
// and the CSV is the same whatever the locale.
TEST(SlotsShow, FrequenciesInTheLocalesOwnSeparators)
{
    const QLocale English(QLocale::English, QLocale::UnitedStates);
    QTemporaryDir dir;
    const QString file = writeFile(dir.filePath(QStringLiteral("demo.Mem")), demoSlotBytes());
    // The rows hold references, so both locales have to outlive the array.
    const struct { const QLocale& locale; const char* line15; } cases[] = {
        {German, "15\t40m SSB          \t07.100.000,0\tLSB\t"},
        {English, "15\t40m SSB          \t07,100,000.0\tLSB\t"},
    };
    for (const auto& c : cases) {
        const CommandRun run = show(file, false, c.locale);
        EXPECT_TRUE(run.out.split(QLatin1Char('\n')).at(14).startsWith(QString::fromUtf8(c.line15))) << run.out.toStdString();
    }
    EXPECT_EQ(show(file, true, English).out, show(file, true, German).out);
    // Pins the value as well: the comparison above would also hold if both locales gave the same
    // wrong text.
    EXPECT_TRUE(show(file, true, English).out.contains(QStringLiteral("\r\n15,40m SSB          ,7100000.0,LSB,")));
}

// A name the field cannot hold as given is refused, saying which characters or how long, and
// the file stays as it was; --truncate stores what fits.
TEST(SlotsEdit, ANameThatCannotBeStoredAsGivenIsRefused)
{
    // Unsuitable characters are listed once each in order of first appearance, and a name that is
    // also too long gets both complaints in one message. With truncate the name is cut to 17
    // characters and an unsuitable one becomes a question mark. "Käse € 1" fits without it, since
    // ä and € are single bytes, E4 and 80, in Windows-1252.
    const struct {
        const char* name;
        bool truncate;
        int code;
        const char* said;
        QByteArray stored;   // the name's 17 bytes afterwards; empty: the file unchanged
    } cases[] = {
        {"Радио Москва", false, 2, "characters not in Windows-1252: Р а д и о М с к в", {}},
        {"ABCDEFGHIJKLMNOPQR", false, 2, "18 characters long, the field holds 17", {}},
        {"Радио Москва 1234567", false, 2, "; 20 characters long", {}},
        {"ABCDEFGHIJKLMNOPQ", false, 0, "", "ABCDEFGHIJKLMNOPQ"},
        {"Käse € 1", false, 0, "", "K\xe4se \x80 1         "},
        {"ABCDEFGHIJKLMNOPQR", true, 0, "", "ABCDEFGHIJKLMNOPQ"},
        {"Радио", true, 0, "", "?????            "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        const QString file = writeFile(dir.filePath(QStringLiteral("edit.Mem")), demoSlotBytes());
        // fromUtf8 makes the length count characters and not bytes: the five Cyrillic letters of
        // the last row take ten bytes in UTF-8 but five places in the field.
        const CommandRun run = edit(file, 2, QString::fromUtf8(c.name), std::nullopt, c.truncate);
        EXPECT_EQ(run.code, c.code) << run.err.toStdString();
        EXPECT_TRUE(run.err.contains(QString::fromUtf8(c.said))) << run.err.toStdString();
        QByteArray expected = demoSlotBytes();
        if (!c.stored.isEmpty())
            expected.replace(256 + 18, 17, c.stored);
        EXPECT_EQ(readAll(file), expected);
        // A refused name is an argument error, and no line is printed for the slot.
        if (c.code == 2) {
            EXPECT_EQ(run.out, QString());
        }
    }
}

} // namespace
