#include "display/ColumnScan.h"

#include "display/DisplayCopy.h"
#include "display/ScanProtocol.h"
#include "link/DeviceLink.h"

#include <QByteArrayView>

#include <algorithm>

const QString ColumnScan::NoConnectionText = QStringLiteral("No connection available!");
const QString ColumnScan::NoAnswerText = QStringLiteral("Device doesn't respond!");
const QString ColumnScan::CompleteText = QStringLiteral("All data received!");

QString ColumnScan::incompleteText(int received, int width)
{
    return QStringLiteral("Data incomplete: %1 of %2 columns received!").arg(received).arg(width);
}

namespace {
constexpr qint32 Done = 0;
constexpr qint32 MalformedColumn = 6;
}  // namespace

ColumnScan::ColumnScan(DeviceLink& link, DisplayCopy& copy, QObject* parent)
    : QObject(parent), link_(link), copy_(copy)
{
    link_.setBranch(DeviceLink::Branch::Scan,
                    [this](const quint8* payload, int length) { handleFrame(payload, length); });
}

ColumnScan::~ColumnScan()
{
    link_.setBranch(DeviceLink::Branch::Scan, nullptr);
}

QString ColumnScan::run()
{
    if (running_)
        return {};
    copy_.fillFrame();
    if (!link_.linkIndicator()) {
        link_.ResultText = NoConnectionText;
    } else {
        running_ = true;
        const ScanArea& area = copy_.area();
        const QByteArray command = scanCommand(area.x(), area.y(), area.w(), area.h());
        height_ = area.h();
        setColumnCount(0);
        const int expectedLength = expectedColumnLength(height_);
        emit pictureVisibleChanged(false);
        link_.ScanActive = true;
        link_.restartReplyTimer(link_.timing().scanStartMs);
        link_.AwaitingReply = true;
        link_.TransferState = expectedLength;
        emit scanEnabledChanged(false);
        emit abortEnabledChanged(true);
        link_.ResultText = NoAnswerText;
        acknowledged_ = 0;
        statusSeen_ = false;
        drawn_.assign(size_t(std::max(0, area.w())), false);
        // A failed send has already given the link up and ended the wait.
        link_.SendToDevice(command);
        emit progressChanged(0);

        // The dispatcher draws the columns while the loop waits; the loop answers them. Columns
        // that arrived together are answered together, and so is the last one.
        while (link_.AwaitingReply && !link_.shuttingDown()) {
            link_.waitUntil([this] { return !link_.AwaitingReply || columns_ != acknowledged_; });
            acknowledge();
        }
        link_.ScanActive = false;
        link_.stopReplyTimer();
        emit scanEnabledChanged(true);
        emit abortEnabledChanged(false);
        running_ = false;
    }
    emit pictureVisibleChanged(true);
    copy_.notifyPictureChanged();
    DeviceLink::pumpOnce();
    const QString text = link_.ResultText;
    // A window that closed during the scan shows nothing more.
    if (!link_.shuttingDown())
        link_.prompts().inform(text);
    return text;
}

void ColumnScan::acknowledge()
{
    if (columns_ == acknowledged_)
        return;
    const int count = columns_ - acknowledged_;
    acknowledged_ = columns_;
    // A counter that went back (a second accepting status) is taken as it is, without an answer.
    if (count > 0) {
        link_.SendToDevice(QByteArray(count, '\0'));
        emit acknowledged(count);
    }
}

void ColumnScan::setColumnCount(int columns)
{
    columns_ = columns;
    emit columnCountChanged(columns);
}

void ColumnScan::handleFrame(const quint8* payload, int length)
{
    link_.stopReplyTimer();
    if (!statusSeen_) {
        statusSeen_ = true;
        const quint8 status = payload[0];
        if (status != 0) {
            link_.ScanActive = false;
            link_.AwaitingReply = false;
            link_.TransferState = status;
        } else {
            link_.restartReplyTimer(link_.timing().scanStatusMs);
            setColumnCount(0);
        }
        return;
    }

    const int column = payload[0] | payload[1] << 8;
    // The width is read afresh: it is the spin edit's current value, not the one sent.
    const int width = copy_.area().w();
    if (length != link_.TransferState || column >= width) {
        link_.ScanActive = false;
        link_.AwaitingReply = false;
        link_.TransferState = MalformedColumn;
        return;
    }
    if (size_t(column) >= drawn_.size())
        drawn_.resize(size_t(column) + 1, false);
    drawn_[size_t(column)] = true;
    if (column + 1 >= width) {
        link_.ScanActive = false;
        link_.AwaitingReply = false;
        // Columns may have been lost on the way; only a picture with every column is complete.
        int received = 0;
        for (int c = 0; c < width; ++c)
            received += drawn_[size_t(c)] ? 1 : 0;
        if (received == width) {
            link_.TransferState = Done;
            link_.ResultText = CompleteText;
        } else {
            link_.TransferState = MalformedColumn;
            link_.ResultText = incompleteText(received, width);
        }
    } else {
        link_.restartReplyTimer(link_.timing().scanColumnMs);
    }
    copy_.picture().drawColumn(column, QByteArrayView(reinterpret_cast<const char*>(payload) + 2, height_));
    setColumnCount(column + 1);
    // A one-column rectangle is complete with its only column.
    emit progressChanged(width == 1 ? 100 : std::min(100, 100 * (column + 1) / (width - 1)));
}
