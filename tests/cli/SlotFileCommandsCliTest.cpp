// copy, swap, import and export through qvnlink-cli, on a slot file that `slots read` made.

#include "sim/DeviceSimulator.h"
#include "slots/DemoSlots.h"
#include "support/CliRunner.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

namespace {

// No port is given, since these commands work on a file alone.
QStringList slotsArgs(const QStringList& more)
{
    return QStringList{QStringLiteral("slots")} + more;
}

// Each step works on the file the step before it left, and expected is changed in parallel, so the
// steps cannot be reordered or dropped one by one. Comparing the whole file every time also shows
// that no other slot was touched.
TEST(SlotFileCommandsCli, WorkOnAFileReadFromTheDevice)
{
    DeviceSimulator sim;
    ASSERT_TRUE(sim.start());
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("read.Mem"));
    const CliRun read = runCli({QStringLiteral("--port"), QString::number(sim.port()), QStringLiteral("slots"),
                                QStringLiteral("read"), QStringLiteral("--out"), file});
    ASSERT_EQ(read.exitCode, 0) << read.err.toStdString();
    QByteArray expected = demoSlotBytes();

    CliRun run = runCli(slotsArgs({QStringLiteral("copy"), file, QStringLiteral("--from"), QStringLiteral("15"),
                               QStringLiteral("--to"), QStringLiteral("63")}));
    EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
    // Slots count from 1 and take 256 bytes each, so slot 63 starts at 62 * 256 = 15872 and is the
    // last record of the 16128 bytes.
    expected.replace(62 * 256, 256, demoSlotRecord(15).bytes());
    EXPECT_EQ(contentOf(file), expected);

    run = runCli(slotsArgs({QStringLiteral("swap"), file, QStringLiteral("1"), QStringLiteral("2")}));
    EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
    // Both records can come from the demo data because the copy before changed slot 63 only.
    expected.replace(0, 256, demoSlotRecord(2).bytes());
    expected.replace(256, 256, demoSlotRecord(1).bytes());
    EXPECT_EQ(contentOf(file), expected);

    const QString csv = writeFile(dir.filePath(QStringLiteral("names.csv")), "Slot,Name,Tag\n63,40m Kopie,9\n");
    run = runCli(slotsArgs({QStringLiteral("import"), file, QStringLiteral("--csv"), csv}));
    EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
    // The name takes 17 bytes from byte 18 of the record, here from 15890 on. The 9 characters are
    // filled up with spaces; a shorter replacement would shift every byte behind it.
    expected.replace(62 * 256 + 18, 17, "40m Kopie        ");
    // The low four bits of 0xC9 are 9, the tag in the CSV line.
    expected[62 * 256 + 1] = char(0xC9);
    EXPECT_EQ(contentOf(file), expected);

    const QString json = dir.filePath(QStringLiteral("sdrpp.json"));
    run = runCli(slotsArgs({QStringLiteral("export"), file, QStringLiteral("--format"), QStringLiteral("sdrpp"),
                        QStringLiteral("--out"), json}));
    EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
    const QJsonObject copy =
        QJsonDocument::fromJson(contentOf(json)).object().value(QStringLiteral("bookmarks")).toObject().value(
            QStringLiteral("40m Kopie")).toObject();
    // The bookmark is looked up by the imported name, so this also shows that the export sees the
    // result of the import. 7100000 Hz lies below the 10 MHz limit that the export help gives for
    // LSB.
    EXPECT_EQ(copy.value(QStringLiteral("frequency")).toDouble(), 7100000.0);
    EXPECT_EQ(copy.value(QStringLiteral("mode")).toInt(), 6);   // LSB
}

TEST(SlotFileCommandsCli, RefusalsLeaveEveryFileAsItWas)
{
    // Exit code 2 goes with mistakes in the command line itself, such as a slot out of range, an
    // unknown format or an output equal to the input. Exit code 1 goes with a run stopped by the
    // content of a file or by the answer No.
    const struct {
        const char* name;
        QStringList args;   // %F: the slot file, %O: a file that exists already, %C: a bad CSV list
        int exitCode;
        const char* err;
    } cases[] = {
        {"swap slot 0", {QStringLiteral("swap"), QStringLiteral("%F"), QStringLiteral("0"), QStringLiteral("5")}, 2,
         "A must be 1 to 63, not 0."},
        {"copy to slot 64",
         {QStringLiteral("copy"), QStringLiteral("%F"), QStringLiteral("--from"), QStringLiteral("1"),
          QStringLiteral("--to"), QStringLiteral("64")},
         2, "--to must be 1 to 63, not 64."},
        {"import with a bad line", {QStringLiteral("import"), QStringLiteral("%F"), QStringLiteral("--csv"), QStringLiteral("%C")},
         1, "line 3: tag \"20\" is not 0 to 15. Nothing imported;"},
        {"export onto its input",
         {QStringLiteral("export"), QStringLiteral("%F"), QStringLiteral("--format"), QStringLiteral("gqrx"),
          QStringLiteral("--out"), QStringLiteral("%F")},
         2, "is the input"},
        {"export onto a file, answered No",
         {QStringLiteral("--no"), QStringLiteral("export"), QStringLiteral("%F"), QStringLiteral("--format"),
          QStringLiteral("csv"), QStringLiteral("--out"), QStringLiteral("%O")},
         1, "Datei schon vorhanden, \xC3\xBC" "berschreiben?"},
        {"export in an unknown format",
         {QStringLiteral("export"), QStringLiteral("%F"), QStringLiteral("--format"), QStringLiteral("mp3"),
          QStringLiteral("--out"), QStringLiteral("new.txt")},
         2, "mp3"},
    };
    // A fresh folder for each case keeps the count of files at the end valid and stops one case
    // from affecting the next.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        const QString file = writeFile(dir.filePath(QStringLiteral("slots.Mem")), demoSlotBytes());
        const QString old = writeFile(dir.filePath(QStringLiteral("old.csv")), "an older export");
        const QString csv = writeFile(dir.filePath(QStringLiteral("names.csv")), "Slot,Name,Tag\n1,A,1\n2,B,20\n");
        QStringList args = c.args;
        // The answer option has to stand before the word slots, so slots goes in at index 1: --no
        // slots export and so on. In the other cases it goes to the front.
        if (args.first() == QLatin1String("--no"))
            args.insert(1, QStringLiteral("slots"));
        else
            args.prepend(QStringLiteral("slots"));
        // The paths are known only once the folder exists, so the table holds marks that are
        // replaced here.
        args.replaceInStrings(QStringLiteral("%F"), file);
        args.replaceInStrings(QStringLiteral("%O"), old);
        args.replaceInStrings(QStringLiteral("%C"), csv);
        const CliRun run = runCli(args);
        EXPECT_EQ(run.exitCode, c.exitCode);
        // The table holds the umlaut as its two UTF-8 bytes, hence fromUtf8. Its literal is split
        // after \xBC because the following "be" would otherwise be read as more hexadecimal
        // digits.
        EXPECT_TRUE(run.err.contains(QString::fromUtf8(c.err))) << run.err.toStdString();
        EXPECT_EQ(contentOf(file), demoSlotBytes());
        EXPECT_EQ(contentOf(old), QByteArray("an older export"));
        // The three are the slot file, the old export and the CSV list. A new.txt or a leftover
        // temporary file would make it four.
        EXPECT_EQ(folderEntries(dir.path()).size(), 3) << folderEntries(dir.path()).join(QLatin1Char(' ')).toStdString();
    }
}

TEST(SlotFileCommandsCli, ExportHelpSaysHowModesMap)
{
    const CliRun help = runCli({QStringLiteral("slots"), QStringLiteral("export"), QStringLiteral("--help")});
    EXPECT_EQ(help.exitCode, 0);
    // simplified() turns line breaks and runs of spaces into single spaces, so the phrases are
    // found however the help text is wrapped.
    for (const char* text : {"gqrx", "sdrpp", "SSB -> LSB below 10 MHz", "CW -> CW-U in gqrx"})
        EXPECT_TRUE(help.out.simplified().contains(QLatin1String(text))) << text << ": " << help.out.toStdString();
}

} // namespace
