/*
 * Runs the list loader, the download, the download batch and the upload against a simulated
 * recorder over loopback. A typical test builds a Rig, gives the simulator its files, loads the
 * list and requests a row by index and text, because the download takes the file name and the
 * expected kind from the row text. run() returns when the operation has ended; the test then
 * compares the result and message boxes, the simulator's snapshot of what it received, and the
 * files left in a temporary folder. Simulator controls such as silence or a wrong answer are set
 * before run().
 */
#include "display/BitmapWriter.h"
#include "display/DisplayCopy.h"
#include "display/ScanProtocol.h"
#include "link/DeviceLink.h"
#include "link/Wire.h"
#include "recorder/DownloadBatch.h"
#include "recorder/DownloadBlocks.h"
#include "recorder/FileDownload.h"
#include "recorder/FileListLoader.h"
#include "recorder/FileListRow.h"
#include "recorder/FileUpload.h"
#include "recording/RecordFlags.h"
#include "recorder/RecorderProtocol.h"
#include "recording/RecordingDecoder.h"
#include "recording/RecordingEncoder.h"
#include "recorder/UploadChunks.h"
#include "sim/DeviceSimulator.h"
#include "sim/SimDisplay.h"
#include "sim/SimRecorder.h"
#include "support/FileFault.h"
#include "support/ScriptedPrompts.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QRegularExpression>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <cmath>
#include <functional>
#include <memory>

namespace {

using Outcome = DeviceOperation::Outcome;

// A file that cannot be opened reads as empty, the same as a file without content. A test that
// expects empty content therefore needs a second check that the file was written, such as one on
// writtenPath().
QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Everything in the folder, hidden files (a temporary file left behind) included.
QStringList entries(const QString& folder)
{
    // The filter names no directories, so a subfolder is not listed. The tests that put a folder
    // in the way of a file rely on this when they expect an empty list or just the written files.
    return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
}

// The announced length counts units of 256 bytes, 16 to a block of 4096, and is set independently
// of the number of blocks, so a caller can announce 100 and supply 7 blocks. With 0 blocks the
// data stays empty for the caller to fill in. The content is made-up bytes, not coded samples: a
// test that converts a recording and expects plain success must replace it with recordedBlocks().
SimRecorder::File fileOf(const char* kindCode, quint8 flags, quint32 announcedLength, int blocks, quint32 seed = 1)
{
    SimRecorder::File file;
    file.kindCode = kindCode;
    file.frequencyHz = 7074000;
    file.record.flags = flags;
    file.record.announcedLength = announcedLength;
    file.record.data = DeviceRecords::demoBytes(qsizetype(blocks) * 4096, seed);
    return file;
}

// The first blocks of a recording as the recorder codes it: every block decodes as recorded data.
QByteArray recordedBlocks(RecordFlags flags, int blocks)
{
    // 3000 pairs are supplied for each block wanted, meant to fill more than that many blocks, and
    // the surplus is cut off. left() would quietly return less if the pairs ran short, so a change
    // to the signal or the layout needs the size checked, as
    // BlocksThatAreNoRecordingAreCountedAndLocated does.
    std::vector<SamplePair> pairs;
    for (int i = 0; i < blocks * 3000; ++i)
        pairs.push_back({qint32(100000 * std::sin(i * 0.01)), qint32(-i % 5000)});
    return RecordingEncoder(flags).encode(pairs).left(qsizetype(blocks) * 4096);
}

// The recorder's operations against the simulated device over loopback.
struct Rig {
    // The steps depend on each other: the simulator has to be started before its port can be put
    // into the link's settings, and the link has to exist before the operations are built on it.
    // Selecting the recorder's routing table is part of the setup, since the replies these
    // operations wait for arrive through link->replies().
    explicit Rig(const Timing& timing = Timing().scaled(0.5))
    {
        EXPECT_TRUE(sim.start());
        link = std::make_unique<DeviceLink>(ConnectionSettings{QStringLiteral("127.0.0.1"), sim.port()}, timing,
                                            prompts);
        link->connectAtStart();
        link->replies().setRoutingTable(RoutingTable::Recorder);
        EXPECT_TRUE(link->linkIndicator());
        loader = std::make_unique<FileListLoader>(*link);
        download = std::make_unique<FileDownload>(*link, copy);
        upload = std::make_unique<FileUpload>(*link);
        EXPECT_TRUE(dir.isValid());
    }

    // Gives access to the recorder part of the simulator, where tests set files and faults and
    // read the snapshot.
    SimRecorder& recorder() { return sim.feature<SimRecorder>(); }

    // Uses EXPECT because the fatal ASSERT macros need a function returning void. After a failed
    // load the caller still gets whatever rows the loader holds, so tests that index into them
    // check the size or the outcome themselves.
    QStringList loadList()
    {
        EXPECT_EQ(loader->run().outcome, Outcome::Done);
        return loader->rows();
    }

    // Takes the row text from the last list loaded, so loadList() or loader->run() has to come
    // first. An index beyond the list sends an empty row text, which the download refuses as an
    // empty file. Prompts are cleared before the run, so what a test reads afterwards belongs to
    // this download alone.
    DeviceOperation::Result get(int index, bool convert, bool swap = false, bool pictureToFile = false)
    {
        const QStringList rows = loader->rows();
        FileDownload::Request request;
        request.rowIndex = index;
        request.rowText = index < rows.size() ? rows.at(index) : QString();
        request.folder = dir.path();
        request.convert = convert;
        request.swap = swap;
        request.pictureToFile = pictureToFile;
        download->setRequest(request);
        prompts.clear();
        // A name met before (the same row with and without conversion) is replaced.
        prompts.answers = {Prompts::Answer::Yes};
        return download->run();
    }

    // The order of the members matters. They are destroyed in reverse, so the folder and the three
    // operations go before the display copy and the link they were given, and the link goes before
    // the prompts and the simulator. Moving copy below download, or prompts below link, would
    // leave a reference to a destroyed object during teardown.
    DeviceSimulator sim;
    ScriptedPrompts prompts;
    std::unique_ptr<DeviceLink> link;
    DisplayCopy copy;
    std::unique_ptr<FileListLoader> loader;
    std::unique_ptr<FileDownload> download;
    std::unique_ptr<FileUpload> upload;
    QTemporaryDir dir;
};

// Builds the expected sample bytes by running the data through the block decoder one 4096-byte
// block at a time. The number of bytes decoded varies from block to block, so just the n bytes
// returned are appended, not the whole buffer. An incomplete block at the end is ignored.
QByteArray decoded(const QByteArray& data, quint8 flags, bool swap)
{
    QByteArray out;
    uchar samples[MaxDecodedBlockBytes];
    for (qsizetype at = 0; at + 4096 <= data.size(); at += 4096) {
        const int n = decodeRecordingBlock(reinterpret_cast<const uchar*>(data.constData() + at), RecordFlags(flags),
                                           swap, samples);
        out.append(reinterpret_cast<const char*>(samples), n);
    }
    return out;
}

TEST(FileListLoader, LoadsEveryRowAsTheDeviceFormatsIt)
{
    Rig rig;
    // The spy is attached before the list is loaded so that it catches both signals of the run:
    // busy going on and going off again.
    QSignalSpy busy(rig.loader.get(), &DeviceOperation::busyChanged);
    const QStringList rows = rig.loadList();
    const int count = rig.recorder().snapshot().fileCount;
    // Fatal on purpose: the loop below indexes rows up to count.
    ASSERT_EQ(rows.size(), count);
    for (int i = 0; i < count; ++i)
        EXPECT_EQ(rows.at(i), QString::fromLatin1(rig.recorder().listRow(i))) << i;
    EXPECT_EQ(rig.prompts.texts(), QStringList{QStringLiteral("List loaded successfully!")});
    EXPECT_EQ(rig.prompts.shown.at(0).icon, Prompts::Icon::Information);
    ASSERT_EQ(busy.count(), 2);
    EXPECT_TRUE(busy.at(0).at(0).toBool());
    EXPECT_FALSE(busy.at(1).at(0).toBool());
    // The request, then one next-row request per row.
    // The device notes the last request just after it has answered it.
    EXPECT_TRUE(waitFor([&] { return rig.sim.commands().count(QByteArray(1, '\0')) >= count; }));
    // The list of commands is copied after the wait, because the last next-row request may be
    // noted slightly later than the loader finishes. For example, 8 rows mean one list request and
    // 8 single zero bytes. A copy taken earlier could hold one zero byte too few.
    const QList<QByteArray> sent = rig.sim.commands();
    EXPECT_EQ(sent.count(QByteArray("\x0D\x01", 2)), 1);
    EXPECT_EQ(sent.count(QByteArray(1, '\0')), count);
    EXPECT_FALSE(rig.loader->replyTimer().isActive());

    // The next list starts from the one empty row again.
    rig.recorder().setFiles({});
    // An empty recorder is no error: the load still reports success, and what remains is a single
    // row with empty text rather than no rows at all.
    rig.prompts.clear();
    EXPECT_EQ(rig.loader->run().text, QStringLiteral("List loaded successfully!"));
    EXPECT_EQ(rig.loader->rows(), QStringList{QString()});
}

TEST(FileListLoader, SilentDeviceEndsWithTheReadError)
{
    // The operation has to run into its reply timeout here, so the fast timing keeps the test
    // short.
    Rig rig(fastTiming());
    rig.sim.setSilent(true);
    const DeviceOperation::Result result = rig.loader->run();
    EXPECT_EQ(result.outcome, Outcome::Failed);
    EXPECT_EQ(result.text, QStringLiteral("Error on reading list!"));
    // The loader must have given up its wait, or a late reply could still be taken for an answer
    // to this request.
    EXPECT_FALSE(rig.loader->awaitingAnswer());
}

TEST(FileListLoader, WithoutTheLinkNothingIsSent)
{
    // Built by hand instead of with a Rig, whose constructor connects. Here no connection is ever
    // made, and the outcome is Refused, which tells an operation that did not start from one that
    // failed on the way.
    ScriptedPrompts prompts;
    DeviceLink link(offline(), fastTiming(), prompts);
    FileListLoader loader(link);
    EXPECT_EQ(loader.run().outcome, Outcome::Refused);
    EXPECT_EQ(prompts.texts(), QStringList{QStringLiteral("No connection available!")});
}

// Every kind of demo file, with and without conversion: the file's name and bytes, and the
// next-group requests after the header and after every 16th block.
TEST(FileDownload, EveryRecordKindWithAndWithoutConversion)
{
    Rig rig;
    const QStringList rows = rig.loadList();
    // The demo files are fetched separately because the record flags are not part of the row text.
    // Matching them to the rows by index works as long as both lists have the same length and
    // order, hence the fatal size check.
    const std::vector<SimRecorder::File> demo = SimRecorder::demoFiles();
    ASSERT_EQ(rows.size(), int(demo.size()));
    for (int i = 0; i < rows.size(); ++i) {
        for (const bool convert : {true, false}) {
            SCOPED_TRACE(rows.at(i).toStdString() + (convert ? " converted" : " raw"));
            const FileListRow row(rows.at(i));
            const QByteArray data = rig.recorder().fileData(i);
            const quint8 flags = demo[size_t(i)].record.flags;
            // Odd rows are fetched with swapped bytes, so both byte orders are covered without
            // doubling the runs. The expected samples further down must use the same condition on
            // i.
            const DeviceOperation::Result result = rig.get(i, convert, /*swap=*/i % 2 == 1);
            ASSERT_EQ(result.outcome, Outcome::Done) << result.text.toStdString();
            EXPECT_EQ(rig.recorder().snapshot().lastDownloadCommand, RecorderProtocol::downloadCommand(i));

            // Groups hold 16 blocks and a request is expected at the start of each group that has
            // blocks left. 37 blocks give requests at 0, 16 and 32; exactly 16 blocks give just
            // the one at 0, because the file is then complete.
            const int blocks = int(data.size() / 4096);
            QList<int> expectedRequests;
            for (int b = 0; b < blocks; b += 16)
                expectedRequests.append(b);
            EXPECT_EQ(rig.recorder().snapshot().groupRequestsAt, expectedRequests);

            // A converted picture goes to the display copy and leaves no file, so the file checks
            // are skipped for it. The same row without conversion runs on through them as plain
            // .HEX data.
            if (convert && row.isPicture()) {
                EXPECT_EQ(result.text, QStringLiteral("File transfered to Display Copy!"));
                EXPECT_TRUE(rig.download->writtenPath().isEmpty());
                const QByteArray screen = rig.sim.feature<SimDisplay>().screen();
                // The first and last pixel of the 800 by 480 screen and two points inside it,
                // which would show a wrong row length or a shifted origin.
                for (const QPoint p : {QPoint(0, 0), QPoint(799, 479), QPoint(123, 45), QPoint(400, 301)}) {
                    const auto pixel = quint8(screen.at(p.y() * 800 + p.x()));
                    // The picture sits 4 pixels in and 5 down within the image, so screen point
                    // (123, 45), byte 36123 of the screen, is image point (127, 50). The mask
                    // drops the alpha byte that QImage::pixel() returns with the colour.
                    EXPECT_EQ(rig.copy.image().pixel(p.x() + 4, p.y() + 5) & 0xFFFFFF, pixelColor(pixel) & 0xFFFFFF);
                }
                continue;
            }
            EXPECT_EQ(result.text, QStringLiteral("File loaded successfully!"));
            // Whether the record can be converted is judged from its header flags, not from the
            // row's kind code. A record of undefined kind is kept as .HEX even when conversion was
            // asked for.
            const bool undefined = downloadKindOf(flags) == DownloadKind::Undefined;
            QString name = QStringLiteral("File%1_").arg(i + 1);
            // Rows without a sample rate have a negative rate code and get no Spls part.
            if (row.rateCode() >= 0)
                name += QString::number(row.sampleRate()) + QStringLiteral("Spls_");
            name += row.frequencyText().remove(QLatin1Char(',')) + QStringLiteral("Hz");
            name += !convert || undefined ? QStringLiteral(".HEX") : row.isText() ? QStringLiteral(".TXT") : QStringLiteral(".WAV");
            EXPECT_EQ(rig.download->writtenPath(), QDir(rig.dir.path()).filePath(name));
            const QByteArray written = readAll(rig.download->writtenPath());
            if (row.isText()) {
                // Converted text ends with the text; the device's fill after it is left out.
                const QByteArray words = reverseWords(data);
                // The .HEX form of a text also has its words turned round, but it keeps the fill.
                // Only the converted form is cut at the end of the text.
                EXPECT_EQ(written, convert ? words.left(textEnd(words)) : words);
                if (convert) {
                    EXPECT_FALSE(written.endsWith(char(TextFillByte))) << "no fill in a converted text";
                }
                EXPECT_TRUE(written.startsWith("QVN recorder demo"));
            } else if (!convert || undefined) {
                EXPECT_EQ(written, data);
            } else {
                const QByteArray samples = decoded(data, flags, i % 2 == 1);
                // The samples follow a 44-byte WAV header. The words checked below are its size
                // fields, at byte 4 the file size less 8 and at byte 40 the size of the samples,
                // and the sample rate at byte 24. Fatal, as the word reads need a complete header.
                ASSERT_EQ(written.size(), 44 + samples.size());
                EXPECT_EQ(written.mid(44), samples);
                EXPECT_EQ(written.left(4), QByteArray("RIFF"));
                EXPECT_EQ(Wire::wordAt(written, 4), quint32(written.size() - 8));
                EXPECT_EQ(Wire::wordAt(written, 40), quint32(samples.size()));
                EXPECT_EQ(Wire::wordAt(written, 24), quint32(RecordFlags(flags).sampleRate()));
            }
        }
    }
    // Nothing but the files themselves: no temporary file stays behind.
    for (const QString& entry : entries(rig.dir.path()))
        EXPECT_FALSE(entry.startsWith(QLatin1Char('.'))) << entry.toStdString();
}

// With pictureToFile set, a converted picture is written as a bitmap as well as shown in the
// display copy. The message is the one for the display copy, so the path and the content are what
// prove the file. The bitmap holds the whole display image, including the margin around the
// screen, and its name has no rate part and a frequency of 0.
TEST(FileDownload, PictureAsBitmapFileForTheCommandLine)
{
    Rig rig;
    const QStringList rows = rig.loadList();
    int picture = -1;
    for (int i = 0; i < rows.size(); ++i)
        if (FileListRow(rows.at(i)).isPicture())
            picture = i;
    ASSERT_GE(picture, 0);
    const DeviceOperation::Result result = rig.get(picture, true, false, /*pictureToFile=*/true);
    EXPECT_EQ(result.text, QStringLiteral("File transfered to Display Copy!"));
    EXPECT_EQ(QFileInfo(rig.download->writtenPath()).fileName(), QStringLiteral("File%1_0Hz.BMP").arg(picture + 1));
    EXPECT_EQ(readAll(rig.download->writtenPath()), bmpBytes(rig.copy.image()));
}

// The counter reaches the length with the first block at which 16 x blocks >= length.
TEST(FileDownload, LengthsAndGroupRequests)
{
    // Length 100 is complete after 7 blocks, since 7 x 16 = 112 is the first multiple to reach it.
    // 256 ends exactly with block 16, so no second group is requested, while 272 needs one block
    // more and therefore a request at 16. 513 goes just one unit past two groups and still takes a
    // third request.
    const struct {
        quint32 length;
        int blocks;
        QList<int> requests;
    } cases[] = {
        {100, 7, {0}},
        {256, 16, {0}},
        {272, 17, {0, 16}},
        {16, 1, {0}},
        {512, 32, {0, 16}},
        {513, 33, {0, 16, 32}},
    };
    Rig rig;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.length);
        rig.recorder().setFiles({fileOf("A ", 0x00, c.length, c.blocks, c.length)});
        rig.loadList();
        // A new spy for each length, so that the rate seen below is from this download and not
        // from the one before.
        QSignalSpy rate(rig.download.get(), &FileDownload::compressionRateChanged);
        ASSERT_EQ(rig.get(0, /*convert=*/false).outcome, Outcome::Done);
        // Once the list has come back, whatever the download sent before it has reached the device.
        rig.loadList();
        // Taken after the second list load, which travels over the same connection behind the
        // download's last request. Read straight after the download, the snapshot could miss a
        // surplus request still on its way, which is just the mistake this test is meant to catch.
        const SimRecorder::Snapshot device = rig.recorder().snapshot();
        EXPECT_EQ(device.groupRequestsAt, c.requests);
        // Every request counts, also one the device had no group left for.
        EXPECT_EQ(device.groupRequests, c.requests.size());
        EXPECT_EQ(device.blocksSent, c.blocks);
        const QByteArray written = readAll(rig.download->writtenPath());
        EXPECT_EQ(written.size(), c.blocks * 4096);
        EXPECT_EQ(written, rig.recorder().fileData(0));
        // A file of one block leaves the label as it was; otherwise raw data compresses 1:1.
        if (c.blocks == 1)
            EXPECT_TRUE(rate.isEmpty());
        else
            EXPECT_EQ(rate.last().at(0).toString(), QStringLiteral("Compression Rate: ") + QLocale().toString(1.0, 'f', 3));
    }
}

// A converted recording shows the rate after every block but the one that completes the file,
// each from the samples decoded up to that block, also where a group's blocks are decoded only
// once the next group has been asked for.
TEST(FileDownload, ARecordingShowsTheRateAfterEachBlockInTurn)
{
    // Flags 0x40 belong to kind code B1. The data has to be properly coded blocks, because the
    // rate depends on how many bytes each of them decodes to.
    const RecordFlags flags(0x40);
    const int blocks = 37;   // two whole groups and part of a third
    SimRecorder::File file = fileOf("B1", flags.value(), blocks * 16, 0);
    file.record.data = recordedBlocks(flags, blocks);
    Rig rig;
    rig.recorder().setFiles({file});
    rig.loadList();
    QSignalSpy rate(rig.download.get(), &FileDownload::compressionRateChanged);
    const DeviceOperation::Result result = rig.get(0, /*convert=*/true);
    ASSERT_EQ(result.outcome, Outcome::Done) << result.text.toStdString();

    QStringList expected;
    quint64 output = 0;
    uchar samples[MaxDecodedBlockBytes];
    // Stops one block short of the end, because the block that completes the file shows no rate:
    // 37 blocks give 36 texts. output adds up all bytes decoded so far and is set against the
    // length received so far, (b + 1) x 16 units of 256 bytes, so each text is an average since
    // the start and not the rate of a single block.
    for (int b = 0; b + 1 < blocks; ++b) {
        const auto* block = reinterpret_cast<const uchar*>(file.record.data.constData()) + b * 4096;
        output += quint64(decodeRecordingBlock(block, flags, false, samples));
        expected.append(*compressionRateText(output, quint32(b + 1) * 16));
    }
    QStringList shown;
    for (const QList<QVariant>& emitted : rate)
        shown.append(emitted.at(0).toString());
    // Comparing the whole lists catches a rate that is missing, repeated or out of order, which a
    // look at the last text would not.
    EXPECT_EQ(shown, expected);
    EXPECT_EQ(rig.recorder().snapshot().groupRequestsAt, (QList<int>{0, 16, 32}));
}

TEST(FileDownload, TextShowsNoCompression)
{
    Rig rig;
    // Length 40 is complete after 3 blocks (3 x 16 = 48), enough for a rate to be shown before the
    // final block. For converted text that rate is 0.
    rig.recorder().setFiles({fileOf("T ", DeviceRecords::TextFlags, 40, 3)});
    rig.loadList();
    QSignalSpy rate(rig.download.get(), &FileDownload::compressionRateChanged);
    ASSERT_EQ(rig.get(0, true).outcome, Outcome::Done);
    EXPECT_TRUE(rig.download->writtenPath().endsWith(QStringLiteral("File1_7074000Hz.TXT")));
    ASSERT_FALSE(rate.isEmpty());
    EXPECT_EQ(rate.last().at(0).toString(), QStringLiteral("Compression Rate: ") + QLocale().toString(0.0, 'f', 3));
}

TEST(FileDownload, OverwriteQuestion)
{
    Rig rig;
    rig.recorder().setFiles({fileOf("A ", 0x00, 32, 2)});
    rig.loadList();
    // The unconverted name of row 0, so that the prepared file is the one the download would
    // replace.
    const QString path = QDir(rig.dir.path()).filePath(QStringLiteral("File1_40960Spls_7074000Hz.HEX"));
    writeFile(path, "old");

    rig.prompts.clear();
    rig.prompts.answers = {Prompts::Answer::No};
    // Filled in order: row index, row text, folder, convert, swap, pictureToFile. get() is not
    // used here because it clears the prompts and puts in a Yes of its own.
    FileDownload::Request request{0, rig.loader->rows().at(0), rig.dir.path(), false, false, false};
    rig.download->setRequest(request);
    EXPECT_EQ(rig.download->run().outcome, Outcome::Refused);
    ASSERT_EQ(rig.prompts.shown.size(), 1);   // the question only
    EXPECT_EQ(rig.prompts.shown[0].text, QStringLiteral("Datei schon vorhanden, überschreiben? \"%1\"").arg(path));
    EXPECT_EQ(rig.prompts.shown[0].icon, Prompts::Icon::Error);
    EXPECT_EQ(rig.prompts.shown[0].buttons, Prompts::Buttons::YesNo);
    EXPECT_EQ(rig.recorder().snapshot().downloadCommands, 0);
    EXPECT_EQ(readAll(path), QByteArray("old"));

    rig.prompts.clear();
    // The request set earlier is still in place, so the same download runs again with only the
    // answer changed. The folder must then hold one file under the old name, with no temporary
    // file beside it.
    rig.prompts.answers = {Prompts::Answer::Yes};
    EXPECT_EQ(rig.download->run().outcome, Outcome::Done);
    EXPECT_EQ(readAll(path), rig.recorder().fileData(0));
    EXPECT_EQ(entries(rig.dir.path()), QStringList{QFileInfo(path).fileName()});
}

// Every name a download may write is asked about, by name, before the download command: a row
// whose kind code names no kind becomes a ".WAV" or, for a record of no known kind, a ".HEX".
TEST(FileDownload, EveryQuestionComesBeforeTheDownloadCommand)
{
    const QString raw = QStringLiteral("File1_7074000Hz.HEX");
    const QString wav = QStringLiteral("File1_7074000Hz.WAV");
    // Kind code D names no kind, so before the header arrives a converted download may end as .WAV
    // or as .HEX. It asks about each of the two that exists, .WAV first. NoKindRecording shows the
    // cost: the question is about the .HEX, though the record turns out to be a recording and is
    // written as .WAV. An unconverted download can only become .HEX, so NoKindRaw ignores the .WAV
    // beside it.
    const struct {
        const char* name;
        const char* kindCode;
        quint8 flags;
        bool convert;
        QStringList existing;
        QStringList asked;     // in this order
        QString written;
    } cases[] = {
        {"RecordingRaw", "A ", 0x00, false, {"File1_40960Spls_7074000Hz.HEX"}, {"File1_40960Spls_7074000Hz.HEX"},
         "File1_40960Spls_7074000Hz.HEX"},
        {"TextConverted", "T ", DeviceRecords::TextFlags, true, {"File1_7074000Hz.TXT"}, {"File1_7074000Hz.TXT"},
         "File1_7074000Hz.TXT"},
        {"NoKindConvertedHex", "D ", SimRecorder::RawFlags, true, {raw}, {raw}, raw},
        {"NoKindConvertedWav", "D ", SimRecorder::RawFlags, true, {wav}, {wav}, raw},
        {"NoKindConvertedBoth", "D ", SimRecorder::RawFlags, true, {wav, raw}, {wav, raw}, raw},
        {"NoKindRecording", "D ", 0x40, true, {raw}, {raw}, wav},
        {"NoKindRaw", "D ", SimRecorder::RawFlags, false, {raw, wav}, {raw}, raw},
    };
    for (const auto& c : cases) {
        for (const Prompts::Answer answer : {Prompts::Answer::No, Prompts::Answer::Yes}) {
            SCOPED_TRACE(testing::Message() << c.name << (answer == Prompts::Answer::Yes ? ", yes" : ", no"));
            Rig rig;
            // A recording needs blocks that decode. With made-up bytes a converted one would be
            // written but reported as failed, and the check for Done below would not hold.
            SimRecorder::File file = fileOf(c.kindCode, c.flags, 32, 2);
            if (RecordFlags(c.flags).kind() == RecordFlags::Kind::Recording)
                file.record.data = recordedBlocks(RecordFlags(c.flags), 2);
            rig.recorder().setFiles({file});
            rig.loadList();
            for (const QString& name : c.existing)
                writeFile(rig.dir.filePath(name), "old");
            rig.prompts.clear();
            // One answer for each question expected. In the No case just the first is used, since
            // the first refusal ends the download.
            rig.prompts.answers = std::deque<Prompts::Answer>(size_t(c.asked.size()), answer);
            rig.download->setRequest({0, rig.loader->rows().at(0), rig.dir.path(), c.convert, false, false});
            const DeviceOperation::Result result = rig.download->run();

            QStringList expected;
            for (const QString& name : c.asked)
                expected << QStringLiteral("Datei schon vorhanden, überschreiben? \"%1\"").arg(rig.dir.filePath(name));
            if (answer == Prompts::Answer::No) {
                // The first No ends it: nothing sent, nothing changed.
                EXPECT_EQ(result.outcome, Outcome::Refused);
                EXPECT_EQ(rig.prompts.texts(), expected.mid(0, 1));
                EXPECT_EQ(rig.recorder().snapshot().downloadCommands, 0);
                for (const QString& name : c.existing)
                    EXPECT_EQ(readAll(rig.dir.filePath(name)), QByteArray("old")) << name.toStdString();
                continue;
            }
            ASSERT_EQ(result.outcome, Outcome::Done) << result.text.toStdString();
            // The complete list of texts is compared: the questions in their order, then the
            // success message and nothing else.
            EXPECT_EQ(rig.prompts.texts(), expected + QStringList{QStringLiteral("File loaded successfully!")});
            EXPECT_EQ(rig.download->writtenPath(), rig.dir.filePath(c.written));
        }
    }
}

// A row that names a kind but brings a record of none is kept as ".HEX"; a file there that
// nobody was asked about stays as it was.
TEST(FileDownload, ARecordOfNoKindReplacesNoFileUnasked)
{
    // Kind code A promises a recording, so the user is asked only about the .WAV name. The header
    // then shows a record of no known kind, whose data would go into a .HEX file nobody was asked
    // about. If that name is taken the download fails with the mismatch text; once it is free, as
    // in the second half, the data is saved there.
    Rig rig;
    rig.recorder().setFiles({fileOf("A ", SimRecorder::RawFlags, 32, 2)});
    rig.loadList();
    const QString raw = writeFile(rig.dir.filePath(QStringLiteral("File1_40960Spls_7074000Hz.HEX")), "old");
    const DeviceOperation::Result result = rig.get(0, true);
    EXPECT_EQ(result.outcome, Outcome::Failed);
    EXPECT_EQ(result.text, KindMismatchText);
    EXPECT_EQ(readAll(raw), QByteArray("old"));
    EXPECT_EQ(entries(rig.dir.path()), QStringList{QFileInfo(raw).fileName()});

    QFile::remove(raw);
    ASSERT_EQ(rig.get(0, true).outcome, Outcome::Done);
    EXPECT_EQ(rig.download->writtenPath(), raw);
    EXPECT_EQ(readAll(raw), rig.recorder().fileData(0));
}

// A folder where the file is to go is found before anything is sent, and named.
TEST(FileDownload, AFolderInTheWayIsFoundBeforeTheDownloadCommand)
{
    // The third case is the subtle one: the row names no kind, so .HEX is only the second possible
    // name of a converted download, and a folder there must still be found in advance.
    const struct {
        const char* folder;
        bool convert;
    } cases[] = {
        {"File1_7074000Hz.HEX", false},
        {"File1_7074000Hz.WAV", true},
        {"File1_7074000Hz.HEX", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.folder << (c.convert ? " converted" : " raw"));
        Rig rig;
        rig.recorder().setFiles({fileOf("D ", SimRecorder::RawFlags, 32, 2)});
        rig.loadList();
        const QString folder = rig.dir.filePath(QLatin1String(c.folder));
        ASSERT_TRUE(QDir().mkdir(folder));
        rig.prompts.clear();
        // Two Yes answers are ready so that a question, if it came, would not stop the download.
        // The texts checked below show that none is asked: a folder is an error, not something to
        // overwrite.
        rig.prompts.answers = {Prompts::Answer::Yes, Prompts::Answer::Yes};
        rig.download->setRequest({0, rig.loader->rows().at(0), rig.dir.path(), c.convert, false, false});
        const DeviceOperation::Result result = rig.download->run();
        EXPECT_EQ(result.outcome, Outcome::Refused);
        EXPECT_EQ(result.text, QStringLiteral("Cannot write file to disk!"));
        EXPECT_EQ(rig.prompts.texts(), QStringList{QStringLiteral("Cannot write file to disk!")});
        EXPECT_TRUE(rig.download->fileError().contains(folder)) << rig.download->fileError().toStdString();
        EXPECT_EQ(rig.recorder().snapshot().downloadCommands, 0);
        // Folders are not listed, so an empty list means that no file was made. The next line
        // checks that the folder itself was not removed.
        EXPECT_EQ(entries(rig.dir.path()), QStringList());
        EXPECT_TRUE(QFileInfo(folder).isDir());
    }
}

// A batch goes on after a file it cannot write, names that file at the end, and copies nothing
// more once stopped.
TEST(DownloadBatch, AFileLevelFailureIsNamedAndTheNextFileFollowsAStopEndsTheBatch)
{
    Rig rig;
    // The three files differ in their seed and so in their content, but have the same kind and
    // frequency. Their names differ only by the row number.
    rig.recorder().setFiles({fileOf("D ", SimRecorder::RawFlags, 32, 2, 1), fileOf("D ", SimRecorder::RawFlags, 32, 2, 2),
                             fileOf("D ", SimRecorder::RawFlags, 32, 2, 3)});
    const QStringList rows = rig.loadList();
    DownloadBatch batch(*rig.link, *rig.download);
    batch.setRows({{0, rows.at(0)}, {1, rows.at(1)}, {2, rows.at(2)}});
    FileDownload::Request request;
    request.folder = rig.dir.path();
    request.convert = false;
    batch.setRequest(request);
    // Asks the download itself for the target name instead of spelling it out, so the folder below
    // blocks exactly the path that the second download will try.
    const auto nameOf = [&](int row) {
        FileDownload::Request r = request;
        r.rowIndex = row;
        r.rowText = rows.at(row);
        return FileDownload::targetsOf(r).primary;
    };
    ASSERT_TRUE(QDir().mkdir(nameOf(1)));
    rig.prompts.clear();

    // The second file is refused before its download command goes out, so the device sees two
    // commands for three files. The batch counts as failed although two files were written, and it
    // shows one box with the summary in place of a box for each file. The summary counts files
    // from 1, so row index 1 is File 2.
    const DeviceOperation::Result result = batch.run();
    EXPECT_EQ(result.outcome, Outcome::Failed);
    EXPECT_EQ(result.text, QStringLiteral("File 2: Cannot write file to disk!\n2 of 3 files written."));
    EXPECT_EQ(rig.prompts.texts(), QStringList{result.text});
    EXPECT_EQ(rig.recorder().snapshot().downloadCommands, 2);
    EXPECT_EQ(entries(rig.dir.path()), QStringList({QFileInfo(nameOf(0)).fileName(), QFileInfo(nameOf(2)).fileName()}));
    // The download given shows its boxes again afterwards.
    EXPECT_TRUE(rig.download->failureBoxShown());

    // A fresh folder, without the subfolder that blocked the second file, so that nothing but the
    // stop can end this run early.
    QTemporaryDir other;
    request.folder = other.path();
    batch.setRequest(request);
    // Positions count from 1: the stop comes once the first file has finished, and the summary
    // reads 1 of 3. It is called from inside the batch's own signal, so stop() has to work while
    // run() is still active.
    QObject::connect(&batch, &DownloadBatch::fileFinished, &batch, [&batch](int position) {
        if (position == 1)
            batch.stop();
    });
    rig.prompts.clear();
    EXPECT_EQ(batch.run().text, QStringLiteral("Stopped.\n1 of 3 files written."));
    // The count goes on from the first run: two commands there and one here. A fourth would mean
    // that the batch started another file after the stop.
    EXPECT_EQ(rig.recorder().snapshot().downloadCommands, 3);
    EXPECT_EQ(entries(other.path()).size(), 1);
}

// Every way a download can end early: the text, and the old file exactly as it was with nothing
// beside it.
TEST(FileDownload, FailuresLeaveTheOldFileAndNoTemporaryFile)
{
    enum Fault { Answer4, Answer6, Answer3, OutOfSequence, Silent, Closed, SilentAtOnce };
    // A silent device and a closed connection give the same text, while a bad answer and a block
    // out of sequence count as read errors. Of the answers to the download command, 6 has a text
    // of its own, for a missing file.
    const struct {
        Fault fault;
        QString text;
    } cases[] = {
        {Answer4, QStringLiteral("Error on reading file!")},
        {Answer6, QStringLiteral("No file to receive!")},
        {Answer3, QStringLiteral("Error on reading file!")},
        {OutOfSequence, QStringLiteral("Error on reading file!")},
        {Silent, QStringLiteral("Error: QVN doesn't respond!")},
        {Closed, QStringLiteral("Error: QVN doesn't respond!")},
        {SilentAtOnce, QStringLiteral("Error: QVN doesn't respond!")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.fault));
        Rig rig(fastTiming());
        // 40 blocks make three groups. The faults placed at block 20 therefore strike in the
        // second group, when the download has already taken in data that has to be thrown away.
        rig.recorder().setFiles({fileOf("B1", 0x40, 40 * 16, 40)});
        rig.link->replies().setRoutingTable(RoutingTable::Recorder);
        ASSERT_EQ(rig.loader->run().outcome, Outcome::Done);
        const QString path = QDir(rig.dir.path()).filePath(QStringLiteral("File1_81920Spls_7074000Hz.WAV"));
        writeFile(path, "old recording");
        switch (c.fault) {
        case Answer4: rig.recorder().setDownloadAnswer(4); break;
        case Answer6: rig.recorder().setDownloadAnswer(6); break;
        case Answer3: rig.recorder().setDownloadAnswer(3); break;
        case OutOfSequence: rig.recorder().setOutOfSequenceBlock(20); break;
        case Silent: rig.recorder().setSilentAfterBlocks(20); break;
        case Closed: rig.recorder().setCloseAfterBlocks(20); break;
        case SilentAtOnce: rig.sim.setSilent(true); break;
        }
        // The old file exists, so the download asks before it starts. Without this Yes it could be
        // refused, and the fault would never be reached.
        rig.prompts.answers = {Prompts::Answer::Yes};
        FileDownload::Request request{0, rig.loader->rows().at(0), rig.dir.path(), true, false, false};
        rig.download->setRequest(request);
        QElapsedTimer clock;
        clock.start();
        const DeviceOperation::Result result = rig.download->run();
        EXPECT_EQ(result.outcome, Outcome::Failed);
        EXPECT_EQ(result.text, c.text);
        EXPECT_EQ(rig.prompts.shown.last().text, c.text);
        // Within a few reply intervals (the shortened ones here), never waiting for ever.
        EXPECT_LT(clock.elapsed(), 5000);
        // No path may be reported after a failure. Together with the next two checks this shows
        // that the new data never took the place of the old file and that nothing unfinished
        // remains.
        EXPECT_TRUE(rig.download->writtenPath().isEmpty());
        EXPECT_EQ(readAll(path), QByteArray("old recording"));
        EXPECT_EQ(entries(rig.dir.path()), QStringList{QFileInfo(path).fileName()});
        EXPECT_FALSE(rig.download->awaitingAnswer());
        EXPECT_FALSE(rig.download->replyTimer().isActive());
    }
}

TEST(FileDownload, RefusalsSendNothing)
{
    Rig rig;
    rig.recorder().setFiles({fileOf("A ", 0x00, 32, 2)});
    rig.loadList();
    // Runs one request and expects a single box and no download command. The device's command
    // count is never reset here, so it stays 0 through all the refusals. The ASSERT leaves just
    // this lambda, and the next refusal is still tried.
    const auto refused = [&](const FileDownload::Request& request, const QString& text, Prompts::Icon icon) {
        rig.prompts.clear();
        rig.download->setRequest(request);
        const DeviceOperation::Result result = rig.download->run();
        EXPECT_EQ(result.outcome, Outcome::Refused);
        EXPECT_EQ(result.text, text);
        ASSERT_EQ(rig.prompts.shown.size(), 1);
        EXPECT_EQ(rig.prompts.shown[0].icon, icon);
        EXPECT_EQ(rig.recorder().snapshot().downloadCommands, 0);
    };
    const QString row = rig.loader->rows().at(0);
    // An empty row and a row too short to read get different texts, and both are only information.
    // The missing folder is shown as an error.
    refused({0, QString(), rig.dir.path(), true, false, false}, QStringLiteral("File empty!"), Prompts::Icon::Information);
    refused({0, QStringLiteral("   1"), rig.dir.path(), true, false, false}, FileListRow::TooShortText,
            Prompts::Icon::Information);
    refused({0, row, rig.dir.filePath(QStringLiteral("missing/folder")), true, false, false},
            QStringLiteral("Cannot write file to disk!"), Prompts::Icon::Error);
    // The download command carries the row index in one byte, so 255 is the last row it can name.
    // 256 has to be refused, because cut to one byte it would fetch row 0.
    refused({256, row, rig.dir.path(), true, false, false}, FileDownload::RowOutOfReachText,
            Prompts::Icon::Information);
    EXPECT_TRUE(entries(rig.dir.path()).isEmpty());
}

TEST(FileDownload, HeaderOfAnotherKindWritesNothing)
{
    Rig rig;
    // A row that says picture, a header that says recording; and a text row with a picture.
    rig.recorder().setFiles({fileOf("S ", 0x00, 32, 2), fileOf("T ", DeviceRecords::PictureFlags, 32, 2)});
    rig.loadList();
    // Both mismatches are tried with and without pictureToFile, because that flag opens another
    // way for a picture to become a file. None of the four runs may leave anything in the folder.
    for (const int index : {0, 1}) {
        for (const bool toFile : {false, true}) {
            const DeviceOperation::Result result = rig.get(index, true, false, toFile);
            EXPECT_EQ(result.outcome, Outcome::Failed);
            EXPECT_EQ(result.text, KindMismatchText);
        }
    }
    EXPECT_TRUE(entries(rig.dir.path()).isEmpty());
}

TEST(FileDownload, LengthZeroShowsABusyBarAndEndsWithTheReplyTimer)
{
    Rig rig(fastTiming());
    // Announces length 0 and has no blocks. The header still arrives and the first group is
    // requested, but nothing can follow, so the reply timer is what ends the download.
    rig.recorder().setFiles({fileOf("A ", 0x00, 0, 0)});
    ASSERT_EQ(rig.loader->run().outcome, Outcome::Done);
    QSignalSpy progress(rig.download.get(), &DeviceOperation::progressChanged);
    const DeviceOperation::Result result = rig.get(0, true);
    EXPECT_EQ(result.text, QStringLiteral("Error: QVN doesn't respond!"));
    bool busyBar = false;
    // A percentage below 0 stands for a busy bar. With a length of 0 there is no total from which
    // a share could be worked out.
    for (const QList<QVariant>& emitted : progress)
        busyBar = busyBar || emitted.at(0).value<DeviceOperation::Progress>().percent < 0;
    EXPECT_TRUE(busyBar);
    EXPECT_EQ(rig.recorder().snapshot().groupRequestsAt, QList<int>{0});
    EXPECT_TRUE(entries(rig.dir.path()).isEmpty());
}

TEST(FileDownload, HeadersAndBlocksOutsideADownloadAreDropped)
{
    Rig rig;
    rig.loadList();
    const qint32 before = rig.download->lastReply();
    // A header and a block are handed straight to the reply handling while no download is running,
    // as a late answer to an earlier one might arrive. lastReply() must not change, or the next
    // download could start with a reply that is not its own.
    QByteArray frame = RecorderProtocol::fileHeaderMessage(0, 32) + RecorderProtocol::dataBlockMessage(0, {});
    rig.link->replies().handleFrame(reinterpret_cast<const quint8*>(frame.constData()), int(frame.size()));
    EXPECT_EQ(rig.download->lastReply(), before);
    EXPECT_TRUE(entries(rig.dir.path()).isEmpty());
}

TEST(FileUpload, ChunksAcknowledgementsAndTheNewFile)
{
    // Silence after the last chunk finishes an upload; here it need not last long.
    Timing timing = Timing().scaled(0.5);
    timing.uploadFinalMs = 100;
    // Chunks carry 256 bytes and four of them form a group. The sizes cover an empty file, less
    // than one group (300 is 256 + 44), exactly one and two groups, and one group with 5 bytes
    // left over.
    for (const int size : {0, 300, 1024, 2048, 1029}) {
        SCOPED_TRACE(size);
        Rig rig(timing);
        const int filesBefore = rig.recorder().snapshot().fileCount;
        const QByteArray content = DeviceRecords::demoBytes(size, quint32(size + 3));
        const QString path = writeFile(rig.dir.filePath(QStringLiteral("up.HEX")), content);
        rig.upload->setFile(path);
        QSignalSpy busy(rig.upload.get(), &DeviceOperation::busyChanged);
        const DeviceOperation::Result result = rig.upload->run();
        EXPECT_EQ(result.outcome, Outcome::Done);
        EXPECT_EQ(result.text, QStringLiteral("File transfer finished successfully!"));
        EXPECT_EQ(busy.count(), 2);
        EXPECT_EQ(rig.recorder().snapshot().lastUploadStart, RecorderProtocol::uploadStartCommand(quint32(size)));
        // The device may still be working through the last chunk when run() returns, so the
        // snapshot is read only after it reports the upload complete.
        ASSERT_TRUE(waitFor([&] { return rig.recorder().snapshot().uploadComplete; }));
        QList<QByteArray> expected;
        // Each expected chunk is built from its offset and the rest of the content. Size 0 gives
        // no chunks, and the upload then consists of the start command alone.
        for (int offset = 0; offset < size; offset += 256)
            expected.append(uploadChunk(quint32(offset), QByteArrayView(content).sliced(offset)));
        const SimRecorder::Snapshot device = rig.recorder().snapshot();
        EXPECT_EQ(device.uploadChunks, expected);
        if (size > 0) {
            ASSERT_EQ(device.fileCount, filesBefore + 1);
            // Only the first size bytes are compared, as the device's copy may be longer than what
            // was sent.
            EXPECT_EQ(rig.recorder().fileData(filesBefore).left(size), content);
        }
    }
}

TEST(FileUpload, TheLastWholeGroupIsAwaitedAShortOneIsNot)
{
    Rig rig(fastTiming());
    // 1024 bytes are exactly four chunks, so the upload waits for an acknowledgement that never
    // comes and times out. The 1030 bytes further down leave a fifth chunk of 6 bytes: that short
    // group is not waited for, and silence after it counts as success.
    rig.recorder().setUploadAnswer(1, std::nullopt);   // no acknowledgement after chunk 4
    rig.upload->setFile(writeFile(rig.dir.filePath(QStringLiteral("a.HEX")), QByteArray(1024, 'a')));
    EXPECT_EQ(rig.upload->run().text, QStringLiteral("NACK_RX_Time: Timeout at transfer!"));
    // Removes the withheld acknowledgement; the second file needs one for its first, whole group.
    rig.recorder().resetControls();
    rig.upload->setFile(writeFile(rig.dir.filePath(QStringLiteral("b.HEX")), QByteArray(1030, 'b')));
    EXPECT_EQ(rig.upload->run().outcome, Outcome::Done);
}

TEST(FileUpload, RefusalsAndNegativeAcknowledgements)
{
    Rig rig(fastTiming());
    // 2048 bytes are eight chunks in two groups. A refusal of the first group must stop the upload
    // with four chunks sent and no bytes confirmed.
    const QByteArray content(2048, 'x');
    // A negative acknowledgement after the first group: its text, and no chunk of the second.
    rig.recorder().setUploadAnswer(1, 3);
    rig.upload->setFile(writeFile(rig.dir.filePath(QStringLiteral("n.HEX")), content));
    DeviceOperation::Result result = rig.upload->run();
    EXPECT_EQ(result.text, QStringLiteral("NACK_TX_Memory: Data can not be sent to external task!"));
    EXPECT_EQ(result.outcome, Outcome::Failed);
    EXPECT_EQ(rig.upload->confirmedBytes(), 0u);
    EXPECT_EQ(rig.recorder().snapshot().uploadChunks.size(), 4);
    // Any other word: the transfer's own failure text.
    rig.recorder().setUploadAnswer(1, 77);
    result = rig.upload->run();
    EXPECT_EQ(result.text, QStringLiteral("File cannot be loaded into QVN!"));
    EXPECT_EQ(result.outcome, Outcome::Failed);
    // A grip step (2) ends no wait; the reply timer does.
    rig.recorder().setUploadAnswer(1, std::nullopt);
    // The only word the device now sends is the 2, which does not count as an acknowledgement. The
    // upload has to go on waiting and end by timeout, not take the word for success or for a
    // refusal.
    rig.recorder().setUploadAnswer(0, 2);
    result = rig.upload->run();
    EXPECT_EQ(result.text, QStringLiteral("NACK_RX_Time: Timeout at transfer!"));
    EXPECT_EQ(result.outcome, Outcome::Failed);
    EXPECT_EQ(rig.upload->confirmedBytes(), 0u);
    EXPECT_FALSE(rig.upload->busy());

    // ".hex" in lower case, no file, a missing file: nothing sent.
    rig.recorder().resetControls();
    // The runs above have already sent this start command, so the number is noted here and
    // compared afterwards instead of being expected to be 0.
    const int startsBefore = int(rig.sim.commands().count(RecorderProtocol::uploadStartCommand(2048)));
    // The first file exists and has content, so its lower-case extension is the only reason left
    // to refuse it. All three paths give the same text.
    for (const QString& path : {writeFile(rig.dir.filePath(QStringLiteral("l.hex")), content), QString(),
                                rig.dir.filePath(QStringLiteral("gone.HEX"))}) {
        rig.prompts.clear();
        rig.upload->setFile(path);
        EXPECT_EQ(rig.upload->run().outcome, Outcome::Refused);
        EXPECT_EQ(rig.prompts.texts(), QStringList{QStringLiteral("No connection or file available!")});
    }
    EXPECT_EQ(int(rig.sim.commands().count(RecorderProtocol::uploadStartCommand(2048))), startsBefore);
}

// A converted text record ends with its last byte of text: the 0xFF fill the device puts after
// it is left out, fill between pieces of text is kept, and the .HEX keeps every byte.
TEST(FileDownload, ConvertedTextLeavesOutTheFillAtItsEnd)
{
    const QByteArray text("QVN text record\r\n14.074 MHz FT8\r\n");
    // Pads with fill up to the given size, which must not be smaller than the text, as the count
    // of fill bytes would then be negative.
    const auto filled = [](const QByteArray& bytes, qsizetype size) {
        return bytes + QByteArray(size - bytes.size(), char(TextFillByte));
    };
    const QByteArray block(4096, char(TextFillByte));
    // In FillBlocksBetweenText the second of three blocks is nothing but fill, yet it has to stay
    // because text follows it. The .TXT then holds 8192 + 33 bytes. A download that trimmed each
    // block by itself would pass the first case and fail this one.
    const struct {
        const char* name;
        QByteArray content;   // as the text file holds it, whole blocks
        QByteArray txt;       // what the converted file must hold
    } cases[] = {
        {"FillAfterTheText", filled(text, 4096), text},
        {"FillBlocksBetweenText", filled(text, 4096) + block + filled(text, 4096),
         filled(text, 8192) + text},
        {"TextUpToTheLastByte", filled(text, 4095) + "!", filled(text, 4095) + "!"},
        {"OnlyFill", block + block, QByteArray()},
        {"AFillByteInsideTheText", filled("a\xff" "b", 4096), QByteArray("a\xff" "b")},
    };
    Rig rig;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // One block of 4096 bytes gives length 16 and three blocks give 48, so the announced
        // length matches the content exactly.
        SimRecorder::File file = fileOf("T ", DeviceRecords::TextFlags, quint32(c.content.size() / 256), 0);
        // The device keeps text word-reversed; the download turns each word round again.
        file.record.data = reverseWords(c.content);
        rig.recorder().setFiles({file});
        rig.loadList();
        ASSERT_EQ(rig.get(0, /*convert=*/true).outcome, Outcome::Done);
        EXPECT_TRUE(rig.download->writtenPath().endsWith(QStringLiteral(".TXT")));
        EXPECT_EQ(readAll(rig.download->writtenPath()), c.txt);
        // The second download of the same row shows that the trimming belongs to the conversion:
        // the .HEX has the text in the same word order but keeps all the fill.
        ASSERT_EQ(rig.get(0, /*convert=*/false).outcome, Outcome::Done);
        EXPECT_TRUE(rig.download->writtenPath().endsWith(QStringLiteral(".HEX")));
        EXPECT_EQ(readAll(rig.download->writtenPath()), c.content);
    }
}

// A disk that fills up during a download is the disk's fault: the file and the system's reason
// come first, the download's text after them, in the box as on the terminal.
TEST(FileDownload, AFullDiskIsNamedBesideTheDownloadsText)
{
    // The text after the cause depends on when the disk fails. A failed write breaks off the
    // transfer and gives the read error, while a failed flush comes once all blocks are in and
    // gives the write error.
    const struct {
        const char* name;
        PlacedFile::Fault fault;
        const char* text;
    } cases[] = {
        {"WhileBlocksArrive", {PlacedFile::Fault::At::Write, 4096, ENOSPC}, "Error on reading file!"},
        {"AtTheFinalFlush", {PlacedFile::Fault::At::Flush, 0, ENOSPC}, "Cannot write file to disk!"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig;
        rig.recorder().setFiles({fileOf("A ", 0x00, 64, 4)});
        rig.loadList();
        const QString target = QDir(rig.dir.path()).filePath(QStringLiteral("File1_40960Spls_7074000Hz.HEX"));
        DeviceOperation::Result result;
        {
            // The fault object lives only inside these braces, so it covers the download alone and
            // is gone before the checks look at the folder.
            const FileFault full(c.fault);
            result = rig.get(0, /*convert=*/false);
        }
        EXPECT_EQ(result.outcome, Outcome::Failed);
        // The reason is taken from the system through qt_error_string(), since its wording differs
        // between platforms and languages.
        const QString cause = QStringLiteral("Cannot write \"%1\": %2").arg(target, qt_error_string(ENOSPC));
        EXPECT_EQ(result.text, cause + QLatin1Char('\n') + QString::fromUtf8(c.text));
        ASSERT_FALSE(rig.prompts.shown.isEmpty());
        EXPECT_EQ(rig.prompts.shown.last().text, result.text);
        // Neither the target nor a temporary file may remain after a failed write.
        EXPECT_EQ(entries(rig.dir.path()), QStringList());
    }
}

// A recording whose later blocks are no recorded data (erased memory, other data) is written
// whole, as the device sent it, but the download does not end in plain success: it says how many
// blocks and where the first one is.
TEST(FileDownload, BlocksThatAreNoRecordingAreCountedAndLocated)
{
    const RecordFlags flags = RecordFlags::recording(0, 4096);
    const QByteArray good = recordedBlocks(flags, 3);
    ASSERT_EQ(good.size(), 3 * 4096);
    // Made-up bytes that do not decode as a recording: data of another sort, as opposed to the
    // erased blocks of 0xFF.
    const QByteArray damaged = DeviceRecords::demoBytes(4096, 3);
    // The second case has three good blocks, two erased ones and one of other data, so 3 of 6 are
    // bad. The first bad one is block 4 counted from 1, which starts at byte 3 x 4096 = 12288.
    const struct {
        const char* name;
        QByteArray data;
        Outcome outcome;
        QString text;
    } cases[] = {
        {"a clean recording", good + good, Outcome::Done, QStringLiteral("File loaded successfully!")},
        {"erased, then other data", good + QByteArray(2 * 4096, '\xFF') + damaged, Outcome::Failed,
         QStringLiteral("3 of 6 blocks do not decode as recorded data (damaged or erased memory, or other data); "
                        "the first is block 4 (byte 12288 of the recording's data, %1 s into the recording).")},
    };
    uchar out[MaxDecodedBlockBytes];
    // Counts the frames before the first bad block, at 6 bytes a frame in this layout. Divided by
    // the rate of 40960 they give the time in the message, so that position comes from the decoded
    // samples and not from the number of bytes received.
    qint64 goodFrames = 0;
    for (int at = 0; at < good.size(); at += 4096)
        goodFrames += decodeRecordingBlock(reinterpret_cast<const uchar*>(good.constData()) + at, flags, false, out) / 6;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig;
        SimRecorder::File file = fileOf("A ", flags.value(), quint32(c.data.size() / 256), 0);
        file.record.data = c.data;
        rig.recorder().setFiles({file});
        rig.loadList();
        const DeviceOperation::Result result = rig.get(0, /*convert=*/true);
        EXPECT_EQ(result.outcome, c.outcome);
        // Only the beginning is compared, because the failure text goes on to name the written
        // file, as checked further down. The success text has no placeholder, and arg() then
        // returns it unchanged.
        EXPECT_TRUE(result.text.startsWith(c.text.arg(QString::number(double(goodFrames) / 40960.0, 'f', 3))))
            << result.text.toStdString();
        // A path is expected in both cases. Unlike the failures of the transfer itself, bad blocks
        // do not discard the file: the outcome is Failed, yet the recording is there.
        ASSERT_FALSE(rig.download->writtenPath().isEmpty());
        QByteArray samples;
        for (int at = 0; at < c.data.size(); at += 4096) {
            // The bad blocks are decoded like the good ones. Leaving them out would shorten the
            // recording and shift everything after them in time.
            const int n = decodeRecordingBlock(reinterpret_cast<const uchar*>(c.data.constData()) + at, flags, false, out);
            samples.append(reinterpret_cast<const char*>(out), n);
        }
        EXPECT_EQ(readAll(rig.download->writtenPath()).mid(44), samples);
        if (c.outcome == Outcome::Failed) {
            EXPECT_TRUE(result.text.endsWith(rig.download->writtenPath())) << result.text.toStdString();
        }
    }
}

// What comes after the last chunk decides: the device refuses the last short group, the link
// drops, or the device answers what nobody asked. Only silence finishes the upload.
TEST(FileUpload, TheWordsAfterTheLastChunkDecide)
{
    // 41 chunks and a 44-byte 42nd: ten whole groups, then a short one.
    const QByteArray content = DeviceRecords::demoBytes(10540, 7);
    const QString nack = QStringLiteral("NACK_TX_Memory: Data can not be sent to external task!");
    const QString lost = QStringLiteral("NACK_RX_Time: Timeout at transfer!");
    // The confirmed count takes in whole acknowledged groups only. Even the successful upload
    // therefore ends at 10240, ten groups of 1024, and the last 300 bytes, one full chunk and 44
    // bytes, stay unconfirmed.
    const struct {
        const char* name;
        std::function<void(DeviceSimulator&)> device;
        Outcome outcome;
        QString text;
        quint32 confirmed;
    } cases[] = {
        {"silence", [](DeviceSimulator&) {}, Outcome::Done, QStringLiteral("File transfer finished successfully!"), 10240},
        {"refused after chunk 41",
         [](DeviceSimulator& sim) { sim.feature<SimRecorder>().setUploadWordAfterChunk(41, 3); }, Outcome::Failed, nack,
         10240},
        {"refused after chunk 42",
         [](DeviceSimulator& sim) { sim.feature<SimRecorder>().setUploadWordAfterChunk(42, 3); }, Outcome::Failed, nack,
         10240},
        {"closed after chunk 41",
         [](DeviceSimulator& sim) { sim.feature<SimRecorder>().setUploadDropAfterChunk(41); }, Outcome::Failed, lost,
         10240},
        {"reset after chunk 41",
         [](DeviceSimulator& sim) { sim.feature<SimRecorder>().setUploadDropAfterChunk(41, true); }, Outcome::Failed,
         lost, 10240},
        {"every answer twice, the last group refused",
         [](DeviceSimulator& sim) {
             // Each answer arrives twice, so an acknowledgement turns up that no group was waiting
             // for. It could be mistaken for the answer to the next group, so nothing counts as
             // confirmed any more and the text reports 0 of 10540 bytes.
             sim.setDoubled(true);
             sim.feature<SimRecorder>().setUploadWordAfterChunk(42, 3);
         },
         Outcome::Failed, FileUpload::unaskedAnswerText(QStringLiteral("u.HEX"), 0, 10540), 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig(fastTiming());
        // The behaviour is set after the Rig has connected and before the upload starts, so it
        // acts on this transfer and not on the setup.
        c.device(rig.sim);
        rig.upload->setFile(writeFile(rig.dir.filePath(QStringLiteral("u.HEX")), content));
        const DeviceOperation::Result result = rig.upload->run();
        EXPECT_EQ(result.outcome, c.outcome);
        EXPECT_EQ(result.text, c.text);
        EXPECT_EQ(rig.upload->confirmedBytes(), c.confirmed);
        EXPECT_TRUE(rig.prompts.texts().contains(c.text)) << rig.prompts.texts().join(QLatin1Char('|')).toStdString();
        EXPECT_FALSE(rig.upload->busy());
    }
}

// A file rewritten while it is sent reaches the device as a mix of old and new bytes: the upload
// fails and names the file.
TEST(FileUpload, AFileThatChangesWhileItIsSentFails)
{
    Rig rig(fastTiming());
    const QByteArray content = DeviceRecords::demoBytes(5000, 11);
    // Rewritten once the first two groups are out: the device holds their old bytes, the file
    // has new ones there.
    QByteArray rewritten = content;
    // The changed byte lies in the first chunk, which has been sent by the time of the rewrite.
    // The length stays the same, so the change can be noticed only from something other than the
    // size. XOR with a value other than 0 makes certain that the byte differs.
    rewritten[100] = char(rewritten.at(100) ^ 0x77);
    const QString path = writeFile(rig.dir.filePath(QStringLiteral("torn.HEX")), content);
    // 2048 bytes are two groups of four chunks. The rewrite happens inside the progress signal,
    // while run() is still going, so the remaining chunks are sent after the file has changed.
    QObject::connect(rig.upload.get(), &DeviceOperation::progressChanged, [&](const DeviceOperation::Progress& p) {
        if (p.done == 2048)
            writeFile(path, rewritten);
    });
    rig.upload->setFile(path);
    const DeviceOperation::Result result = rig.upload->run();
    EXPECT_EQ(result.outcome, Outcome::Failed);
    EXPECT_TRUE(result.text.contains(QLatin1String("torn.HEX"))) << result.text.toStdString();
    EXPECT_TRUE(result.text.contains(QLatin1String("changed while it was sent"))) << result.text.toStdString();
    // One box, and an error: the success message must not appear before or beside it, although the
    // device took every chunk without complaint.
    ASSERT_EQ(rig.prompts.shown.size(), 1);
    EXPECT_EQ(rig.prompts.shown.at(0).icon, Prompts::Icon::Error);
    EXPECT_NE(result.text, QStringLiteral("File transfer finished successfully!"));
}

}   // namespace
