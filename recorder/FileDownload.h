#pragma once

#include "files/PlacedFile.h"
#include "link/DeviceOperation.h"
#include "link/Prompts.h"
#include "link/ReplyRoutes.h"
#include "recorder/DownloadBlocks.h"
#include "recorder/FileListRow.h"
#include "recording/RecordingOutput.h"

#include <QLocale>
#include <QString>
#include <QStringList>

#include <memory>
#include <vector>
#include <optional>

class DeviceLink;
class DisplayCopy;

// "Copy File": downloads the file of one list row into a folder. The device announces the file
// with a header and sends it in blocks of 4096 bytes, 16 per next-group request. Each block is
// written as it arrives (unchanged, word-reversed or decoded to WAV samples) to a temporary file
// beside the final one, which replaces the final file only when the download is complete; a
// failed or interrupted download removes it and leaves a file of the final name as it was. A
// screen picture with conversion is drawn into the display copy instead (and, when asked for,
// saved as its bitmap). Busy from the download command until the loop ends; progress is the
// units of 256 bytes received of the announced length. Registers the file header and the data
// block in the link's recorder table for as long as it lives; headers and blocks that come while
// no download runs are consumed and dropped.
class FileDownload : public DeviceOperation {
    Q_OBJECT
public:
    static const QString EmptyRowText;        // "File empty!"
    static const QString NoConnectionText;    // "No connection available!"
    static const QString CannotWriteText;     // "Cannot write file to disk!"
    static const QString OverwriteQuestion;   // "Datei schon vorhanden, überschreiben?"
    static const QString NoFileText;          // "No file to receive!"
    static const QString ReadErrorText;       // "Error on reading file!"
    static const QString NoResponseText;      // "Error: QVN doesn't respond!"
    static const QString PictureText;         // "File transfered to Display Copy!"
    static const QString LoadedText;          // "File loaded successfully!"
    static const QString RowOutOfReachText;   // a row the one-byte index cannot name
    static const QString Receiving;           // the phase, as progress names it
    // The question before an existing file is replaced: the words above, then the file's name.
    static QString overwriteQuestionFor(const QString& fileName);

    struct Request {
        int rowIndex = -1;     // the grid row, from 0
        QString rowText;       // its text; empty: "File empty!"
        QString folder;        // where the file goes
        bool convert = true;   // `CB_Deco`
        bool swap = false;     // `CB_Swap`
        // A screen picture with conversion is also saved, as the display copy's bitmap
        // "File<N>_<frequency>Hz.BMP" (the command line has no picture to look at).
        bool pictureToFile = false;
        // What a recording is converted to (a WAV as the device's program writes it by default)
        // and, for a WAV, whether an "auxi" chunk carries the centre frequency.
        RecordingOutput::Format format = RecordingOutput::Format::Wav;
        bool auxi = false;
        // Files of the names below may be replaced without the question: the user was asked
        // already (a batch asks all its questions before its first transfer).
        bool replaceAgreed = false;
    };

    // The files a download of `request` writes: `primary` is the one received into (empty for a
    // picture only drawn into the display copy), `all` every name it may write: a SigMF pair's
    // second file and, for a conversion of a row whose kind code names no kind, the ".HEX" name
    // a record of no known kind is kept under.
    struct Targets {
        QString primary;
        QStringList all;
    };
    static Targets targetsOf(const Request& request);

    FileDownload(DeviceLink& link, DisplayCopy& copy, QObject* parent = nullptr);
    ~FileDownload() override;

    void setRequest(const Request& request) { request_ = request; }
    const Request& request() const { return request_; }
    // The whole download; shows the final text and returns once the box is closed.
    Result run() override;

    // The file the last download wrote; empty when it wrote none.
    const QString& writtenPath() const { return written_; }
    // Why the file could not be created or written: its name and the system's reason. Empty
    // when nothing failed since the download began.
    QString fileError() const
    {
        if (!fileError_.isEmpty())
            return fileError_;
        return output_ ? output_->errorString() : temporary_.errorText();
    }
    // The right shift of the last recording written as a 16-bit WAV; none for other formats.
    std::optional<int> wav16Shift() const { return output_ ? output_->wav16Shift() : std::nullopt; }
    // The frames of the last recording written; none when it wrote no recording.
    std::optional<qint64> framesWritten() const
    {
        return output_ ? std::optional<qint64>(output_->frames()) : std::nullopt;
    }
    bool running() const { return receiving_; }
    // Whether the last run ended because the device could not be reached or stopped answering:
    // a download that follows cannot get through either.
    bool deviceLost() const { return deviceLost_; }
    const DownloadBlocks& blocks() const { return blocks_; }
    // Memory a download keeps no matter how long the file is.
    static constexpr int WriteBufferBytes = 1 << 16;

signals:
    // `L_Deco`: "Compression Rate: ..."
    void compressionRateChanged(const QString& text);
    // A file appeared or changed in the folder (`FLB_Files` refreshes).
    void folderChanged();

private:
    Result refuse(const QString& text, Box box = Box::Information);
    // The phases: the target file (asking before an existing one is replaced), the blocks, and
    // the file put in place with the final text.
    bool prepareFile();
    bool receive(const QByteArray& command);
    Result finishFile(bool complete);
    bool needsFile() const;
    QString undefinedKindName() const;
    bool openTemporary(const QString& finalName);
    void removeTemporary();
    // Completes the file: sizes for a WAV, the bitmap for a picture, then the rename.
    bool placeFile();
    bool write(const char* data, qint64 size);
    // A converted text record: the device's fill after the text (0xFF) is left out.
    bool writeText(const QByteArray& words);
    // The text, then the file and the system's reason when writing the file failed.
    QString withFileCause(const QString& text) const;
    // Says how many blocks of the recording did not decode as recorded data and where the first is.
    QString damageText() const;

    void takeHeader(const quint8* reply, int available);
    void takeBlock(const quint8* reply, int available);
    void fail(qint32 state);
    // Decodes the blocks of a recording taken since the last call and writes their samples, with
    // the compression rate after each block as its turn in the loop would have shown it (not after
    // the block that completes the file).
    void decodeTaken(const QLocale& rateLocale);

    DisplayCopy& copy_;
    Request request_;
    FileListRow row_;
    QString finalName_;
    QStringList agreed_;   // names that may be written: absent when asked, or replacing agreed
    QString fileError_;
    PlacedFile temporary_;   // open while a file is being received
    std::unique_ptr<RecordingOutput> output_;   // a recording's samples, into temporary_
    QString written_;
    DownloadBlocks blocks_;
    BlockHandling handling_ = BlockHandling::Unchanged;
    bool receiving_ = false;   // headers and blocks go somewhere
    bool deviceLost_ = false;
    bool headerSeen_ = false;
    bool failed_ = false;      // nothing more is taken once a block went wrong
    bool mismatch_ = false;
    // Blocks of a recording that did not decode as recorded data: how many, and where the first
    // one is (its index from 0 and the first frame it gave).
    qint64 damagedBlocks_ = 0;
    qint64 firstDamagedBlock_ = -1;
    qint64 firstDamagedFrame_ = -1;
    qint64 decodedFrames_ = 0;
    qint64 pendingFill_ = 0;   // fill bytes held back: written only if text follows
    // A recording's blocks of the current group, taken but not decoded yet: the next group is
    // asked for first, so that the device sends it while these are decoded. With the block
    // counter after each.
    QByteArray taken_;
    std::vector<quint32> takenCounters_;
    ReplyRoutes::Registration headerRoute_;
    ReplyRoutes::Registration blockRoute_;
};
