#include "recorder/FileDownload.h"

#include "display/BitmapWriter.h"
#include "display/DisplayCopy.h"
#include "link/DeviceLink.h"
#include "link/Wire.h"
#include "recorder/LocalFileName.h"
#include "recorder/RecorderProtocol.h"
#include "recording/RecordingDecoder.h"

#include <QDir>
#include <QFileInfo>
#include <QLocale>
#include <QStringList>

#include <algorithm>

#include <cerrno>
#include <cstring>

const QString FileDownload::EmptyRowText = QStringLiteral("File empty!");
const QString FileDownload::NoConnectionText = QStringLiteral("No connection available!");
const QString FileDownload::CannotWriteText = QStringLiteral("Cannot write file to disk!");
const QString FileDownload::OverwriteQuestion = QStringLiteral("Datei schon vorhanden, überschreiben?");
const QString FileDownload::NoFileText = QStringLiteral("No file to receive!");
const QString FileDownload::ReadErrorText = QStringLiteral("Error on reading file!");
const QString FileDownload::NoResponseText = QStringLiteral("Error: QVN doesn't respond!");
const QString FileDownload::PictureText = QStringLiteral("File transfered to Display Copy!");
const QString FileDownload::LoadedText = QStringLiteral("File loaded successfully!");
const QString FileDownload::RowOutOfReachText =
    QStringLiteral("Only the first 256 files of the list can be copied!");
const QString FileDownload::Receiving = QStringLiteral("receiving");

QString FileDownload::overwriteQuestionFor(const QString& fileName)
{
    return QStringLiteral("%1 \"%2\"").arg(OverwriteQuestion, fileName);
}

namespace {
constexpr qint32 Waiting = qint32(RecorderProtocol::ResultAcknowledge);
constexpr qint32 GoOn = qint32(RecorderProtocol::ResultGoOn);
constexpr qint32 ReadError = qint32(RecorderProtocol::ResultReadError);
constexpr qint32 NoFile = qint32(RecorderProtocol::ResultNoFile);
}   // namespace

FileDownload::FileDownload(DeviceLink& link, DisplayCopy& copy, QObject* parent)
    : DeviceOperation(link, parent), copy_(copy)
{
    headerRoute_ = link.replies().registerReply(RoutingTable::Recorder, RecorderProtocol::FileHeaderCode,
                                      RecorderProtocol::FileHeaderLength,
                                      [this](const quint8* reply, int available) { takeHeader(reply, available); });
    blockRoute_ = link.replies().registerReply(RoutingTable::Recorder, RecorderProtocol::DataBlockCode, RecorderProtocol::DataBlockLength,
                                     [this](const quint8* reply, int available) { takeBlock(reply, available); });
}

FileDownload::~FileDownload()
{
    removeTemporary();
}

FileDownload::Result FileDownload::refuse(const QString& text, Box box)
{
    return conclude(Outcome::Refused, text, box);
}

namespace {

bool writesFile(const FileListRow& row, const FileDownload::Request& request)
{
    return !(request.convert && row.isPicture()) || request.pictureToFile;
}

QString undefinedKindNameFor(const QString& finalName)
{
    const QFileInfo info(finalName);
    return info.dir().filePath(info.completeBaseName() + QStringLiteral(".HEX"));
}

}   // namespace

bool FileDownload::needsFile() const
{
    return writesFile(row_, request_);
}

QString FileDownload::undefinedKindName() const
{
    return undefinedKindNameFor(finalName_);
}

FileDownload::Targets FileDownload::targetsOf(const Request& request)
{
    const FileListRow row(request.rowText);
    Targets targets;
    if (!writesFile(row, request))
        return targets;
    targets.primary = (request.convert && row.isPicture())
                          ? QDir(request.folder).filePath(localFileBaseName(request.rowIndex, row, QStringLiteral(".BMP")))
                          : buildLocalFileName(request.folder, request.rowIndex, row, request.convert);
    targets.all = QStringList{targets.primary};
    // A recording as SigMF is two files named after the WAV the rule names.
    if (request.convert && targets.primary.endsWith(QLatin1String(".WAV"))) {
        const QString named = RecordingOutput::nameInFormat(targets.primary, request.format);
        targets.all = RecordingOutput::fileNames(named, request.format);
        targets.primary = RecordingOutput::primaryName(named, request.format);
    }
    // A conversion of a row whose kind code names no kind may end as the ".HEX" a record of no
    // known kind is kept under.
    if (!targets.all.contains(targets.primary))
        targets.all.append(targets.primary);
    const bool namesNoKind = !row.isText() && !row.isPicture() && row.rateCode() < 0;
    const QString undefined = undefinedKindNameFor(targets.primary);
    if (request.convert && namesNoKind && !targets.all.contains(undefined))
        targets.all.append(undefined);
    return targets;
}

FileDownload::Result FileDownload::run()
{
    written_.clear();
    output_.reset();
    fileError_.clear();
    agreed_.clear();
    deviceLost_ = false;
    row_ = FileListRow(request_.rowText);
    if (row_.isEmpty())
        return refuse(EmptyRowText);
    if (!link_.linkIndicator()) {
        deviceLost_ = true;
        return refuse(NoConnectionText);
    }
    if (!row_.readable())
        return refuse(FileListRow::TooShortText);
    const QByteArray command = RecorderProtocol::downloadCommand(request_.rowIndex);
    if (command.isEmpty())
        return refuse(RowOutOfReachText);
    if (!prepareFile())
        return result();
    finalText_ = CannotWriteText;

    blocks_ = DownloadBlocks();
    headerSeen_ = false;
    failed_ = false;
    mismatch_ = false;
    damagedBlocks_ = 0;
    firstDamagedBlock_ = -1;
    firstDamagedFrame_ = -1;
    decodedFrames_ = 0;
    setBusy(true);
    // A full bar until the first block arrives.
    setProgress(0, 0, Receiving, 100);
    receiving_ = true;
    const bool complete = receive(command);
    receiving_ = false;
    return finishFile(complete);
}

bool FileDownload::prepareFile()
{
    const Targets planned = targetsOf(request_);
    finalName_ = planned.primary;
    if (!needsFile())
        return true;
    const QStringList& targets = planned.all;
    // All of it before the download command: a question after the transfer would throw the
    // transfer away on No, and a folder in the way would be found only at the very end.
    for (const QString& target : targets) {
        if (QFileInfo(target).isDir()) {
            fileError_ = PlacedFile::cannotWriteText(QDir::toNativeSeparators(target),
                                                     QString::fromLocal8Bit(std::strerror(EISDIR)));
            refuse(CannotWriteText, Box::Error);
            return false;
        }
    }
    for (const QString& target : targets) {
        if (QFileInfo::exists(target) && !request_.replaceAgreed
            && !link_.prompts().ask(overwriteQuestionFor(QDir::toNativeSeparators(target)), Prompts::Icon::Error)) {
            refuse({});
            return false;
        }
        agreed_.append(target);
    }
    if (!openTemporary(finalName_)) {
        refuse(CannotWriteText, Box::Error);
        return false;
    }
    return true;
}

bool FileDownload::receive(const QByteArray& command)
{
    const auto answered = [this] { return reply_ != Waiting; };
    reply_ = Waiting;
    QLocale rateLocale;
    rateLocale.setNumberOptions(rateLocale.numberOptions() | QLocale::OmitGroupSeparator);
    Wait wait = exchange(command, answered, link_.timing().downloadStartMs);
    for (;;) {
        if (wait != Wait::Answered || !awaiting_)
            return false;
        disarmReplyTimer();
        if (mismatch_) {
            finalText_ = KindMismatchText;
            return false;
        }
        if (reply_ == NoFile) {
            finalText_ = NoFileText;
            return false;
        }
        if (reply_ != GoOn || failed_) {
            // 4, a block out of sequence, a failed write, or a word no download expects. A failed
            // write is the disk's fault, not the device's: the file and the system's reason follow.
            finalText_ = withFileCause(ReadErrorText);
            return false;
        }
        if (blocks_.complete()) {
            decodeTaken(rateLocale);
            if (failed_) {
                finalText_ = withFileCause(ReadErrorText);
                return false;
            }
            return true;
        }
        armReplyTimer(link_.timing().replyMs);
        reply_ = Waiting;
        const bool groupEnds = blocks_.groupRequestDue();
        if (groupEnds)
            send(RecorderProtocol::nextGroupRequest());
        if (handling_ == BlockHandling::Decode) {
            // A recording's group is decoded once the next one is asked for: the device sends
            // while the program decodes. Its rates are shown then, one per block as ever.
            if (groupEnds) {
                decodeTaken(rateLocale);
                if (failed_) {
                    finalText_ = withFileCause(ReadErrorText);
                    return false;
                }
            }
        } else if (const std::optional<QString> rate = blocks_.compressionRateText(rateLocale)) {
            emit compressionRateChanged(*rate);
        }
        wait = await(answered);
    }
}

FileDownload::Result FileDownload::finishFile(bool complete)
{
    const bool answered = awaiting_;
    Outcome outcome = Outcome::Failed;
    if (!answered) {
        deviceLost_ = true;
        finalText_ = NoResponseText;
    } else if (complete) {
        if (handling_ != BlockHandling::ReverseWords)
            setProgress(blocks_.announcedLength(), blocks_.announcedLength(), Receiving, 100);
        const bool picture = handling_ == BlockHandling::Picture;
        if (!needsFile() || placeFile()) {
            finalText_ = picture ? PictureText : LoadedText;
            outcome = Outcome::Done;
            if (damagedBlocks_ > 0) {
                // The file is there, whole, but is not all a recording: no plain success.
                finalText_ = damageText();
                outcome = Outcome::Failed;
            }
        } else {
            finalText_ = withFileCause(CannotWriteText);
        }
    }
    removeTemporary();
    if (!written_.isEmpty() || outcome == Outcome::Failed)
        emit folderChanged();
    return conclude(outcome, finalText_);
}

QString FileDownload::withFileCause(const QString& text) const
{
    // The cause first: it is what the user has to act on.
    return fileError().isEmpty() ? text : fileError() + QLatin1Char('\n') + text;
}

QString FileDownload::damageText() const
{
    const RecordFlags flags(blocks_.recordFlags());
    return QStringLiteral("%1 of %2 blocks do not decode as recorded data (damaged or erased memory, or other data); "
                          "the first is block %3 (byte %4 of the recording's data, %5 s into the recording). The file "
                          "was written whole, as decoded: %6")
        .arg(damagedBlocks_)
        .arg(blocks_.blockCounter() / RecorderProtocol::UnitsPerBlock)
        .arg(firstDamagedBlock_ + 1)
        .arg(firstDamagedBlock_ * RecordingBlockSize)
        .arg(double(firstDamagedFrame_) / double(flags.sampleRate()), 0, 'f', 3)
        .arg(QDir::toNativeSeparators(written_));
}

bool FileDownload::openTemporary(const QString& finalName)
{
    removeTemporary();
    temporary_.setFinalName(finalName);
    return temporary_.open();
}

void FileDownload::removeTemporary()
{
    // The output stays until the next download, so that its failure can still be told.
    if (output_)
        output_->cancel();
    temporary_.cancel();
}

bool FileDownload::write(const char* data, qint64 size)
{
    return temporary_.isOpen() && temporary_.write(data, size) == size;
}

bool FileDownload::placeFile()
{
    finalText_ = CannotWriteText;
    QString target = finalName_;
    if (handling_ == BlockHandling::Decode) {
        if (!output_ || !output_->finish())
            return false;
        written_ = output_->mainName();
        return true;
    }
    if (handling_ == BlockHandling::Picture) {
        const QByteArray bitmap = bmpBytes(copy_.image());
        if (!write(bitmap.constData(), bitmap.size()))
            return false;
    } else if (handling_ == BlockHandling::Unchanged && request_.convert
               && blocks_.kind() == DownloadKind::Undefined) {
        // A record of a kind we do not know is kept as it came, under the name that says so.
        target = undefinedKindName();
    }
    if (!temporary_.commitAs(target))
        return false;
    written_ = target;
    return true;
}

bool FileDownload::writeText(const QByteArray& words)
{
    // The fill is held back as a count: written only when text follows it, so the file ends with
    // the last byte of text whatever the length of the fill.
    const qsizetype end = textEnd(words);
    if (end == 0) {
        pendingFill_ += words.size();
        return true;
    }
    static const QByteArray fill(4096, char(TextFillByte));
    while (pendingFill_ > 0) {
        const qint64 piece = qMin<qint64>(pendingFill_, fill.size());
        if (!write(fill.constData(), piece))
            return false;
        pendingFill_ -= piece;
    }
    pendingFill_ = words.size() - end;
    return write(words.constData(), end);
}

void FileDownload::decodeTaken(const QLocale& rateLocale)
{
    const RecordFlags flags(blocks_.recordFlags());
    const auto* block = reinterpret_cast<const uchar*>(taken_.constData());
    for (size_t i = 0; i < takenCounters_.size() && !failed_; ++i, block += RecordingBlockSize) {
        uchar samples[MaxDecodedBlockBytes];
        const DecodedBlock decoded = decodeRecordingBlockJudged(block, flags, request_.swap, samples);
        const int produced = decoded.bytes;
        const quint32 counter = takenCounters_[i];
        if (!decoded.recorded() && damagedBlocks_++ == 0) {
            firstDamagedBlock_ = counter / RecorderProtocol::UnitsPerBlock - 1;
            firstDamagedFrame_ = decodedFrames_;
        }
        decodedFrames_ += produced / flags.frameBytes();
        if (!output_ || !output_->append(samples, produced)) {
            fail(ReadError);
            break;
        }
        blocks_.addOutput(quint64(produced));
        // The block that completes the file shows no rate.
        const bool completes = blocks_.announcedLength() != 0 && counter >= blocks_.announcedLength();
        if (!completes) {
            if (const std::optional<QString> rate = compressionRateText(blocks_.outputBytes(), counter, rateLocale))
                emit compressionRateChanged(*rate);
        }
    }
    taken_.resize(0);   // keeps its room for the next group
    takenCounters_.clear();
}

void FileDownload::fail(qint32 state)
{
    failed_ = true;
    reply_ = state;
}

void FileDownload::takeHeader(const quint8* reply, int available)
{
    const std::optional<RecorderProtocol::FileHeader> header = RecorderProtocol::fileHeader(reply, available);
    if (!header || !receiving_ || failed_ || mismatch_)
        return;
    if (headerSeen_) {
        // A second file inside this one would leave a file of two halves.
        fail(ReadError);
        return;
    }
    headerSeen_ = true;
    pendingFill_ = 0;
    taken_.resize(0);
    taken_.reserve(RecorderProtocol::UnitsPerGroup / RecorderProtocol::UnitsPerBlock * RecordingBlockSize);
    takenCounters_.clear();
    blocks_.start(*header);
    blocks_.resetOutput();
    handling_ = blockHandling(header->recordFlags, request_.convert);
    // A picture row copied into the display copy has no file for anything else to go to.
    const bool nowhere = !temporary_.isOpen() && handling_ != BlockHandling::Picture;
    // A row that names a kind but brings a record of none: its ".HEX" name was not asked about,
    // and a file there is not replaced unasked.
    const bool unasked = handling_ == BlockHandling::Unchanged && request_.convert
                         && blocks_.kind() == DownloadKind::Undefined && !agreed_.contains(undefinedKindName())
                         && QFileInfo::exists(undefinedKindName());
    if (!headerMatchesRow(row_, header->recordFlags) || nowhere || unasked) {
        mismatch_ = true;
        reply_ = GoOn;
        return;
    }
    if (handling_ == BlockHandling::Decode) {
        RecordingOutput::Settings settings;
        settings.format = request_.format;
        settings.auxi = request_.auxi;
        bool isNumber = false;
        const qint64 frequency = fileNameFrequency(row_).toLongLong(&isNumber);
        if (isNumber)
            settings.centreFrequency = frequency;
        settings.description = request_.rowText;
        const RecordFlags flags(header->recordFlags);
        output_ = std::make_unique<RecordingOutput>(temporary_, settings);
        if (!output_->begin(quint32(flags.sampleRate()), flags.bytesPerSample())) {
            fail(ReadError);
            return;
        }
    }
    setProgress(0, blocks_.announcedLength(), Receiving, blocks_.progressPercent());
    reply_ = GoOn;
}

void FileDownload::takeBlock(const quint8* reply, int available)
{
    const std::optional<RecorderProtocol::DataBlock> block = RecorderProtocol::dataBlock(reply, available);
    // Blocks before the header, after the end or after a fault have nowhere to go.
    if (!block || !receiving_ || !headerSeen_ || failed_ || mismatch_ || blocks_.complete())
        return;
    if (!blocks_.inSequence(block->sequence)) {
        fail(ReadError);
        blocks_.countBlock();
        return;
    }
    reply_ = GoOn;
    const char* data = block->data.constData();
    const int size = int(block->data.size());
    switch (handling_) {
    case BlockHandling::Unchanged:
        if (!write(data, size))
            fail(ReadError);
        blocks_.addOutput(quint64(size));
        break;
    case BlockHandling::ReverseWords: {
        const QByteArray reversed = reverseWords(block->data);
        if (!(request_.convert ? writeText(reversed) : write(reversed.constData(), reversed.size())))
            fail(ReadError);
        break;
    }
    case BlockHandling::Decode:
        // Decoded by decodeTaken(), once the group is complete and the next one asked for.
        taken_.append(data, size);
        takenCounters_.push_back(blocks_.blockCounter() + RecorderProtocol::UnitsPerBlock);
        break;
    case BlockHandling::Picture:
        drawPictureBlock(copy_.picture(), blocks_.pictureColumn(), block->data, blocks_.recordFlags());
        blocks_.countPictureBlock();
        copy_.notifyPictureChanged();
        break;
    }
    blocks_.countBlock();
    setProgress(blocks_.blockCounter(), blocks_.announcedLength(), Receiving, blocks_.progressPercent());
}
