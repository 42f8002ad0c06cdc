/*
 * Starts the command line program with --json and compares its stdout, read as one JSON object,
 * with the simulator's own state, the slot image or the files left on disk. Device commands reach
 * the simulator through its loopback port, while slots show and convert work from files alone.
 * Simulators and temporary folders belong to a single test, so no state passes from one test to
 * the next. Inside the download test the order matters: the frame count of the first WAV is the
 * measure for the later files, and the stored HEX file is the input of both conversions.
 */
#include "sim/DeviceSimulator.h"
#include "sim/SimRecorder.h"
#include "slots/DemoSlots.h"
#include "slots/SlotImage.h"
#include "slots/SlotRecord.h"
#include "support/CliRunner.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

namespace {

// Puts the port ahead of the command name, so on(5000, {"list"}) gives --port 5000 list. Callers
// pass the command with its own options.
QStringList on(quint16 port, const QStringList& args)
{
    return QStringList{QStringLiteral("--port"), QString::number(port)} + args;
}

// Stdout must be one JSON object and nothing else.
QJsonObject documentOf(const CliRun& run)
{
    // fromJson also reports an error when text follows the document, so a progress line or a
    // second object on stdout fails here. The checks do not stop the test: after a failure the
    // caller gets an empty object, whose lookups give default values.
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(run.out.toUtf8(), &error);
    EXPECT_EQ(error.error, QJsonParseError::NoError) << error.errorString().toStdString() << "\n" << run.out.toStdString();
    EXPECT_TRUE(document.isObject());
    return document.object();
}

TEST(JsonCli, InfoGivesTheProgramAndTheIdentityInItsParts)
{
    DeviceSimulator sim;
    // The three numbers come back as upper-case hexadecimal text with leading zeros kept: 0x03 as
    // "03", 0x000B as "000B", 0x109 as "109". A decimal rendering would give "11" and "265" for
    // the last two.
    sim.setIdentity(0x03, 0x000B, 0x109);
    ASSERT_TRUE(sim.start());
    const CliRun run = runCli(on(sim.port(), {QStringLiteral("info"), QStringLiteral("--json")}), "0.5");
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    const QJsonObject info = documentOf(run);
    EXPECT_EQ(info.value(QStringLiteral("program")).toString(), QStringLiteral("QVN Software"));
    EXPECT_EQ(info.value(QStringLiteral("identity")).toString(), QStringLiteral("LAN V03; QVN000B V109"));
    EXPECT_EQ(info.value(QStringLiteral("lanDriverVersion")).toString(), QStringLiteral("03"));
    EXPECT_EQ(info.value(QStringLiteral("deviceNumber")).toString(), QStringLiteral("000B"));
    EXPECT_EQ(info.value(QStringLiteral("softwareVersion")).toString(), QStringLiteral("109"));

    // Without a device: the message on stderr, nothing on stdout.
    const quint16 closed = closedLoopbackPort();
    // With no listener on the port the command ends with 1, and stdout has to be empty, so a
    // script never receives half a document.
    const CliRun none = runCli(on(closed, {QStringLiteral("info"), QStringLiteral("--json")}));
    EXPECT_EQ(none.exitCode, 1);
    EXPECT_TRUE(none.out.isEmpty()) << none.out.toStdString();
    EXPECT_TRUE(none.err.contains(QStringLiteral("Access Point QVN3x not found!"))) << none.err.toStdString();
}

TEST(JsonCli, ListGivesEachRowsTextBesideWhatIsReadFromIt)
{
    DeviceSimulator sim;
    // A kind code no table knows, with a Windows-1252 letter and a control byte: the text keeps
    // both as the device sent them.
    SimRecorder::File odd;
    // The length is given explicitly, so that exactly these two bytes form the code and the
    // literal's terminating null stays out.
    odd.kindCode = QByteArray("\xC4\x01", 2);
    odd.frequencyHz = 1234567;
    odd.record = DeviceRecords::textRecord("odd");
    // Added before the list is read, and last in it: the table below and the check on rows.at(7)
    // count on this file being the eighth row.
    sim.feature<SimRecorder>().addFile(odd);
    ASSERT_TRUE(sim.start());
    const CliRun run = runCli(on(sim.port(), {QStringLiteral("list"), QStringLiteral("--json")}), "0.5");
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    const QJsonObject list = documentOf(run);
    EXPECT_TRUE(list.value(QStringLiteral("complete")).toBool());
    const QJsonArray rows = list.value(QStringLiteral("rows")).toArray();
    ASSERT_EQ(rows.size(), sim.feature<SimRecorder>().snapshot().fileCount);

    // What a row must hold beyond its own text. A null rate demands that the key is there with the
    // value null, since a missing key reads as undefined and does not equal null. A frequency of
    // -1 means that no fixed number is expected; the row's text is still compared.
    struct Expected {
        const char* kind;
        QJsonValue rate;
        qint64 frequency;
    };
    const Expected expected[] = {
        {"recording", 40960, 7074000},  {"recording", 81920, 14074000}, {"recording", 163840, 10136000},
        {"recording", 327680, 3573000}, {"text", QJsonValue(), -1},     {"picture", QJsonValue(), -1},
        {"other", QJsonValue(), -1},    {"other", QJsonValue(), 1234567},
    };
    // Keeps expected[i] inside the table: if the simulator's set of files changes, the test stops
    // here and the table has to follow.
    ASSERT_EQ(rows.size(), qsizetype(std::size(expected)));
    for (qsizetype i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(i + 1);
        const QJsonObject row = rows.at(i).toObject();
        // The simulator counts rows from 0 and the JSON from 1, so index 0 is number 1.
        const QByteArray sent = sim.feature<SimRecorder>().listRow(int(i));
        // Windows-1252 and Latin-1 agree on every byte these rows hold.
        const QString text = QString::fromLatin1(sent);
        EXPECT_EQ(row.value(QStringLiteral("number")).toInt(), i + 1);
        EXPECT_EQ(row.value(QStringLiteral("text")).toString(), text);
        EXPECT_EQ(row.value(QStringLiteral("kind")).toString(), QLatin1String(expected[i].kind));
        EXPECT_EQ(row.value(QStringLiteral("rate")), expected[i].rate);
        // The fields after the kind code, as the row shows them: size, then the frequency.
        const QStringList fields = QString::fromLatin1(sent.mid(7)).split(QLatin1Char(' '), Qt::SkipEmptyParts);
        // Behind the first seven bytes of the row there must be exactly two fields, or at(0) and
        // at(1) below would not be the size and the frequency.
        ASSERT_EQ(fields.size(), 2) << sent.toStdString();
        // The default of -1 makes a missing or non-numeric value differ from a size of 0.
        EXPECT_EQ(row.value(QStringLiteral("size")).toInteger(-1), fields.at(0).toLongLong());
        // The row's text may group the digits with commas where the JSON has a plain number:
        // "1,234,567" becomes 1234567. The field is copied first because remove changes the string
        // in place.
        EXPECT_EQ(row.value(QStringLiteral("frequency")).toInteger(-1), QString(fields.at(1)).remove(QLatin1Char(',')).toLongLong());
        if (expected[i].frequency >= 0) {
            EXPECT_EQ(row.value(QStringLiteral("frequency")).toInteger(-1), expected[i].frequency);
        }
    }
    // Byte 0xC4 arrives as the letter Ä and the control byte as the character U+0001, neither
    // replaced nor dropped.
    EXPECT_EQ(rows.at(7).toObject().value(QStringLiteral("kindCode")).toString(), QStringLiteral("Ä\x01"));
    // JSON escapes the control byte; the line stays one line.
    EXPECT_TRUE(run.out.contains(QStringLiteral("\\u0001"))) << run.out.toStdString();
}

// The expected values are read through SlotRecord from the same bytes that were written to the
// file, so the JSON is measured against the file and not against a second table. Cutting the image
// after 62 records leaves slot 63 to show how a slot without data looks.
TEST(JsonCli, SlotsShowGivesEverySlotsFieldsAsStored)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // 62 slots only, the third named with a Windows-1252 letter, a quote and a control byte.
    QByteArray bytes = demoSlotBytes().left(62 * SlotRecord::Size);
    // The literal has ten characters, and its terminating null is the eleventh byte. Nulls fill
    // the rest of the field, so nothing of the demo name remains behind the new one.
    const QByteArray name = QByteArray("\xC4rger \"1\"\x02", 11) + QByteArray(SlotRecord::SlotNameLength - 11, '\0');
    // The replacement is as long as the field, which leaves all later records at their offsets.
    // recordOffset counts slots from 1, so the slot appears at index 2 of the JSON array.
    bytes.replace(SlotImage::recordOffset(3) + SlotRecord::SlotNameOffset, name.size(), name);
    const QString file = writeFile(dir.filePath(QStringLiteral("slots.Mem")), bytes);

    const CliRun run = runCli({QStringLiteral("slots"), QStringLiteral("show"), file, QStringLiteral("--json")});
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    const QJsonObject document = documentOf(run);
    EXPECT_EQ(document.value(QStringLiteral("file")).toString(), file);
    const QJsonArray records = document.value(QStringLiteral("slots")).toArray();
    // The array has an entry for each slot of a full image even though the file is shorter;
    // records.at(62) below depends on it.
    ASSERT_EQ(records.size(), SlotImage::SlotCount);
    for (int n = 1; n <= 62; ++n) {
        SCOPED_TRACE(n);
        const QJsonObject slot = records.at(n - 1).toObject();
        const SlotRecord record(QByteArrayView(bytes).sliced(SlotImage::recordOffset(n), SlotRecord::Size));
        EXPECT_EQ(slot.value(QStringLiteral("slot")).toInt(), n);
        EXPECT_TRUE(slot.value(QStringLiteral("held")).toBool());
        // Without this check a missing frequency would read as 0 and agree with a record that
        // stores 0.
        ASSERT_TRUE(slot.value(QStringLiteral("frequency")).isDouble());
        // The record holds tenths of the unit the JSON uses: a stored 70740005 must come out as
        // 7074000.5. Dividing by 10.0 rather than 10 keeps the last digit.
        EXPECT_DOUBLE_EQ(slot.value(QStringLiteral("frequency")).toDouble(), record.frequency() / 10.0);
        // Here and in the fields below, a missing key reads as -1 and cannot pass for a stored 0.
        EXPECT_EQ(slot.value(QStringLiteral("modeCode")).toInt(-1), record.mode());
        EXPECT_EQ(slot.value(QStringLiteral("unsignedWord")).toInt(-1), record.unsignedWord());
        EXPECT_EQ(slot.value(QStringLiteral("signedWord")).toInt(-1), record.signedWord());
        EXPECT_EQ(slot.value(QStringLiteral("kilohertzFlag")).toInt(-1), record.kilohertzFlag());
        EXPECT_EQ(slot.value(QStringLiteral("ohmFlag")).toInt(-1), record.ohmFlag());
        EXPECT_EQ(slot.value(QStringLiteral("decibelFlag")).toInt(-1), record.decibelFlag());
        EXPECT_EQ(slot.value(QStringLiteral("lowerEdgeChoice")).toInt(-1), record.lowerEdgeChoice());
        EXPECT_EQ(slot.value(QStringLiteral("upperEdgeChoice")).toInt(-1), record.upperEdgeChoice());
        EXPECT_EQ(slot.value(QStringLiteral("tag")).toInt(-1), record.tagNumber());
        // The third slot is compared after the loop with its name written out, which also shows
        // that the null padding is not part of the name.
        if (n != 3) {
            EXPECT_EQ(slot.value(QStringLiteral("name")).toString(), QString::fromLatin1(record.slotName()));
        }
    }
    EXPECT_EQ(records.at(2).toObject().value(QStringLiteral("name")).toString(), QStringLiteral("Ärger \"1\"\x02"));
    const QJsonObject missing = records.at(62).toObject();
    EXPECT_EQ(missing.value(QStringLiteral("slot")).toInt(), 63);
    // The default is true, so a missing "held" fails as well: the key must be there and say false.
    EXPECT_FALSE(missing.value(QStringLiteral("held")).toBool(true));
    EXPECT_FALSE(missing.contains(QStringLiteral("frequency")));
}

// Follows one recording through its forms: downloaded as a 32-bit WAV, downloaded as stored, then
// converted to SigMF and to a 16-bit WAV. The frame count of the first step has to fit the sizes
// of all the later ones.
TEST(JsonCli, DownloadAndConvertSayWhatTheyWrote)
{
    DeviceSimulator sim;
    ASSERT_TRUE(sim.start());
    // Made before the command's shortened reply intervals run.
    SimRecorder::prepareDemoRecordings();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString folder = dir.filePath(QStringLiteral("rec"));

    // The 81920 recording (32 bits) converted, the text, and the same recording as stored.
    const CliRun wav = runCli(on(sim.port(), {QStringLiteral("download"), QStringLiteral("2"), QStringLiteral("--dir"),
                                              folder, QStringLiteral("--json")}), "0.5");
    ASSERT_EQ(wav.exitCode, 0) << wav.err.toStdString();
    const QJsonArray wavFiles = documentOf(wav).value(QStringLiteral("files")).toArray();
    ASSERT_EQ(wavFiles.size(), 1);
    const QJsonObject downloaded = wavFiles.at(0).toObject();
    const QString wavPath = QDir(folder).filePath(QStringLiteral("File2_81920Spls_14074000Hz.WAV"));
    EXPECT_EQ(downloaded.value(QStringLiteral("row")).toInt(), 2);
    EXPECT_EQ(downloaded.value(QStringLiteral("rowText")).toString(), QString::fromLatin1(sim.feature<SimRecorder>().listRow(1)));
    EXPECT_EQ(downloaded.value(QStringLiteral("path")).toString(), wavPath);
    // "files" lists what was written and "path" names one of them. They agree for a WAV; for SigMF
    // further down there are two files, and "path" is the metadata.
    EXPECT_EQ(downloaded.value(QStringLiteral("files")).toArray(), QJsonArray{wavPath});
    EXPECT_EQ(downloaded.value(QStringLiteral("format")).toString(), QStringLiteral("wav"));
    EXPECT_EQ(downloaded.value(QStringLiteral("rate")).toInteger(), 81920);
    EXPECT_EQ(downloaded.value(QStringLiteral("centre")).toInteger(), 14074000);
    EXPECT_EQ(downloaded.value(QStringLiteral("bits")).toInteger(), 32);
    const qint64 frames = downloaded.value(QStringLiteral("frames")).toInteger(-1);
    EXPECT_GT(frames, 0);
    // A header of 44 bytes, then two values of four bytes for each frame: 100 frames make 844
    // bytes.
    EXPECT_EQ(QFileInfo(wavPath).size(), 44 + frames * 2 * 4);
    // isNull is false for a missing key, so the shift must be present and null where no sample was
    // shortened.
    EXPECT_TRUE(downloaded.value(QStringLiteral("wav16Shift")).isNull());

    const CliRun rest = runCli(on(sim.port(), {QStringLiteral("--yes"), QStringLiteral("download"), QStringLiteral("5"),
                                               QStringLiteral("--dir"), folder, QStringLiteral("--json")}), "0.5");
    ASSERT_EQ(rest.exitCode, 0) << rest.err.toStdString();
    const QJsonObject text = documentOf(rest).value(QStringLiteral("files")).toArray().at(0).toObject();
    EXPECT_EQ(text.value(QStringLiteral("format")).toString(), QStringLiteral("txt"));
    EXPECT_TRUE(text.value(QStringLiteral("frames")).isNull());
    EXPECT_TRUE(text.value(QStringLiteral("rate")).isNull());
    EXPECT_TRUE(QFileInfo::exists(text.value(QStringLiteral("path")).toString()));

    // The stored form ends in .HEX, a name apart from that of the WAV already in the folder, so
    // this run replaces nothing and needs no --yes.
    const CliRun raw = runCli(on(sim.port(), {QStringLiteral("download"), QStringLiteral("2"), QStringLiteral("--raw"),
                                              QStringLiteral("--dir"), folder, QStringLiteral("--json")}), "0.5");
    ASSERT_EQ(raw.exitCode, 0) << raw.err.toStdString();
    const QString hex = documentOf(raw).value(QStringLiteral("files")).toArray().at(0).toObject().value(QStringLiteral("path")).toString();
    EXPECT_EQ(QFileInfo(hex).fileName(), QStringLiteral("File2_81920Spls_14074000Hz.HEX"));

    // The stored data converted again: the same frames, rate and centre, as SigMF.
    const QString out = dir.filePath(QStringLiteral("again"));
    // No port is passed: the conversion takes rate and centre without a device. The value of --out
    // is a stem to which both SigMF suffixes are added.
    const CliRun converted = runCli({QStringLiteral("convert"), hex, QStringLiteral("--out"), out,
                                     QStringLiteral("--format"), QStringLiteral("sigmf"), QStringLiteral("--json")});
    ASSERT_EQ(converted.exitCode, 0) << converted.err.toStdString();
    const QJsonObject conversion = documentOf(converted);
    EXPECT_EQ(conversion.value(QStringLiteral("failed")).toArray(), QJsonArray());
    const QJsonArray convertedFiles = conversion.value(QStringLiteral("files")).toArray();
    ASSERT_EQ(convertedFiles.size(), 1);
    const QJsonObject sigmf = convertedFiles.at(0).toObject();
    EXPECT_EQ(sigmf.value(QStringLiteral("input")).toString(), hex);
    EXPECT_EQ(sigmf.value(QStringLiteral("path")).toString(), out + QStringLiteral(".sigmf-meta"));
    // Arrays compare in order, so the data file has to come before the metadata.
    EXPECT_EQ(sigmf.value(QStringLiteral("files")).toArray(),
              (QJsonArray{out + QStringLiteral(".sigmf-data"), out + QStringLiteral(".sigmf-meta")}));
    EXPECT_EQ(sigmf.value(QStringLiteral("format")).toString(), QStringLiteral("sigmf"));
    EXPECT_EQ(sigmf.value(QStringLiteral("frames")).toInteger(), frames);
    EXPECT_EQ(sigmf.value(QStringLiteral("rate")).toInteger(), 81920);
    EXPECT_EQ(sigmf.value(QStringLiteral("centre")).toInteger(), 14074000);
    EXPECT_EQ(sigmf.value(QStringLiteral("bits")).toInteger(), 32);
    EXPECT_GT(sigmf.value(QStringLiteral("blocks")).toInteger(), 0);
    // The SigMF data file holds bare samples: 100 frames make 800 bytes, 44 fewer than the WAV.
    EXPECT_EQ(QFileInfo(out + QStringLiteral(".sigmf-data")).size(), frames * 2 * 4);

    // A batch with an input that is no recording: listed as failed, the other still written.
    const QString wavFolder = dir.filePath(QStringLiteral("wav16"));
    ASSERT_TRUE(QDir().mkpath(wavFolder));
    // The name has the form of a recording's, with a rate and a frequency, so it is the content
    // that makes this input fail.
    const QString junk = writeFile(dir.filePath(QStringLiteral("junk_40960Spls_1Hz.HEX")), QByteArray(4096, 'x'));
    const CliRun batch = runCli({QStringLiteral("convert"), hex, junk, QStringLiteral("--dir"), wavFolder,
                                 QStringLiteral("--format"), QStringLiteral("wav16"), QStringLiteral("--json")});
    // One failed input sets the exit code to 1, yet the document still comes and reports the file
    // that was written.
    EXPECT_EQ(batch.exitCode, 1);
    const QJsonObject batchDocument = documentOf(batch);
    EXPECT_EQ(batchDocument.value(QStringLiteral("failed")).toArray(), QJsonArray{junk});
    const QJsonObject wav16 = batchDocument.value(QStringLiteral("files")).toArray().at(0).toObject();
    EXPECT_EQ(wav16.value(QStringLiteral("format")).toString(), QStringLiteral("wav16"));
    EXPECT_EQ(wav16.value(QStringLiteral("bits")).toInteger(), 16);
    // A shift of 0 is valid, so the default for a missing key has to be below it.
    EXPECT_GE(wav16.value(QStringLiteral("wav16Shift")).toInteger(-1), 0);
    // Two values of two bytes for each frame: 100 frames make 444 bytes with the header.
    EXPECT_EQ(QFileInfo(wav16.value(QStringLiteral("path")).toString()).size(), 44 + frames * 2 * 2);
}

}  // namespace
