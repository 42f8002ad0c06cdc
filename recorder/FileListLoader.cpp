/*
 * Pulls the recorder's file list over the link in lockstep: one request, one row, then the next
 * request. The route registered by the constructor passes incoming rows to takeRow, while run
 * sends the requests and waits. The two meet in reply_, which run resets before each request and
 * takeRow sets once a row is stored.
 */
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
    rowRoute_ = link.replies().registerReply(RoutingTable::Recorder, RecorderProtocol::ListRowCode, RecorderProtocol::ListRowLength,
                                   [this](const quint8* reply, int available) { takeRow(reply, available); });
}

void FileListLoader::takeRow(const quint8* reply, int available)
{
    // A row cut short by the end of its frame carries no text we could trust.
    const std::optional<QByteArrayView> field = RecorderProtocol::listRowField(reply, available);
    if (!field)
        return;
    const QString text = FileListRow::fromField(*field).text();
    // The list starts as one empty string, so the first row overwrites index 0 and later ones are
    // appended. While row 0 has no text, the next row overwrites it again.
    if (!rows_.first().isEmpty())
        rows_.append(QString());
    const int index = int(rows_.size()) - 1;
    rows_[index] = text;
    emit rowAdded(index, text);
    reply_ = qint32(RecorderProtocol::ResultAcknowledge);
}

FileListLoader::Result FileListLoader::run()
{
    const Box box = quiet_ ? Box::None : Box::Information;
    if (!link_.linkIndicator())
        return conclude(Outcome::Refused, NoConnectionText, box);

    // takeRow calls first() on this list, so it must hold at least one element.
    rows_ = QStringList{QString()};
    emit rowsCleared();

    running_ = true;
    setBusy(true);
    setProgress(0, 0, Loading, 0);

    const qint32 goOn = qint32(RecorderProtocol::ResultGoOn);
    const auto answered = [this, goOn] { return reply_ != goOn; };
    reply_ = goOn;
    Wait wait = exchange(RecorderProtocol::listRequest(), answered, link_.timing().listStartMs);
    // Each row asks for the next one, until the device ends the list with another word.
    while (wait == Wait::Answered && awaiting_ && reply_ == qint32(RecorderProtocol::ResultAcknowledge)) {
        setProgress(rows_.first().isEmpty() ? 0 : rows_.size(), 0, Loading, 0);
        // Reset before sending: the acknowledge left by the previous row would otherwise satisfy
        // the wait at once.
        reply_ = goOn;
        wait = exchange(RecorderProtocol::nextRowRequest(), answered, link_.timing().listStartMs);
    }
    running_ = false;
    // Any answered word that leaves the loop counts as a normal end, even with no rows received.
    const bool failed = !awaiting_ || wait != Wait::Answered;
    return conclude(failed ? Outcome::Failed : Outcome::Done, failed ? ErrorText : LoadedText, box);
}
