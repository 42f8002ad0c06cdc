/*
 * Runs a list of rows through FileDownload one after the other and sums up the results in one
 * final text. run() builds a request per row, may settle the overwrite questions first, then lets
 * nextDownload() supply the download for each remaining request. Counters and failure lines are
 * gathered from each result as it comes. stop() works from outside the loop: it sets a flag the
 * loop checks and ends the wait of the download that running_ points to.
 */
#include "recorder/DownloadBatch.h"

#include "link/DeviceLink.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>

DownloadBatch::DownloadBatch(DeviceLink& link, FileDownload& download, QObject* parent)
    : DeviceOperation(link, parent), shared_(&download)
{
}

DownloadBatch::DownloadBatch(DeviceLink& link, DisplayCopy& copy, QObject* parent)
    : DeviceOperation(link, parent), copy_(&copy)
{
}

DownloadBatch::~DownloadBatch() = default;

FileDownload::Request DownloadBatch::requestFor(const Row& row) const
{
    FileDownload::Request request = request_;
    request.rowIndex = row.index;
    request.rowText = row.text;
    // Consent belongs to one file, so none is carried over from the common request;
    // askAboutExistingFiles() grants it row by row.
    request.replaceAgreed = false;
    return request;
}

FileDownload& DownloadBatch::nextDownload()
{
    // Each constructor sets either shared_ or copy_, so copy_ is valid whenever this test fails.
    if (shared_)
        return *shared_;
    // The old one goes first: its routes are released before the new one registers its own.
    own_.reset();
    own_ = std::make_unique<FileDownload>(link_, *copy_);
    return *own_;
}

QString DownloadBatch::countText() const
{
    QString text = written_ == count_
                       ? (count_ == 1 ? QStringLiteral("1 file written.") : QStringLiteral("%1 files written.").arg(count_))
                       : QStringLiteral("%1 of %2 files written.").arg(written_).arg(count_);
    if (kept_ == 1)
        text += QStringLiteral(" 1 file already there was kept.");
    else if (kept_ > 1)
        text += QStringLiteral(" %1 files already there were kept.").arg(kept_);
    return text;
}

void DownloadBatch::askAboutExistingFiles(QList<FileDownload::Request>& requests)
{
    for (auto it = requests.begin(); it != requests.end();) {
        // One question per file, whose name is the first of its files found; a folder in the way
        // is the download's own refusal, not a question.
        const QStringList names = FileDownload::targetsOf(*it).all;
        const auto there = std::find_if(names.begin(), names.end(), [](const QString& name) {
            const QFileInfo info(name);
            return info.exists() && !info.isDir();
        });
        if (there == names.end()) {
            ++it;
            continue;
        }
        if (link_.prompts().ask(FileDownload::overwriteQuestionFor(QDir::toNativeSeparators(*there)),
                                Prompts::Icon::Error)) {
            // One Yes covers every target name of this request: prepareFile() then asks about none
            // of them.
            it->replaceAgreed = true;
            ++it;
        } else {
            // Counted here because the erased request never reaches the loop in run().
            ++kept_;
            it = requests.erase(it);
        }
    }
}

DownloadBatch::Result DownloadBatch::run()
{
    // Counters are reset before the first return, so a refused run does not show the numbers of
    // the one before.
    count_ = int(rows_.size());
    written_ = 0;
    kept_ = 0;
    failures_.clear();
    stopRequested_ = false;
    if (rows_.isEmpty())
        return conclude(Outcome::Refused, FileDownload::EmptyRowText);
    // Questions are not put for files that could not come anyway.
    if (askFirst_ && !link_.linkIndicator())
        return conclude(Outcome::Refused, FileDownload::NoConnectionText);

    QList<FileDownload::Request> requests;
    for (const Row& row : rows_)
        requests.append(requestFor(row));
    if (askFirst_)
        askAboutExistingFiles(requests);

    // The batch tells of every file at its end: the window's download shows no box meanwhile.
    const bool successBox = shared_ && shared_->successBoxShown();
    // Both settings are saved here and put back right after the loop; a return added in between
    // would leave the window's download without its boxes.
    const bool failureBox = shared_ && shared_->failureBoxShown();
    if (shared_) {
        shared_->setSuccessBoxShown(false);
        shared_->setFailureBoxShown(false);
    }
    setBusy(true);
    setProgress(0, count_, FileDownload::Receiving, 0);
    // Files kept by a No count as finished: with 5 rows and 2 kept, the first transfer is
    // announced as file 3 of 5.
    int position = kept_;
    QString lostText;
    for (const FileDownload::Request& request : requests) {
        if (stopRequested_ || closing())
            break;
        FileDownload& download = nextDownload();
        // Set only while the download runs, so that stop() has no finished or deleted download to
        // call.
        running_ = &download;
        emit fileStarted(position + 1, count_, request.rowText);
        // The lambda holds this file's position. It is disconnected after the run, or a shared
        // download would go on reporting under old positions as well.
        const QMetaObject::Connection progress =
            connect(&download, &DeviceOperation::progressChanged, this,
                    [this, position](const DeviceOperation::Progress& p) { showFileProgress(position, p); });
        download.setRequest(request);
        if (runFile_)
            runFile_(download);
        else
            download.run();
        disconnect(progress);
        running_ = nullptr;
        ++position;

        const Result& result = download.result();
        // Judged by the path, not the outcome: a recording with damaged blocks is written and
        // still ends as Failed, so it counts as written and is listed as a failure too.
        if (!download.writtenPath().isEmpty())
            ++written_;
        // FileDownload refuses with an empty text when its overwrite question is answered No. That
        // is how a kept file is recognised when the questions were not put beforehand.
        if (result.outcome != Outcome::Done && result.text.isEmpty())
            ++kept_;   // its own question answered No
        else if (result.outcome != Outcome::Done)
            failures_.append(QStringLiteral("File %1: %2").arg(request.rowIndex + 1).arg(result.text));
        setProgress(position, count_, FileDownload::Receiving, 100 * position / count_);
        emit fileFinished(position, download);
        // The failure line is already noted above; lostText only marks why the loop ended.
        if (download.deviceLost() && stopWhenDeviceLost_) {
            lostText = result.text;
            break;
        }
    }

    if (shared_) {
        shared_->setSuccessBoxShown(successBox);
        shared_->setFailureBoxShown(failureBox);
    }
    if (closing())
        return conclude(Outcome::Failed, countText(), Box::None);
    // A stop during the last file still leaves position equal to count_, so the flag has to be
    // tested too.
    const bool complete = position == count_ && !stopRequested_ && lostText.isEmpty();
    if (complete && failures_.isEmpty())
        return conclude(Outcome::Done, countText());
    QStringList lines = failures_;
    // A lost device has its own line among the failures, so "Stopped." is not added to it.
    if (stopRequested_ && lostText.isEmpty())
        lines.append(QStringLiteral("Stopped."));
    lines.append(countText());
    return conclude(Outcome::Failed, lines.join(QLatin1Char('\n')), Box::Error);
}

void DownloadBatch::showFileProgress(int position, const DeviceOperation::Progress& progress)
{
    // The file's own bar starts full until its first block: only what has arrived counts here.
    const double share = progress.total > 0 ? std::clamp(double(progress.done) / double(progress.total), 0.0, 1.0) : 0.0;
    // With one of four files finished and the second half received, the bar stands at 100 * 1.5 /
    // 4 = 37.
    setProgress(position, count_, progress.phase, int(100 * (position + share) / count_));
}

void DownloadBatch::stop()
{
    // The flag comes first, so the loop finds it set once the running download returns.
    stopRequested_ = true;
    if (running_)
        running_->giveUpWaiting();
}

void DownloadBatch::replyTimedOut()
{
    // A timeout that reaches the batch ends the running download and the files after it, by way of
    // stop().
    DeviceOperation::replyTimedOut();
    stop();
}
