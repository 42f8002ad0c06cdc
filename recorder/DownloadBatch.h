#pragma once

#include "link/DeviceOperation.h"
#include "recorder/FileDownload.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class DisplayCopy;

// Several rows of the recorder's list copied into one folder, one file after the other, each by
// FileDownload exactly as a single row is. The window's batch puts every question about a file
// that is already there before the first transfer (a No skips that file, the others go on), so
// that the user need not stay beside it; the command line lets each download ask as it comes.
// A failure of one file (a row that cannot be copied, a read error, a file that cannot be
// written) is noted and the next file follows; a device that cannot be reached or stops
// answering ends the batch where it stands (the command line tries every row all the same).
// Progress is the whole batch: files finished of all, the running file's share in the bar.
class DownloadBatch : public DeviceOperation {
    Q_OBJECT
public:
    struct Row {
        int index = -1;   // the grid row, from 0
        QString text;
    };
    // How a file's download is run: by default its own run(); the command line runs it through
    // its runner, which prints the progress and the final text.
    using RunFile = std::function<void(FileDownload&)>;

    // Every file through the one download given (the window's, whose routes stay registered),
    // which shows no box of its own while the batch runs: the batch tells of all files at its end.
    DownloadBatch(DeviceLink& link, FileDownload& download, QObject* parent = nullptr);
    // A new download for each file, so that nothing of one file's failure is left for the next.
    DownloadBatch(DeviceLink& link, DisplayCopy& copy, QObject* parent = nullptr);
    ~DownloadBatch() override;

    void setRows(const QList<Row>& rows) { rows_ = rows; }
    const QList<Row>& rows() const { return rows_; }
    // What every file is asked for: folder, conversion, swap, format; the row is each file's own.
    void setRequest(const FileDownload::Request& request) { request_ = request; }
    // Every question before the first transfer (on by default).
    void setAskFirst(bool askFirst) { askFirst_ = askFirst; }
    // A lost device ends the batch (on by default); off, every row is tried all the same.
    void setStopWhenDeviceLost(bool stop) { stopWhenDeviceLost_ = stop; }
    void setRunFile(RunFile runFile) { runFile_ = std::move(runFile); }

    // Done when every file was written or kept by a No; Failed when one failed or the batch
    // stopped; Refused when there was nothing to copy or no connection. Its text names each
    // failed file with its failure's text, then how many files were written (countText()).
    Result run() override;
    // Gives up the running file's download and copies no further file.
    void stop();

    int writtenCount() const { return written_; }
    int keptCount() const { return kept_; }
    // "File 3: Error on reading file!", one per failed file, in the order they ran.
    const QStringList& failures() const { return failures_; }
    // "3 files written." or "2 of 3 files written.", and how many existing files were kept.
    QString countText() const;

signals:
    // Before each file's transfer: its place in the batch from 1, of `count`.
    void fileStarted(int position, int count, const QString& rowText);
    // After each file that ran, with the download that ran it (for what it wrote).
    void fileFinished(int position, const FileDownload& download);

protected:
    void replyTimedOut() override;

private:
    // The rows whose existing files the user keeps are taken out; the others may replace theirs.
    void askAboutExistingFiles(QList<FileDownload::Request>& requests);
    FileDownload& nextDownload();
    void showFileProgress(int position, const DeviceOperation::Progress& progress);
    FileDownload::Request requestFor(const Row& row) const;

    FileDownload* shared_ = nullptr;
    DisplayCopy* copy_ = nullptr;
    std::unique_ptr<FileDownload> own_;
    FileDownload* running_ = nullptr;
    RunFile runFile_;
    QList<Row> rows_;
    FileDownload::Request request_;
    bool askFirst_ = true;
    bool stopWhenDeviceLost_ = true;
    bool stopRequested_ = false;
    int count_ = 0;
    int written_ = 0;
    int kept_ = 0;
    QStringList failures_;
};
