#pragma once

#include "recorder/DeviceRecords.h"
#include "sim/SimFeature.h"

#include <QByteArray>
#include <QList>

#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <vector>

class DeviceSimulator;

// The device's recorder: a list of stored files, rows formatted as the device formats them, the
// list pulled row by row, downloads in groups of up to 16 blocks (one next-group request each),
// and uploads that become new files. Starts with demo files: a recording at each of the four
// rates (tones and noise, every block layout among them), a text record, a picture of the
// device's own screen and raw data. Test controls bend the answers the ways a device can fail.
class SimRecorder : public SimFeature {
public:
    struct File {
        QByteArray kindCode;          // two characters: "A ", "B1" .. "B3", "S ", "T ", ...
        quint64 frequencyHz = 0;
        DeviceRecords::Record record;
        // The screen as it is when the file is downloaded (the record's data is made then).
        bool liveScreen = false;
        quint8 pictureLayout = 0;
        // Blocks made on demand for files too long to hold (block index from 0; 4096 bytes).
        std::function<QByteArray(quint32 index)> blockSource;
    };

    // The kind code uploaded files are listed with; they are stored under undefined flags.
    static constexpr char UploadKind[] = "D ";
    static constexpr quint8 RawFlags = 0x60;

    explicit SimRecorder(DeviceSimulator& sim);
    SimRecorder(const SimRecorder&) = delete;
    SimRecorder& operator=(const SimRecorder&) = delete;

    // What arrived, and the files stored, as one consistent picture.
    struct Snapshot {
        int fileCount = 0;
        int listRequests = 0;
        int downloadCommands = 0;
        QByteArray lastDownloadCommand;
        // Next-group requests of the last download, with the blocks sent before each.
        QList<int> groupRequestsAt;
        // Every next-group request (one zero byte) that came after the last download command,
        // those that came after the last group and were not acted on included.
        int groupRequests = 0;
        int blocksSent = 0;
        // Chunks of the last upload, as they arrived (260 bytes each).
        QList<QByteArray> uploadChunks;
        QByteArray lastUploadStart;
        bool uploadComplete = false;
    };

    // --- Content (any thread) -------------------------------------------------------------------
    static std::vector<File> demoFiles();
    // Makes the demo recordings now (once for the process) rather than when a block is first
    // asked for: a slow machine then never takes the making for a device that does not answer.
    static void prepareDemoRecordings();
    void setFiles(std::vector<File> files);
    void addFile(File file);
    // The row the device sends for file `index` (from 0).
    QByteArray listRow(int index) const;
    // The stored data of file `index`, whole blocks (a live screen as it is now).
    QByteArray fileData(int index) const;

    // --- Test controls (any thread) -------------------------------------------------------------
    // The answer to the download command instead of the file header (4, 6, ...).
    void setDownloadAnswer(std::optional<quint32> word);
    // Block `index` (from 0) of every download carries a wrong sequence value.
    void setOutOfSequenceBlock(int index);
    // Nothing more after `count` blocks of a download; -1: no limit.
    void setSilentAfterBlocks(int count);
    // The connection closed by the device after `count` blocks of a download; -1: never.
    void setCloseAfterBlocks(int count);
    // The answer to upload group `group` (0: the start command, k: after chunk 4k).
    void setUploadAnswer(int group, std::optional<quint32> word);
    // A word sent when upload chunk `chunk` (from 1) has arrived, whether or not a group ends
    // there (a refusal of a last short group).
    void setUploadWordAfterChunk(int chunk, quint32 word);
    // The connection closed (or reset) by the device once upload chunk `chunk` (from 1) has
    // arrived; -1: never.
    void setUploadDropAfterChunk(int chunk, bool reset = false);
    void resetControls();

    // --- What arrived (any thread) --------------------------------------------------------------
    Snapshot snapshot() const;

private:
    enum class Phase { Idle, Listing, Downloading, Uploading };

    int commandLength(const QByteArray& buffered) const;
    void command(const QByteArray& bytes);
    void startList();
    void startDownload(int index);
    void startUpload(quint32 length);
    int takeListRequests(const QByteArray& buffered);
    int takeGroupRequests(const QByteArray& buffered);
    // After the last group: further requests are counted, anything else is a command again.
    int takeLateGroupRequests(const QByteArray& buffered);
    int takeChunks(const QByteArray& buffered);
    // The next up to 16 blocks; caller holds mutex_.
    QByteArray nextGroupLocked(bool& close);
    QByteArray blockLocked(quint32 index) const;
    DeviceRecords::Record recordLocked(const File& file) const;
    QByteArray listRowLocked(int index) const;
    // Sends the group's answer; false when it ends the upload.
    bool answerUploadGroup(int group);

    DeviceSimulator& sim_;
    mutable std::mutex mutex_;   // guards everything below
    std::vector<File> files_;
    Phase phase_ = Phase::Idle;
    int nextRow_ = 0;
    // The running download.
    int file_ = -1;
    DeviceRecords::Record record_;
    std::function<QByteArray(quint32)> source_;
    quint32 blockTotal_ = 0;
    quint32 nextBlock_ = 0;
    // The running upload.
    quint32 uploadLength_ = 0;
    quint32 chunksExpected_ = 0;
    QByteArray uploaded_;
    // Controls.
    std::optional<quint32> downloadAnswer_;
    int outOfSequence_ = -1;
    int silentAfter_ = -1;
    int closeAfter_ = -1;
    std::map<int, std::optional<quint32>> uploadAnswers_;
    std::map<int, quint32> uploadWordsAfterChunk_;
    int uploadDropAfter_ = -1;
    bool uploadDropReset_ = false;
    // What arrived; `snapshot()` hands out a copy (its file count filled in then).
    Snapshot arrived_;
};
