#include "recorder/FileDownload.h"

#include "display/BitmapWriter.h"
#include "display/DisplayCopy.h"
#include "link/DeviceLink.h"
#include "link/Wire.h"
#include "recorder/LocalFileName.h"
#include "recorder/RecorderProtocol.h"
#include "recorder/RecordingDecoder.h"
#include "recorder/WavHeader.h"

#include <QDir>
#include <QFileInfo>
#include <QRandomGenerator>

#include <cerrno>
#include <cstdio>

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

namespace {
constexpr qint32 Waiting = qint32(RecorderProtocol::ResultAcknowledge);
constexpr qint32 GoOn = qint32(RecorderProtocol::ResultGoOn);
constexpr qint32 ReadError = qint32(RecorderProtocol::ResultReadError);
constexpr qint32 NoFile = qint32(RecorderProtocol::ResultNoFile);
}   // namespace

FileDownload::FileDownload(DeviceLink& link, DisplayCopy& copy, QObject* parent)
    : DeviceOperation(link, parent), copy_(copy)
{
    headerRoute_ = link.registerReply(RoutingTable::Recorder, Wire::Recorder::FileHeader,
                                      Wire::Recorder::FileHeaderSize,
                                      [this](const quint8* reply, int available) { takeHeader(reply, available); });
    blockRoute_ = link.registerReply(RoutingTable::Recorder, Wire::Recorder::DataBlock, Wire::Recorder::DataBlockSize,
                                     [this](const quint8* reply, int available) { takeBlock(reply, available); });
}

FileDownload::~FileDownload()
{
    removeTemporary();
}

FileDownload::Result FileDownload::refuse(const QString& text, Prompts::Icon icon)
{
    const Result result = finish(Outcome::Refused, text);
    if (!text.isEmpty())
        link_.prompts().message(text, icon, Prompts::Buttons::Ok);
    return result;
}

bool FileDownload::needsFile() const
{
    return !(request_.convert && row_.isPicture()) || request_.pictureToFile;
}

FileDownload::Result FileDownload::run()
{
    written_.clear();
    row_ = FileListRow(request_.rowText);
    link_.ResultText = EmptyRowText;
    if (row_.isEmpty())
        return refuse(EmptyRowText);
    link_.ResultText = CannotWriteText;
    if (!link_.linkIndicator())
        return refuse(NoConnectionText);
    if (!row_.readable())
        return refuse(FileListRow::TooShortText);
    const QByteArray command = RecorderProtocol::downloadCommand(request_.rowIndex);
    if (command.isEmpty())
        return refuse(RowOutOfReachText);

    if (needsFile()) {
        finalName_ = (request_.convert && row_.isPicture())
                         ? QDir(request_.folder).filePath(localFileBaseName(request_.rowIndex, row_, QStringLiteral(".BMP")))
                         : buildLocalFileName(request_.folder, request_.rowIndex, row_, request_.convert);
        if (QFileInfo::exists(finalName_) && !link_.prompts().ask(OverwriteQuestion, Prompts::Icon::Error))
            return refuse({});
        if (!openTemporary(finalName_))
            return refuse(CannotWriteText, Prompts::Icon::Error);
    } else {
        finalName_.clear();
    }

    blocks_ = DownloadBlocks();
    headerSeen_ = false;
    failed_ = false;
    mismatch_ = false;
    setBusy(true);
    // A full bar until the first block arrives.
    setProgress(0, 0, Receiving, 100);
    link_.restartReplyTimer(link_.timing().downloadStartMs);
    link_.AwaitingReply = true;

    receiving_ = true;
    link_.TransferState = Waiting;
    link_.SendToDevice(command);

    bool complete = false;
    while (link_.AwaitingReply && !link_.shuttingDown()) {
        link_.waitUntil([this] { return link_.TransferState != Waiting || !link_.AwaitingReply; });
        link_.stopReplyTimer();
        if (!link_.AwaitingReply)
            break;
        const qint32 state = link_.TransferState;
        if (mismatch_) {
            link_.ResultText = KindMismatchText;
            break;
        }
        if (state == NoFile) {
            link_.ResultText = NoFileText;
            break;
        }
        if (state != GoOn || failed_) {
            // 4, a block out of sequence, a failed write, or a word no download expects.
            link_.ResultText = ReadErrorText;
            break;
        }
        if (!blocks_.complete()) {
            link_.Timer.start();
            link_.TransferState = Waiting;
            if (blocks_.groupRequestDue())
                link_.SendToDevice(RecorderProtocol::nextGroupRequest());
            if (const std::optional<QString> rate = blocks_.compressionRateText())
                emit compressionRateChanged(*rate);
            continue;
        }
        complete = true;
        break;
    }
    receiving_ = false;
    const bool answered = link_.AwaitingReply;
    link_.AwaitingReply = false;
    link_.stopReplyTimer();

    Outcome outcome = Outcome::Failed;
    if (!answered) {
        link_.ResultText = NoResponseText;
    } else if (complete) {
        if (handling_ != BlockHandling::ReverseWords)
            setProgress(blocks_.announcedLength(), blocks_.announcedLength(), Receiving, 100);
        const bool picture = handling_ == BlockHandling::Picture;
        if (!needsFile() || placeFile()) {
            link_.ResultText = picture ? PictureText : LoadedText;
            outcome = Outcome::Done;
        } else if (link_.ResultText.isEmpty()) {
            // The other name was refused: the old file stays, nothing more is said.
            removeTemporary();
            const Result result = finish(Outcome::Refused, {});
            setBusy(false);
            return result;
        } else {
            link_.ResultText = CannotWriteText;
        }
    }
    removeTemporary();
    if (!written_.isEmpty() || outcome == Outcome::Failed)
        emit folderChanged();
    setBusy(false);

    const Result result = finish(outcome, link_.ResultText);
    if (!link_.shuttingDown())
        link_.prompts().inform(result.text);
    return result;
}

bool FileDownload::openTemporary(const QString& finalName)
{
    removeTemporary();
    // A name of our own beside the final file, so the rename stays inside one file system;
    // NewOnly never takes over a file that is already there.
    const QFileInfo info(finalName);
    for (int attempt = 0; attempt < 16 && !temporary_.isOpen(); ++attempt) {
        const QString name = info.dir().filePath(
            QStringLiteral(".%1.%2.part")
                .arg(info.fileName())
                .arg(QRandomGenerator::global()->generate(), 8, 16, QLatin1Char('0')));
        temporary_.setFileName(name);
        if (temporary_.open(QIODevice::ReadWrite | QIODevice::NewOnly))
            break;
        if (!QFileInfo::exists(name))
            break;
    }
    if (!temporary_.isOpen()) {
        temporary_.setFileName(QString());
        return false;
    }
    return true;
}

void FileDownload::removeTemporary()
{
    if (temporary_.fileName().isEmpty())
        return;
    temporary_.close();
    temporary_.remove();
    temporary_.setFileName(QString());
}

bool FileDownload::write(const char* data, qint64 size)
{
    return temporary_.isOpen() && temporary_.write(data, size) == size;
}

bool FileDownload::placeFile()
{
    link_.ResultText = CannotWriteText;
    QString target = finalName_;
    if (handling_ == BlockHandling::Decode) {
        if (!finishWav(temporary_))
            return false;
    } else if (handling_ == BlockHandling::Picture) {
        const QByteArray bitmap = bmpBytes(copy_.image());
        if (!write(bitmap.constData(), bitmap.size()))
            return false;
    } else if (handling_ == BlockHandling::Unchanged && request_.convert
               && blocks_.kind() == DownloadKind::Undefined) {
        // A record of a kind we do not know is kept as it came, under the name that says so.
        const QFileInfo info(finalName_);
        target = info.dir().filePath(info.completeBaseName() + QStringLiteral(".HEX"));
        if (target != finalName_ && QFileInfo::exists(target)
            && !link_.prompts().ask(OverwriteQuestion, Prompts::Icon::Error)) {
            link_.ResultText.clear();
            return false;
        }
    }
    if (!temporary_.flush())
        return false;
    temporary_.close();
    // rename() replaces the final file in one step: it is either the old file or the new one.
    if (std::rename(QFile::encodeName(temporary_.fileName()).constData(), QFile::encodeName(target).constData())
        != 0)
        return false;
    temporary_.setFileName(QString());
    written_ = target;
    return true;
}

void FileDownload::fail(qint32 state)
{
    failed_ = true;
    link_.TransferState = state;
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
    blocks_.start(*header);
    blocks_.resetOutput();
    handling_ = blockHandling(header->recordFlags, request_.convert);
    // A picture row copied into the display copy has no file for anything else to go to.
    const bool nowhere = !temporary_.isOpen() && handling_ != BlockHandling::Picture;
    if (!headerMatchesRow(row_, header->recordFlags) || nowhere) {
        mismatch_ = true;
        link_.TransferState = GoOn;
        return;
    }
    if (handling_ == BlockHandling::Decode) {
        uchar wav[WavHeaderSize];
        writeWavHeader(RecordFlags(header->recordFlags), header->announcedLength, wav);
        if (!write(reinterpret_cast<const char*>(wav), WavHeaderSize)) {
            fail(ReadError);
            return;
        }
    }
    setProgress(0, blocks_.announcedLength(), Receiving, blocks_.progressPercent());
    link_.TransferState = GoOn;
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
    link_.TransferState = GoOn;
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
        if (!write(reversed.constData(), reversed.size()))
            fail(ReadError);
        break;
    }
    case BlockHandling::Decode: {
        uchar samples[MaxDecodedBlockBytes];
        const int produced = decodeRecordingBlock(reinterpret_cast<const uchar*>(data), RecordFlags(blocks_.recordFlags()),
                                                  request_.swap, samples);
        if (!write(reinterpret_cast<const char*>(samples), produced))
            fail(ReadError);
        blocks_.addOutput(quint64(produced));
        break;
    }
    case BlockHandling::Picture:
        drawPictureBlock(copy_.picture(), blocks_.pictureColumn(), block->data, blocks_.recordFlags());
        blocks_.countPictureBlock();
        copy_.notifyPictureChanged();
        break;
    }
    blocks_.countBlock();
    setProgress(blocks_.blockCounter(), blocks_.announcedLength(), Receiving, blocks_.progressPercent());
}
