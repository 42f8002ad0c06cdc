#pragma once

#include "app/RecordingPreview.h"
#include "recorder/DownloadBatch.h"
#include "recorder/FileDownload.h"
#include "recorder/FileListLoader.h"
#include "recorder/FileUpload.h"
#include "recording/Conversion.h"

#include <QDateTime>
#include <QString>
#include <QTimer>
#include <QWidget>

#include <atomic>
#include <memory>

class DeviceLink;
class DisplayCopy;
class QCheckBox;
class QComboBox;
class QLabel;
class QListWidget;
class QProgressBar;
class QPushButton;
class QTableWidget;
class QThread;

// The "Recorder" page: the device's file list, the download of the selected row into the chosen
// folder (converted by kind, or raw), and the upload of a ".HEX" file from that folder. Screen
// pictures go into the display copy. Several selected rows, or all rows, are copied in one go as
// a batch: every file as a single one would be (a screen picture also as its bitmap), the
// questions first, one bar for the whole. The folder (the working folder at start) and the format
// of converted recordings are kept only while the window runs. The selected local recording is
// previewed as a spectrogram with a line of its facts; a download selects the file it wrote. Each
// list row says its kind in words (tooltip, and the status line when selected).
//
// Convert turns the selected local file (raw ".HEX" recorder data, WAV, RF64 or SigMF) into the
// chosen format beside it, named and converted by Conversion as `qvnlink-cli convert --dir` does,
// on a thread of its own; the progress goes into the bar, the result line into the status line.
class RecorderPage : public QWidget {
    Q_OBJECT
public:
    // The folder a page starts in: the working folder unless one is set here (tests give pages a
    // folder of their own). The page keeps nothing between runs.
    static void setStartFolder(const QString& path);

    RecorderPage(DeviceLink& link, DisplayCopy& copy, QWidget* parent = nullptr);
    // Stops a conversion under way (nothing of it stays) and waits for its thread.
    ~RecorderPage() override;

    FileListLoader& fileListLoader() { return loader_; }
    FileDownload& fileDownload() { return download_; }
    DownloadBatch& downloadBatch() { return batch_; }
    // The caption of the button that started the batch, for the status line.
    const QString& batchCaption() const { return batchCaption_; }
    FileUpload& fileUpload() { return upload_; }
    RecordingPreview& preview() { return preview_; }

    // The download folder (`subfolderList`'s current directory).
    QString folder() const { return folder_; }
    void setFolder(const QString& path);

    // What a recording becomes, as chosen in formatChoice.
    RecordingOutput::Format format() const;
    void setFormat(RecordingOutput::Format format);
    // A conversion of a local file runs.
    bool converting() const { return convertThread_ != nullptr; }

    QPushButton* loadListButton = nullptr;
    QTableWidget* deviceFiles = nullptr;
    QPushButton* copyFileButton = nullptr;
    QPushButton* uploadButton = nullptr;
    // Every row of the list in one go.
    QPushButton* downloadAllButton = nullptr;
    // Converts the file selected in folderFiles into formatChoice's format, in the same folder.
    QPushButton* convertButton = nullptr;
    QCheckBox* decompressOption = nullptr;
    QCheckBox* swapOption = nullptr;
    // Beside decompressOption: what a recording becomes (RecordingOutput::formatName as item data).
    QComboBox* formatChoice = nullptr;
    QProgressBar* transferProgress = nullptr;
    QLabel* compressionRateLabel = nullptr;
    // The folder chooser: the folder's path and its subfolders ("..": one up; double-click opens).
    QLabel* folderLabel = nullptr;
    QListWidget* subfolderList = nullptr;
    // Every file of the folder; the selected one is the upload source.
    QListWidget* folderFiles = nullptr;
    // The selected file's spectrogram and the line of its facts (or why there is none).
    QLabel* previewPicture = nullptr;
    QLabel* previewFacts = nullptr;

signals:
    // An upload runs: no other page can be chosen until it has ended.
    void busyChanged(bool busy);
    // What the selected list row is, for the status line.
    void noted(const QString& text);
    // A local recording double-clicked: to be examined on the "Recording" page.
    void openRecordingRequested(const QString& fileName);
    // Another format was chosen in formatChoice.
    void formatChosen(RecordingOutput::Format format);

public slots:
    void loadList();
    void selectCell(int column, int row);
    // The selected row; several selected rows as a batch.
    void copyFile();
    void downloadAll();
    void uploadFile();
    void convertSelectedFile();
    void updateSwapOption();
    void openSubfolder();
    // Re-reads the folder's subfolders and files.
    void refreshFolder();
    // Previews the file selected in the folder's list, unless it is already shown.
    void previewSelectedFile();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void updateOperationControls();
    bool operationBusy() const;
    // Folder and conversion as the controls stand; the row is left to the caller.
    FileDownload::Request chosenRequest() const;
    void downloadRows(const QList<int>& rows, const QString& caption);
    void showProgress(const DeviceOperation::Progress& progress);
    void clearRows();
    void setRow(int index, const QString& text);
    void buildPreview(int x);
    void reloadListQuietly();
    void showCaptionOf(int column, int row);
    void finishConversion(const Conversion::Request& request, const Conversion::Result& result);
    void selectLocalFile(const QString& path);

    DeviceLink& link_;
    FileListLoader loader_;
    FileDownload download_;
    FileUpload upload_;
    DownloadBatch batch_;
    QString batchCaption_;
    QString folder_;
    RecordingPreview preview_;
    // The file the pane speaks of, as it was when its preview began.
    QString previewPath_;
    QDateTime previewStamp_;
    QTimer redrawPreview_;
    QThread* convertThread_ = nullptr;
    std::shared_ptr<std::atomic<bool>> stopConversion_;
};
