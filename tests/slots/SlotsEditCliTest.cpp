/*
 * Runs the slot file commands for copy, swap, import and export in this process and checks what
 * each leaves behind: exit code, both output streams, the bytes of the file and the entries of its
 * folder. Each test builds its input from the demo slots in a temporary folder, calls the command
 * through runWith and compares the file with an expected byte array patched by hand. Refusals
 * matter as much as successes: a command that fails must leave the slot file as it was. Exports
 * are read back with csvRecords, string splitting or Qt's JSON parser.
 */
#include "cli/SlotsEditCommands.h"
#include "slots/DemoSlots.h"
#include "slots/SlotChannels.h"
#include "support/TestSupport.h"

#include "SlotTestPrinters.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>

namespace {

// German writes a decimal comma, so an export that let this locale into its numbers would show up:
// the CSV test expects 7100000.0 with a point.
const QLocale German(QLocale::German, QLocale::Germany);

// What one command call left behind. code starts at -1, a value no case here expects, so a result
// that was not set cannot pass for a success or a refusal.
struct CommandRun {
    int code = -1;
    QString out;
    QString err;
};

// Hands the command two streams that write straight into the strings of the result. The streams
// are declared after run, so they are destroyed before the strings they point to.
CommandRun runWith(const std::function<int(QTextStream&, QTextStream&)>& command)
{
    CommandRun run;
    QTextStream out(&run.out), err(&run.err);
    run.code = command(out, err);
    return run;
}

// Slots count from 1 and a record takes 256 bytes: slot 63 starts at 62 * 256 = 15872. If the file
// ends inside the slot, mid() returns the shorter rest.
QByteArray recordOf(const QByteArray& bytes, int slot)
{
    return bytes.mid((slot - 1) * 256, 256);
}

// The four bytes after the 63 records belong to no slot and must survive both rewrites. The swap
// works on the file the copy left, so expected is carried on from step to step.
TEST(SlotsCopySwap, WholeRecordsMoveInTheFile)
{
    QTemporaryDir dir;
    const QString file = writeFile(dir.filePath(QStringLiteral("demo.Mem")), demoSlotBytes() + "tail");

    const CommandRun copied = runWith([&](QTextStream& out, QTextStream& err) {
        return runSlotsCopy({file, 3, 40, German}, out, err);
    });
    EXPECT_EQ(copied.code, 0) << copied.err.toStdString();
    QByteArray expected = demoSlotBytes() + "tail";
    // Slot 40 starts at 39 * 256 = 9984. The whole record of slot 3 must land there, not just its
    // name or frequency.
    expected.replace(39 * 256, 256, demoSlotRecord(3).bytes());
    EXPECT_EQ(contentOf(file), expected);
    EXPECT_TRUE(copied.out.startsWith(QStringLiteral("40\tEurope 1 "))) << copied.out.toStdString();

    const CommandRun swapped = runWith([&](QTextStream& out, QTextStream& err) {
        return runSlotsSwap({file, 1, 63, German}, out, err);
    });
    EXPECT_EQ(swapped.code, 0) << swapped.err.toStdString();
    // The copy changed slot 40 alone, so slots 1 and 63 still hold their demo records before the
    // swap, and each must now appear at the other's offset.
    expected.replace(0, 256, demoSlotRecord(63).bytes());
    expected.replace(62 * 256, 256, demoSlotRecord(1).bytes());
    EXPECT_EQ(contentOf(file), expected);
    EXPECT_EQ(recordOf(contentOf(file), 63), demoSlotRecord(1).bytes());
    EXPECT_EQ(swapped.out.count(QLatin1Char('\n')), 2);
    // No temporary or backup file may stay beside the slot file.
    EXPECT_EQ(folderEntries(dir.path()), QStringList{QStringLiteral("demo.Mem")});
}

// A slot number outside 1 to 63 ends with code 2; a valid number whose record the file does not
// hold whole ends with code 1. Source and target are tried in both kinds.
TEST(SlotsCopySwap, RefusalsLeaveTheFileByteForByte)
{
    const struct {
        const char* name;
        std::function<int(const QString&, QTextStream&, QTextStream&)> command;
        int code;
    } cases[] = {
        {"copy --from 0", [](const QString& f, QTextStream& o, QTextStream& e) { return runSlotsCopy({f, 0, 5, German}, o, e); }, 2},
        {"copy --to 64", [](const QString& f, QTextStream& o, QTextStream& e) { return runSlotsCopy({f, 1, 64, German}, o, e); }, 2},
        {"swap 64 1", [](const QString& f, QTextStream& o, QTextStream& e) { return runSlotsSwap({f, 64, 1, German}, o, e); }, 2},
        {"swap 1 -3", [](const QString& f, QTextStream& o, QTextStream& e) { return runSlotsSwap({f, 1, -3, German}, o, e); }, 2},
        {"copy from a slot beyond the file", [](const QString& f, QTextStream& o, QTextStream& e) { return runSlotsCopy({f, 30, 1, German}, o, e); }, 1},
        {"swap with a slot beyond the file", [](const QString& f, QTextStream& o, QTextStream& e) { return runSlotsSwap({f, 2, 30, German}, o, e); }, 1},
        // Filled up to the target, the file would hold empty slots that a later write sends.
        {"copy to the slot the file cuts", [](const QString& f, QTextStream& o, QTextStream& e) { return runSlotsCopy({f, 1, 21, German}, o, e); }, 1},
        {"copy to slot 63 beyond the file", [](const QString& f, QTextStream& o, QTextStream& e) { return runSlotsCopy({f, 1, 63, German}, o, e); }, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        // 20 * 256 + 7 = 5127 bytes: slots 1 to 20 are whole, slot 21 has 7 of its 256 bytes and
        // the later ones are absent. Slot 21 is the edge case: it has begun, yet it must be
        // refused like slot 30 or 63.
        const QByteArray original = demoSlotBytes().left(20 * 256 + 7);
        const QString file = writeFile(dir.filePath(QStringLiteral("short.Mem")), original);
        const CommandRun run = runWith([&](QTextStream& out, QTextStream& err) { return c.command(file, out, err); });
        EXPECT_EQ(run.code, c.code);
        EXPECT_FALSE(run.err.isEmpty());
        EXPECT_EQ(run.out, QString());
        EXPECT_EQ(contentOf(file), original);
        EXPECT_EQ(folderEntries(dir.path()), QStringList{QStringLiteral("short.Mem")});
    }
}

// The lines of the import table, each given on its own: a bad one refuses everything and the file
// keeps every byte.
// A file longer than a load takes would be cut after its slots if written back: each command
// that rewrites a slot file in place refuses it and leaves every byte. The file is sparse.
TEST(SlotsRewrite, AFileTooLongToReadWholeIsLeftAsItIs)
{
    QTemporaryDir dir;
    // A valid table, so that the import can fail only over the slot file and not over its other
    // input.
    const QString csv = writeFile(dir.filePath(QStringLiteral("names.csv")), "Slot,Name,Tag\n3,Hallo,5\n");
    const struct {
        const char* name;
        std::function<int(const QString&, QTextStream&, QTextStream&)> command;
    } cases[] = {
        {"copy", [](const QString& f, QTextStream& o, QTextStream& e) { return runSlotsCopy({f, 3, 40, German}, o, e); }},
        {"swap", [](const QString& f, QTextStream& o, QTextStream& e) { return runSlotsSwap({f, 1, 63, German}, o, e); }},
        {"import", [&](const QString& f, QTextStream& o, QTextStream& e) { return runSlotsImport({f, csv}, o, e); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString file = writeFile(dir.filePath(QStringLiteral("long.Mem")), demoSlotBytes() + "tail");
        // 5 GiB, which is also more than a 32-bit size can hold.
        const qint64 size = 5LL << 30;
        {
            // The inner block closes this handle before the command opens the same file.
            QFile grown(file);
            ASSERT_TRUE(grown.resize(size));
        }
        const CommandRun run = runWith([&](QTextStream& out, QTextStream& err) { return c.command(file, out, err); });
        EXPECT_EQ(run.code, 1);
        EXPECT_TRUE(run.err.contains(QStringLiteral("\"%1\" not changed.").arg(file))) << run.err.toStdString();
        EXPECT_EQ(QFileInfo(file).size(), size);
        QFile after(file);
        ASSERT_TRUE(after.open(QIODevice::ReadOnly));
        // 63 * 256 + 4 = 16132 bytes are the part that was written; the rest is the hole made by
        // resize, and reading all of it back would be slow.
        EXPECT_EQ(after.read(16132), demoSlotBytes() + "tail");
    }
}

TEST(SlotsImport, AllLinesOrNoneAndTheFileStaysOnRefusal)
{
    const struct {
        const char* name;
        QByteArray csv;
        const char* problem;   // null: imported
    } cases[] = {
        {"good, with BOM and a comment", "\xEF\xBB\xBFSlot,Name,Tag\n# club\n3,Hallo,5\n", nullptr},
        {"bad slot", "Slot,Name,Tag\n3,Hallo,5\n99,X,1\n", "line 3: slot \"99\" is not 1 to 63"},
        {"bad tag", "Slot,Name,Tag\n3,Hallo,-1\n", "line 2: tag \"-1\" is not 0 to 15"},
        {"name too long", "Slot,Name,Tag\n3,Hallo Hallo Hallo!,5\n", "line 2: The name \"Hallo Hallo Hallo!\" cannot be stored as given: 18 characters long"},
        {"name not storable", "Slot,Name,Tag\n3,\xD0\x9C\xD0\xB8\xD1\x80,5\n", "line 2: The name \"\xD0\x9C\xD0\xB8\xD1\x80\" cannot be stored as given: characters not in Windows-1252"},
        {"slot beyond the file", "Slot,Name,Tag\n3,Hallo,5\n62,X,1\n", "line 3: slot 62 holds no record"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        // 61 whole records, so slot 62 is a valid number without a record, which the last case
        // needs.
        const QByteArray original = demoSlotBytes().left(61 * 256);
        const QString file = writeFile(dir.filePath(QStringLiteral("slots.Mem")), original);
        const QString csv = writeFile(dir.filePath(QStringLiteral("names.csv")), c.csv);
        const CommandRun run = runWith([&](QTextStream& out, QTextStream& err) {
            return runSlotsImport({file, csv}, out, err);
        });
        if (!c.problem) {
            EXPECT_EQ(run.code, 0) << run.err.toStdString();
            QByteArray expected = original;
            // Slot 3 starts at 2 * 256 = 512 and its name at byte 18 of the record, offset 530.
            // The name fills 17 bytes padded with spaces, which is why the 18 characters of the
            // "name too long" case do not fit.
            expected.replace(2 * 256 + 18, 17, "Hallo            ");
            // Byte 1 of the record: 197 is 0xC5, whose low four bits are the tag 5 from the table.
            // Tags of 0 to 15 fit in those four bits.
            expected[2 * 256 + 1] = char(197);
            EXPECT_EQ(contentOf(file), expected);
            EXPECT_EQ(run.out, QStringLiteral("1 slot imported from %1.\n").arg(csv));
        } else {
            EXPECT_EQ(run.code, 1);
            EXPECT_TRUE(run.err.startsWith(csv + QStringLiteral(", ") + QString::fromUtf8(c.problem))) << run.err.toStdString();
            EXPECT_TRUE(run.err.contains(QStringLiteral("Nothing imported")));
            EXPECT_EQ(contentOf(file), original);
        }
        EXPECT_EQ(folderEntries(dir.path()), (QStringList{QStringLiteral("names.csv"), QStringLiteral("slots.Mem")}));
    }
}

// A small RFC 4180 reader for the check, apart from the program's own import.
QList<QStringList> csvRecords(const QString& text)
{
    QList<QStringList> records;
    // Starts with one empty field because fields.last() needs an element to append to.
    QStringList fields{QString()};
    bool quoted = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        // A doubled quote inside quotes is one literal quote; the second is skipped here so that
        // it does not end the quoted part. This test must come before the one for a single quote.
        if (quoted && c == QLatin1Char('"') && i + 1 < text.size() && text.at(i + 1) == QLatin1Char('"'))
            fields.last() += text.at(++i);
        else if (c == QLatin1Char('"'))
            quoted = !quoted;
        else if (!quoted && c == QLatin1Char(','))
            fields.append(QString());
        else if (!quoted && c == QLatin1Char('\r'))
            continue;
        else if (!quoted && c == QLatin1Char('\n')) {
            records.append(fields);
            fields = {QString()};
        } else
            fields.last() += c;
    }
    // A record is added only at its line feed, so a last line without one is dropped and the count
    // in the test comes out short.
    return records;
}

TEST(SlotsExport, EachFormatLeavesOutEmptySlotsAndReadsBack)
{
    QTemporaryDir dir;
    QByteArray bytes = demoSlotBytes();
    // Slot 2 becomes empty by losing both its name and its frequency; 62 of the 63 slots remain to
    // be exported.
    SlotRecord empty = demoSlotRecord(2);
    empty.setSlotName("");
    empty.setFrequency(0);
    bytes.replace(256, 256, empty.bytes());
    const QString file = writeFile(dir.filePath(QStringLiteral("slots.Mem")), bytes);

    const auto exportAs = [&](SlotExportFormat format, const char* name) {
        const QString output = dir.filePath(QLatin1String(name));
        const CommandRun run = runWith([&](QTextStream& out, QTextStream& err) {
            return runSlotsExport({file, format, output, German}, out, err);
        });
        // EXPECT rather than ASSERT, since ASSERT returns without a value and this lambda has to
        // return the bytes.
        EXPECT_EQ(run.code, 0) << run.err.toStdString();
        EXPECT_EQ(run.out, QStringLiteral("62 slots written to %1.\n").arg(output));
        return contentOf(output);
    };

    const QList<QStringList> csv = csvRecords(QString::fromUtf8(exportAs(SlotExportFormat::Csv, "slots.csv")));
    // The header plus 62 slots. ASSERT stops the test here, before the at() calls below could run
    // past a shorter list.
    ASSERT_EQ(csv.size(), 63);
    EXPECT_EQ(csv.at(0).value(0), QStringLiteral("Slot"));
    EXPECT_EQ(csv.at(1).value(0), QStringLiteral("1"));
    EXPECT_EQ(csv.at(2).value(0), QStringLiteral("3"));   // slot 2 is empty
    for (const QStringList& record : csv)
        EXPECT_EQ(record.size(), 12);
    // With slot 2 left out, slot 15 is the 14th exported and follows the header at index 14. The
    // CSV keeps the name's padding to 17 characters.
    EXPECT_EQ(csv.at(14).mid(0, 4), (QStringList{QStringLiteral("15"), QStringLiteral("40m SSB          "),
                                                  QStringLiteral("7100000.0"), QStringLiteral("LSB")}));

    const QStringList gqrx = QString::fromUtf8(exportAs(SlotExportFormat::Gqrx, "bookmarks.csv")).split(QLatin1Char('\n'));
    const QStringList frequencies = gqrx.filter(QStringLiteral("; Tag "));
    ASSERT_EQ(frequencies.size(), 62);
    // The filter keeps slot lines alone, without a header, so slot 15 is at index 13 here.
    EXPECT_EQ(frequencies.at(13).split(QLatin1Char(';')).value(0).trimmed(), QStringLiteral("7100000"));

    const QJsonObject sdrpp = QJsonDocument::fromJson(exportAs(SlotExportFormat::Sdrpp, "sdrpp.json")).object();
    // Bookmarks are keyed by name, here without the padding. Slots sharing a key would collapse
    // into one entry, so a count of 62 also shows that the keys are distinct.
    EXPECT_EQ(sdrpp.value(QStringLiteral("bookmarks")).toObject().size(), 62);
    EXPECT_EQ(sdrpp.value(QStringLiteral("bookmarks")).toObject().value(QStringLiteral("40m SSB")).toObject().value(
                  QStringLiteral("frequency")).toDouble(),
              7100000.0);

    EXPECT_EQ(contentOf(file), bytes);
}

// Slots beyond 63 are not exported; the export says so as `show` does, and exports the 63.
TEST(SlotsExport, AFileLongerThanSixtyThreeSlotsIsSaid)
{
    // One extra record makes 16128 + 256 = 16384 bytes. The export still succeeds with code 0 and
    // the notice goes to the error stream.
    const struct { QByteArray tail; const char* said; } cases[] = {
        {QByteArray(), nullptr},
        {QByteArray(256, 'x'), "is longer than 63 slots (16384 bytes): only the first 16128 bytes are slots."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.tail.size());
        QTemporaryDir dir;
        const QString file = writeFile(dir.filePath(QStringLiteral("slots.Mem")), demoSlotBytes() + c.tail);
        const QString output = dir.filePath(QStringLiteral("out.csv"));
        const CommandRun run = runWith([&](QTextStream& out, QTextStream& err) {
            return runSlotsExport({file, SlotExportFormat::Gqrx, output, German}, out, err);
        });
        EXPECT_EQ(run.code, 0);
        if (c.said)
            EXPECT_EQ(run.err, QStringLiteral("\"%1\" %2\n").arg(file, QLatin1String(c.said)));
        else
            EXPECT_EQ(run.err, QString());
        // The expected text is built from the 63 demo slots without the tail, so the extra 256
        // bytes must not show in the output.
        EXPECT_EQ(contentOf(output), gqrxBookmarks([] { SlotImage i; i.replaceContent(demoSlotBytes()); return i; }()));
    }
}

// The folder must stay empty: the output file may not be created before the input has been read.
TEST(SlotsExport, AFileThatCannotBeReadWritesNothing)
{
    QTemporaryDir dir;
    const QString output = dir.filePath(QStringLiteral("out.json"));
    const CommandRun run = runWith([&](QTextStream& out, QTextStream& err) {
        return runSlotsExport({dir.filePath(QStringLiteral("none.Mem")), SlotExportFormat::Sdrpp, output, German}, out, err);
    });
    EXPECT_EQ(run.code, 1);
    EXPECT_TRUE(run.err.contains(QStringLiteral("none.Mem")));
    EXPECT_TRUE(folderEntries(dir.path()).isEmpty());
}

} // namespace
