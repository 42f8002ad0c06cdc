/*
 * Answers RecorderCommand as the device's recorder, from an in-memory list of files.
 * commandLength() tells how many bytes a command has, command() picks the list, download or
 * upload, and the conversation goes on through stream handlers that take the program's zero bytes
 * or upload chunks. Later rows and the blocks are thus sent when asked for, and a finished upload
 * joins files_, where later lists and downloads find it. Controls and counts are shared with test
 * threads under mutex_, which is let go before anything is sent.
 */
#include "sim/SimRecorder.h"

#include "link/Wire.h"
#include "recording/RecordFlags.h"
#include "recorder/RecorderProtocol.h"
#include "recording/RecordingEncoder.h"
#include "recorder/UploadChunks.h"
#include "sim/DemoBand.h"
#include "sim/DeviceSimulator.h"
#include "sim/SimDisplay.h"

#include <QtMath>

#include <algorithm>
#include <cmath>

using namespace RecorderProtocol;

namespace {

// The demo recordings: some seconds each, in blocks the device fills (the higher rates take more
// blocks a second).
struct DemoRecording {
    const char* code;
    int rateCode;
    quint8 layout;
    quint64 hz;
    int blocks;
};
constexpr DemoRecording DemoRecordings[] = {
    {"A ", 0, 0x00, 7074000, 310},      // about 6 s
    {"B1", 1, 0x01, 14074000, 660},     // 4 s
    {"B2", 2, 0x04, 10136000, 990},     // 3 s
    {"B3", 3, 0x05, 3573000, 1920},     // 3 s
};

const char TextDemo[] =
    "QVN recorder demo\r\n"
    "Frequency list of the evening:\r\n"
    "  3.573 MHz FT8\r\n  7.074 MHz FT8\r\n 10.136 MHz FT8\r\n 14.074 MHz FT8\r\n";

}   // namespace

SimRecorder::SimRecorder(DeviceSimulator& sim) : sim_(sim), files_(demoFiles())
{
    sim_.addCommand(RecorderCommand, [this](const QByteArray& b) { return commandLength(b); },
                    [this](const QByteArray& c) { command(c); });
}

// Asks for block 0 of the files made on demand. The File objects built here are thrown away, but
// the bands behind them are static and shared, so later simulators find them ready.
void SimRecorder::prepareDemoRecordings()
{
    for (const File& file : demoFiles()) {
        if (file.blockSource)
            file.blockSource(0);
    }
}

std::vector<SimRecorder::File> SimRecorder::demoFiles()
{
    std::vector<File> files;
    // One recording per rate, a band with signals worth hearing (DemoBand); their layouts cover
    // whole blocks, halves, sixteenths and both bits. Made once for the process, when a block is
    // first asked for.
    static const std::vector<std::shared_ptr<DemoBand>> bands = [] {
        std::vector<std::shared_ptr<DemoBand>> made;
        // The rate goes into bits 7 and 6 of the flags and the layout below them: rate 2 with
        // layout 0x04 gives 0x84.
        for (const DemoRecording& r : DemoRecordings)
            made.push_back(std::make_shared<DemoBand>(RecordFlags(quint8(r.rateCode << 6 | r.layout)), r.blocks));
        return made;
    }();
    for (size_t k = 0; k < bands.size(); ++k) {
        const std::shared_ptr<DemoBand> band = bands[k];
        File file;
        file.kindCode = DemoRecordings[k].code;
        file.frequencyHz = DemoRecordings[k].hz;
        file.record.flags = band->flags().value();
        file.record.announcedLength = quint32(band->blocks() * (4096 / UnitBytes));
        // The lambda's shared_ptr keeps the band alive as long as the file. The record itself gets
        // no data, so readers must look at blockSource first.
        file.blockSource = [band](quint32 index) { return band->block(index); };
        files.push_back(std::move(file));
    }
    File text;
    text.kindCode = "T ";
    text.record = DeviceRecords::textRecord(QByteArrayView(TextDemo));
    files.push_back(std::move(text));

    File picture;
    picture.kindCode = "S ";
    picture.liveScreen = true;
    picture.pictureLayout = DeviceRecords::SixteenthsLayout;
    // This record supplies just the length for the list; downloads build a new one from the screen
    // of that moment in recordLocked().
    picture.record = DeviceRecords::pictureRecord(SimDisplay::defaultScreen(), picture.pictureLayout);
    files.push_back(std::move(picture));

    File raw;
    raw.kindCode = "D ";
    raw.record = DeviceRecords::rawRecord(DeviceRecords::demoBytes(3 * 4096 + 1000, 7), RawFlags);
    files.push_back(std::move(raw));
    return files;
}

void SimRecorder::setFiles(std::vector<File> files)
{
    std::lock_guard<std::mutex> lock(mutex_);
    files_ = std::move(files);
}

void SimRecorder::addFile(File file)
{
    std::lock_guard<std::mutex> lock(mutex_);
    files_.push_back(std::move(file));
}

QByteArray SimRecorder::listRow(int index) const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return listRowLocked(index);
}

// The row shows numbers from 1, while index and the download command count from 0. An index
// outside the list makes at() throw.
QByteArray SimRecorder::listRowLocked(int index) const
{
    const File& file = files_.at(size_t(index));
    return DeviceRecords::formatListRow(quint32(index + 1), file.kindCode, file.record.announcedLength,
                                        file.frequencyHz);
}

// Caller holds mutex_, and reading the live screen takes SimDisplay's lock inside it; the display
// must therefore not call into the recorder while it holds its own.
DeviceRecords::Record SimRecorder::recordLocked(const File& file) const
{
    if (file.liveScreen)
        return DeviceRecords::pictureRecord(sim_.feature<SimDisplay>().screen(), file.pictureLayout);
    return file.record;
}

QByteArray SimRecorder::fileData(int index) const
{
    std::lock_guard<std::mutex> lock(mutex_);
    const File& file = files_.at(size_t(index));
    if (file.blockSource) {
        QByteArray data;
        for (quint32 i = 0; i < blockCount(file.record.announcedLength); ++i)
            data += file.blockSource(i);
        return data;
    }
    return recordLocked(file).data;
}

void SimRecorder::setDownloadAnswer(std::optional<quint32> word)
{
    std::lock_guard<std::mutex> lock(mutex_);
    downloadAnswer_ = word;
}

void SimRecorder::setOutOfSequenceBlock(int index)
{
    std::lock_guard<std::mutex> lock(mutex_);
    outOfSequence_ = index;
}

void SimRecorder::setSilentAfterBlocks(int count)
{
    std::lock_guard<std::mutex> lock(mutex_);
    silentAfter_ = count;
}

void SimRecorder::setCloseAfterBlocks(int count)
{
    std::lock_guard<std::mutex> lock(mutex_);
    closeAfter_ = count;
}

// Group 0 is the answer to the upload command, group k the one after chunk 4k. With nullopt the
// answer is held back, but the device goes on taking chunks.
void SimRecorder::setUploadAnswer(int group, std::optional<quint32> word)
{
    std::lock_guard<std::mutex> lock(mutex_);
    uploadAnswers_[group] = word;
}

void SimRecorder::setUploadWordAfterChunk(int chunk, quint32 word)
{
    std::lock_guard<std::mutex> lock(mutex_);
    uploadWordsAfterChunk_[chunk] = word;
}

void SimRecorder::setUploadDropAfterChunk(int chunk, bool reset)
{
    std::lock_guard<std::mutex> lock(mutex_);
    uploadDropAfter_ = chunk;
    uploadDropReset_ = reset;
}

void SimRecorder::resetControls()
{
    std::lock_guard<std::mutex> lock(mutex_);
    downloadAnswer_.reset();
    outOfSequence_ = -1;
    silentAfter_ = -1;
    closeAfter_ = -1;
    uploadAnswers_.clear();
    uploadWordsAfterChunk_.clear();
    uploadDropAfter_ = -1;
    uploadDropReset_ = false;
}

SimRecorder::Snapshot SimRecorder::snapshot() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    // This copy shares its buffers with arrived_, so the lists that grow in place get buffers of
    // their own before the lock is released.
    Snapshot now = arrived_;
    now.fileCount = int(files_.size());
    now.groupRequestsAt = unsharedCopy(arrived_.groupRequestsAt);
    now.uploadChunks = unsharedCopy(arrived_.uploadChunks);
    return now;
}

// Returns 0 until enough bytes are there. A download command has 3 bytes, the last being the file
// index; an upload command has 6, with the length word at offset 2.
int SimRecorder::commandLength(const QByteArray& buffered) const
{
    if (buffered.size() < 2)
        return 0;
    switch (quint8(buffered.at(1))) {
    case DownloadSubcommand:
        return buffered.size() >= 3 ? 3 : 0;
    case UploadSubcommand:
        return buffered.size() >= 6 ? 6 : 0;
    default:
        return 2;   // the list, or a subcommand the device ignores
    }
}

void SimRecorder::command(const QByteArray& bytes)
{
    switch (quint8(bytes.at(1))) {
    case ListSubcommand:
        startList();
        break;
    case DownloadSubcommand:
        startDownload(quint8(bytes.at(2)));
        break;
    case UploadSubcommand:
        {
            std::lock_guard<std::mutex> lock(mutex_);
            arrived_.lastUploadStart = bytes;
        }
        startUpload(Wire::wordAt(bytes, 2));
        break;
    default:
        break;
    }
}

// The first row goes out unasked and each zero byte fetches the next: with the 7 demo files, 7
// rows are sent and the seventh zero gets ResultListEnd.
void SimRecorder::startList()
{
    QByteArray out;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        ++arrived_.listRequests;
        phase_ = Phase::Listing;
        nextRow_ = 0;
        if (files_.empty()) {
            out = Wire::frame(resultWordMessage(ResultListEnd));
            phase_ = Phase::Idle;
        } else {
            out = Wire::frame(listRowMessage(listRowLocked(nextRow_++)));
        }
    }
    sim_.sendRaw(out);
    sim_.setStreamHandler([this](const QByteArray& b) { return takeListRequests(b); });
}

int SimRecorder::takeListRequests(const QByteArray& buffered)
{
    if (buffered.at(0) != 0)
        return -1;
    QByteArray out;
    bool over = false;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (nextRow_ < int(files_.size())) {
            out = Wire::frame(listRowMessage(listRowLocked(nextRow_++)));
        } else {
            out = Wire::frame(resultWordMessage(ResultListEnd));
            phase_ = Phase::Idle;
            over = true;
        }
    }
    sim_.sendRaw(out);
    if (over)
        sim_.clearStreamHandler();
    return 1;
}

// Answers with a file header or a result word; no block leaves before the first zero byte arrives.
// A set answer wins even when the index exists.
void SimRecorder::startDownload(int index)
{
    QByteArray out;
    bool blocksFollow = false;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        ++arrived_.downloadCommands;
        arrived_.lastDownloadCommand = RecorderProtocol::downloadCommand(index);
        arrived_.groupRequestsAt.clear();
        arrived_.groupRequests = 0;
        arrived_.blocksSent = 0;
        if (downloadAnswer_) {
            out = Wire::frame(resultWordMessage(*downloadAnswer_));
        } else if (index >= int(files_.size())) {
            out = Wire::frame(resultWordMessage(ResultNoFile));
        } else {
            const File& file = files_.at(size_t(index));
            file_ = index;
            source_ = file.blockSource;
            // For a file made on demand just flags and length are kept, since blockLocked()
            // fetches its blocks singly. Other files are copied, so later changes to the list or
            // screen do not reach this download.
            record_ = source_ ? DeviceRecords::Record{file.record.flags, file.record.announcedLength, {}}
                              : recordLocked(file);
            blockTotal_ = blockCount(record_.announcedLength);
            nextBlock_ = 0;
            phase_ = Phase::Downloading;
            blocksFollow = true;
            out = Wire::frame(fileHeaderMessage(record_.flags, record_.announcedLength));
        }
    }
    sim_.sendRaw(out);
    if (blocksFollow)
        sim_.setStreamHandler([this](const QByteArray& b) { return takeGroupRequests(b); });
}

QByteArray SimRecorder::blockLocked(quint32 index) const
{
    if (source_)
        return source_(index);
    return record_.block(index).toByteArray();
}

QByteArray SimRecorder::nextGroupLocked(bool& close)
{
    QByteArray out;
    // A group is 16 blocks or what is left: 310 blocks go out as 19 full groups and one of 6.
    for (int i = 0; i < 16 && nextBlock_ < blockTotal_; ++i) {
        // Limits are checked per block, so a group may be cut short: with silentAfter_ at 20 the
        // second group has 4 blocks. Silence wins if both limits are equal.
        if (silentAfter_ >= 0 && arrived_.blocksSent >= silentAfter_)
            break;
        if (closeAfter_ >= 0 && arrived_.blocksSent >= closeAfter_) {
            close = true;
            break;
        }
        quint16 sequence = blockSequence(nextBlock_);
        // Shifts the number by one whole block, so the program sees a jump although the data is
        // that of the right block.
        if (int(nextBlock_) == outOfSequence_)
            sequence = quint16(sequence + UnitsPerBlock);
        out += Wire::frame(dataBlockMessage(sequence, blockLocked(nextBlock_)));
        ++nextBlock_;
        ++arrived_.blocksSent;
    }
    return out;
}

int SimRecorder::takeGroupRequests(const QByteArray& buffered)
{
    if (buffered.at(0) != 0)
        return -1;
    QByteArray out;
    bool close = false;
    bool over = false;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        ++arrived_.groupRequests;
        arrived_.groupRequestsAt.append(arrived_.blocksSent);
        out = nextGroupLocked(close);
        over = nextBlock_ >= blockTotal_;
        if (over)
            phase_ = Phase::Idle;
    }
    if (!out.isEmpty() && !sim_.silent())
        sim_.sendRaw(out);
    if (close)
        sim_.closeConnection();
    // Zero bytes may still come after the last block; without this handler they would be read as
    // the start of commands.
    if (over)
        sim_.setStreamHandler([this](const QByteArray& b) { return takeLateGroupRequests(b); });
    return 1;
}

int SimRecorder::takeLateGroupRequests(const QByteArray& buffered)
{
    if (buffered.at(0) != 0)
        return -1;
    std::lock_guard<std::mutex> lock(mutex_);
    ++arrived_.groupRequests;
    return 1;
}

// Returns whether the upload goes on. A withheld answer counts as going on, so the device keeps
// taking chunks while the program waits for its word.
bool SimRecorder::answerUploadGroup(int group)
{
    std::optional<quint32> word = ResultAcknowledge;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        const auto it = uploadAnswers_.find(group);
        if (it != uploadAnswers_.end())
            word = it->second;
    }
    if (word)
        sim_.sendWord(*word);
    // Anything but the acknowledgement ends the upload on the device's side.
    return !word || *word == ResultAcknowledge;
}

void SimRecorder::startUpload(quint32 length)
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        phase_ = Phase::Uploading;
        uploadLength_ = length;
        // Rounds up: one byte more than a chunk's data makes two chunks, and length 0 makes none.
        chunksExpected_ = (length + UploadChunkData - 1) / UploadChunkData;
        uploaded_.clear();
        arrived_.uploadChunks.clear();
        arrived_.uploadComplete = false;
    }
    const bool goOn = answerUploadGroup(0);
    if (goOn && chunksExpected_ > 0)
        sim_.setStreamHandler([this](const QByteArray& b) { return takeChunks(b); });
    else {
        std::lock_guard<std::mutex> lock(mutex_);
        arrived_.uploadComplete = true;
        phase_ = Phase::Idle;
    }
}

int SimRecorder::takeChunks(const QByteArray& buffered)
{
    if (buffered.size() < UploadChunkLength)
        return 0;
    int group = -1;
    bool over = false;
    std::optional<quint32> wordAfterChunk;
    bool drop = false;
    bool reset = false;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        const QByteArray chunk = buffered.left(UploadChunkLength);
        arrived_.uploadChunks.append(chunk);
        const int count = int(arrived_.uploadChunks.size());
        if (const auto it = uploadWordsAfterChunk_.find(count); it != uploadWordsAfterChunk_.end())
            wordAfterChunk = it->second;
        drop = count == uploadDropAfter_;
        reset = uploadDropReset_;
        // The device keeps the file in its own order: each group of four back the right way.
        const quint32 offset = Wire::wordAt(chunk, 0);
        QByteArray data(UploadChunkData, Qt::Uninitialized);
        // The offset word fills chunk bytes 0 to 3. XOR with 3 mirrors each group of four: data
        // byte 0 comes from chunk byte 7, byte 3 from 4, byte 4 from 11.
        for (int i = 0; i < UploadChunkData; ++i)
            data[i] = chunk.at(4 + (i ^ 3));
        // Data is taken strictly in order: a repeated chunk or one past a gap is counted, but its
        // bytes are left out.
        if (offset == quint32(uploaded_.size()))
            uploaded_ += data;
        // Four chunks make a group, so 10 chunks are answered after the 4th and 8th; the 2 left
        // over get no group answer.
        if (arrived_.uploadChunks.size() % 4 == 0)
            group = int(arrived_.uploadChunks.size() / 4);
        over = quint32(arrived_.uploadChunks.size()) >= chunksExpected_;
        if (over) {
            // The last chunk arrives at full length too, so its bytes past the announced length
            // are cut off.
            uploaded_.truncate(uploadLength_);
            File file;
            file.kindCode = UploadKind;
            file.record = DeviceRecords::rawRecord(uploaded_, RawFlags);
            file.record.announcedLength = DeviceRecords::unitsFor(uploadLength_);
            files_.push_back(std::move(file));
            arrived_.uploadComplete = true;
            phase_ = Phase::Idle;
        }
    }
    // The chunk is already recorded, and the file too if it was the last, but neither the extra
    // word nor the group's answer goes out.
    if (drop) {
        if (reset)
            sim_.resetConnection();
        else
            sim_.closeConnection();
        // What is still on its way goes nowhere: the device is gone.
        sim_.setStreamHandler([](const QByteArray& b) { return int(b.size()); });
        return UploadChunkLength;
    }
    if (wordAfterChunk)
        sim_.sendWord(*wordAfterChunk);
    // answerUploadGroup() stands before !over so that a full last group is answered too. By then
    // the file is stored; an earlier refusal ends the upload without one.
    if (group > 0 && !answerUploadGroup(group) && !over) {
        std::lock_guard<std::mutex> lock(mutex_);
        phase_ = Phase::Idle;
        over = true;
    }
    if (over)
        sim_.clearStreamHandler();
    return UploadChunkLength;
}
