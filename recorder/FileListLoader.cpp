#include "recorder/FileListLoader.h"

#include "link/DeviceLink.h"
#include "link/Wire.h"
#include "recorder/FileListRow.h"
#include "recorder/RecorderProtocol.h"

const QString FileListLoader::LoadedText = QStringLiteral("List loaded successfully!");
const QString FileListLoader::NoConnectionText = QStringLiteral("No connection available!");
const QString FileListLoader::ErrorText = QStringLiteral("Error on reading list!");
const QString FileListLoader::Loading = QStringLiteral("loading");

FileListLoader::FileListLoader(DeviceLink& link, QObject* parent) : DeviceOperation(link, parent)
{
    rowRoute_ = link.registerReply(RoutingTable::Recorder, RecorderProtocol::ListRowCode, RecorderProtocol::ListRowLength,
                                   [this](const quint8* reply, int available) { takeRow(reply, available); });
}

void FileListLoader::takeRow(const quint8* reply, int available)
{
    // A row cut short by the end of its frame carries no text we could trust.
    const std::optional<QByteArrayView> field = RecorderProtocol::listRowField(reply, available);
    if (!field)
        return;
    const QString text = FileListRow::fromField(*field).text();
    if (!rows_.first().isEmpty())
        rows_.append(QString());
    const int index = int(rows_.size()) - 1;
    rows_[index] = text;
    emit rowAdded(index, text);
    link_.TransferState = qint32(RecorderProtocol::ResultAcknowledge);
}

FileListLoader::Result FileListLoader::run()
{
    link_.ResultText = LoadedText;
    if (!link_.linkIndicator()) {
        const Result result = finish(Outcome::Refused, NoConnectionText);
        link_.prompts().inform(result.text);
        return result;
    }

    rows_ = QStringList{QString()};
    emit rowsCleared();
    DeviceLink::pumpOnce();

    running_ = true;
    link_.restartReplyTimer(link_.timing().listStartMs);
    link_.AwaitingReply = true;
    setBusy(true);
    setProgress(0, 0, Loading, 0);

    link_.TransferState = qint32(RecorderProtocol::ResultGoOn);
    link_.SendToDevice(RecorderProtocol::listRequest());
    while (link_.AwaitingReply && !link_.shuttingDown()) {
        link_.waitUntil([this] {
            return link_.TransferState != qint32(RecorderProtocol::ResultGoOn) || !link_.AwaitingReply;
        });
        link_.stopReplyTimer();
        link_.Timer.setInterval(link_.timing().listStartMs);
        if (!link_.AwaitingReply || link_.TransferState != qint32(RecorderProtocol::ResultAcknowledge))
            break;
        setProgress(rows_.first().isEmpty() ? 0 : rows_.size(), 0, Loading, 0);
        link_.Timer.start();
        link_.TransferState = qint32(RecorderProtocol::ResultGoOn);
        link_.SendToDevice(RecorderProtocol::nextRowRequest());
    }
    const bool failed = !link_.AwaitingReply;
    if (failed)
        link_.ResultText = ErrorText;
    link_.AwaitingReply = false;
    link_.stopReplyTimer();
    running_ = false;

    setBusy(false);
    const Result result = finish(failed ? Outcome::Failed : Outcome::Done, link_.ResultText);
    if (!link_.shuttingDown())
        link_.prompts().inform(result.text);
    return result;
}
