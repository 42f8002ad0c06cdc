/*
 * Copies one row or every row of the recorder's list into a folder and reports what was written,
 * as path lines or as one JSON document. run() refuses contradictory options before it connects,
 * loads the list through RecorderSession, then hands the wanted rows and one request to a
 * DownloadBatch. The batch runs each download through the callback that leads to OperationRunner,
 * and its fileFinished signal lets the slot sort the download into written or not written. The
 * exit code is ExitOk only when at least one row was wanted and no finished download was counted
 * as not written.
 */
#include "cli/CliCommand.h"
#include "cli/JsonOutput.h"
#include "cli/OperationRunner.h"
#include "cli/RecorderSession.h"

#include "display/DisplayCopy.h"
#include "recorder/DownloadBatch.h"
#include "recorder/FileDownload.h"
#include "recorder/LocalFileName.h"
#include "recording/RecordFlags.h"

#include <QDir>
#include <QJsonArray>

#include <cstdio>
#include <optional>

namespace {

// A row number past the end of the list: how long the list is.
QString noSuchRowText(qint64 number, int rows)
{
    // Zero and one have wording of their own to keep the sentence grammatical; number 5 against
    // three rows gives "No row 5: the list has 3 rows."
    const QString length = rows == 0   ? QStringLiteral("the list is empty")
                           : rows == 1 ? QStringLiteral("the list has one row")
                                       : QStringLiteral("the list has %1 rows").arg(rows);
    return QStringLiteral("No row %1: %2.").arg(number).arg(length);
}

// --json: the row a download took and what it wrote.
QJsonObject downloadedJson(int index, const FileDownload& download)
{
    const FileDownload::Request& request = download.request();
    const FileListRow row(request.rowText);
    const QString path = download.writtenPath();
    WrittenFile file;
    file.path = path;
    file.files = QStringList{path};
    // A frame count marks a recording. Without one, frames, rate and bits stay unset and come out
    // of toJson() as null.
    if (const std::optional<qint64> frames = download.framesWritten()) {
        file.files = RecordingOutput::fileNames(path, request.format);
        file.format = RecordingOutput::formatName(request.format);
        file.frames = frames;
        const RecordFlags flags(download.blocks().recordFlags());
        file.rate = flags.sampleRate();
        // Wav keeps the sample width given by the record flags, so 3 bytes per sample give 24
        // bits; a scaled format has 16, and what remains has 32.
        file.bits = request.format == RecordingOutput::Format::Wav ? 8 * flags.bytesPerSample()
                    : RecordingOutput::isScaled(request.format)    ? 16
                                                                   : 32;
        if (const std::optional<int> shift = download.wav16Shift())
            file.wav16Shift = *shift;
    } else {
        // A text, a picture or the data as stored: named by its ending.
        file.format = QFileInfo(path).suffix().toLower();
    }
    // The frequency counts only when the whole text parses as an integer; otherwise centre stays
    // unset and becomes null.
    bool isNumber = false;
    const qint64 centre = fileNameFrequency(row).toLongLong(&isNumber);
    if (isNumber)
        file.centre = centre;
    QJsonObject object = file.toJson();
    // Indexes count from 0 and the user's rows from 1, so index 2 is reported as row 3.
    object.insert(QStringLiteral("row"), index + 1);
    object.insert(QStringLiteral("rowText"), request.rowText);
    return object;
}

class DownloadCommand : public CliCommand {
public:
    const char* name() const override { return "download"; }
    const char* summary() const override
    {
        return "copies file N of the recorder's list (or every file) into a folder, converted by kind";
    }
    const char* example() const override { return "qvnlink-cli --host 127.0.0.1 download 3 --dir recordings --swap"; }

    // CLI11 keeps references to the fields named here and fills them while parsing, so this object
    // must live until that is over. Rules that join several options are checked in run().
    void addOptions(CLI::App& command) override
    {
        // Taken as text, so that a value such as "abc" reaches run(), which quotes it in its own
        // message.
        command.add_option("N", numberText_, "the file's number in the list, from 1")->type_name("ROW");
        command.add_flag("--all", all_, "every file of the list");
        command.add_option("--dir", dir_, "the folder to write into (default: the current directory)");
        command.add_flag("--raw", raw_, "save the data unconverted as .HEX (text is still word-reversed)");
        command.add_flag("--swap", swap_, "Swap L/R (Invert Spectrum)");
        command.add_option("--format", format_,
                           "what a recording becomes: wav as the device's program writes it (24 or 32 bits); wav16 "
                           "16-bit for SDR++ and SDRangel, named ..._16.WAV; sigmf (NAME.sigmf-data and NAME.sigmf-meta) for "
                           "IQEngine, SigDigger, SDRangel, GNU Radio (ci32_le); sigmf16 the same pair as ci16_le, "
                           "scaled as wav16, for Inspectrum and most SigMF readers")
            ->capture_default_str()
            ->check(CLI::IsMember({"wav", "wav16", "sigmf", "sigmf16"}));
        command.add_flag("--auxi", auxi_,
                         "wav and wav16: an \"auxi\" chunk with the centre frequency, for HDSDR, SDR Console, "
                         "SDRuno");
        command.add_flag("--json", json_,
                         "one JSON document on stdout: for each file written its row, path, files, format, frames, "
                         "rate, centre and bits, and the rows not written");
    }

    int run(CliContext& context) override
    {
        context.json = json_;
        // Equal means both or neither was given: --all with N compares true with true, and a bare
        // command compares false with false.
        if (all_ == numberText_.has_value())
            return usageError(QStringLiteral("give either N or --all"));
        // A local in spite of its trailing underscore. It stays empty with --all, so the uses
        // below must test all_ before they dereference it.
        std::optional<qint64> number_;
        if (numberText_) {
            bool ok = false;
            number_ = QString::fromStdString(*numberText_).toLongLong(&ok);
            // Zero is refused together with text that does not parse. The upper limit has to wait
            // until the list is loaded.
            if (!ok || *number_ < 1)
                return usageError(QStringLiteral("N must be a row number from 1, not \"%1\"")
                                      .arg(QString::fromStdString(*numberText_)));
        }
        if (raw_ && swap_)
            return usageError(QStringLiteral("--swap needs the conversion; it cannot go with --raw"));
        // Dereferenced without a test: only the default or a name that passed the IsMember check
        // gets here. A name added to that check must also be known to formatFromName().
        const RecordingOutput::Format format = *RecordingOutput::formatFromName(QString::fromStdString(format_));
        // "--format wav" spelled out passes together with --raw, because the value alone cannot be
        // told from the default.
        if (raw_ && (auxi_ || format != RecordingOutput::Format::Wav))
            return usageError(QStringLiteral("--format and --auxi need the conversion; they cannot go with --raw"));
        if (auxi_ && format != RecordingOutput::Format::Wav && format != RecordingOutput::Format::Wav16)
            return usageError(QStringLiteral("--auxi goes only with --format wav or wav16: SigMF carries no chunk"));
        const QString folder = dir_.empty() ? QDir::currentPath() : QString::fromStdString(dir_);
        // A folder that does not exist yet passes here; mkpath() makes it once the list is loaded.
        if (QFileInfo::exists(folder) && !QFileInfo(folder).isDir())
            return usageError(QStringLiteral("\"%1\" is a file, not a folder").arg(QDir::toNativeSeparators(folder)));

        // What can be judged from the options and the folder's path has been refused above as a
        // usage error; from here on a failure returns ExitFailed.
        RecorderSession session(context);
        if (!session.connect())
            return ExitFailed;
        QStringList rows;
        // Any outcome but Done ends the command, so N is not looked up in a list that loaded only
        // in part.
        if (session.loadList(rows).outcome != DeviceOperation::Outcome::Done)
            return ExitFailed;

        // The comparison uses the 64-bit number, so a huge N is refused here instead of being
        // narrowed into a row that exists.
        if (!all_ && *number_ > rows.size()) {
            std::fprintf(stderr, "%s\n", qPrintable(noSuchRowText(*number_, int(rows.size()))));
            return ExitFailed;
        }
        // A folder named for the download is made, as download tools do; the list came first, so
        // a device that cannot be reached leaves none behind.
        if (!QDir().mkpath(folder)) {
            std::fprintf(stderr, "Cannot create the folder \"%s\".\n", qPrintable(QDir::toNativeSeparators(folder)));
            return ExitFailed;
        }

        // Declared ahead of the batch that receives it, and therefore destroyed after it.
        DisplayCopy copy;
        QList<DownloadBatch::Row> wanted;
        for (int i = 0; i < rows.size(); ++i) {
            // The index kept is the row's place in the whole list, not in wanted: N = 3 gives {2,
            // rows.at(2)}. Testing all_ first keeps the empty number_ from being read.
            if (all_ || i == *number_ - 1)
                wanted.append({i, rows.at(i)});
        }
        // Holds what all rows have in common. The row's index and text are not set here; the slot
        // below reads them from each download's own request.
        FileDownload::Request request;
        request.folder = folder;
        request.convert = !raw_;
        request.swap = swap_;
        request.pictureToFile = true;
        request.format = format;
        request.auxi = auxi_;
        // Each download asks as it comes and prints its own final text; a script gets a line for
        // every row, whatever happened to the one before.
        DownloadBatch batch(session.link(), copy);
        batch.setRows(wanted);
        batch.setRequest(request);
        batch.setAskFirst(false);
        batch.setStopWhenDeviceLost(false);
        batch.setSuccessBoxShown(false);
        batch.setFailureBoxShown(false);
        // The final text goes to stderr because stdout carries only the paths or the JSON
        // document. The exit code returned is dropped, as the slot judges each download by its
        // outcome and path.
        batch.setRunFile([&context](FileDownload& download) {
            OperationRunner::run(context, download, OperationRunner::FinalText::Stderr);
        });
        // An empty list under --all leaves nothing wanted, and the command then ends with
        // ExitFailed.
        bool allWritten = !wanted.isEmpty();
        QJsonArray downloaded;
        QJsonArray notDownloaded;
        // The slot changes allWritten and both arrays by reference; they are read only after
        // batch.run() has returned.
        QObject::connect(&batch, &DownloadBatch::fileFinished, &batch, [&](int, const FileDownload& download) {
            const int index = download.request().rowIndex;
            // This stands ahead of the outcome test, so a download that has a written path but did
            // not end as Done still reports its shift.
            if (const std::optional<int> shift = download.wav16Shift(); shift && !download.writtenPath().isEmpty()) {
                std::fprintf(stderr, "download: \"%s\": the samples were shifted right by %d bits to 16 bits, the "
                                     "loudest sample unclipped\n",
                             qPrintable(QDir::toNativeSeparators(download.writtenPath())), *shift);
            }
            // Both conditions are needed: Done with an empty path counts as not written.
            if (download.result().outcome == DeviceOperation::Outcome::Done && !download.writtenPath().isEmpty()) {
                if (json_)
                    downloaded.append(downloadedJson(index, download));
                else
                    std::printf("%s\n", qPrintable(QDir::toNativeSeparators(download.writtenPath())));
            } else {
                allWritten = false;
                notDownloaded.append(QJsonObject{{QStringLiteral("row"), index + 1},
                                                 {QStringLiteral("rowText"), download.request().rowText}});
                // Which file could not be written and why, unless the final text said it already.
                if (!download.fileError().isEmpty() && !download.result().text.contains(download.fileError()))
                    std::fprintf(stderr, "%s\n", qPrintable(download.fileError()));
            }
            // Flushed for each file, so that a script reading through a pipe gets the path at once
            // and not when the buffer fills.
            std::fflush(stdout);
        });
        batch.run();
        // Printed also when rows failed: a script finds the successes and the failures in the same
        // document.
        if (json_)
            printJson(QJsonObject{{QStringLiteral("files"), downloaded}, {QStringLiteral("failed"), notDownloaded}});
        return allWritten ? ExitOk : ExitFailed;
    }

private:
    // Empty when N was not given, which run() tells apart from an N that does not parse.
    std::optional<std::string> numberText_;
    bool all_ = false;
    std::string dir_;
    bool raw_ = false;
    bool swap_ = false;
    // Must be a name formatFromName() knows, since run() dereferences its result;
    // capture_default_str() also shows it in the help.
    std::string format_ = "wav";
    bool auxi_ = false;
    bool json_ = false;
};

}   // namespace

QVN_CLI_COMMAND(DownloadCommand)
