#include "display/ColumnScan.h"

#include "display/DisplayCopy.h"
#include "display/ScanProtocol.h"
#include "link/DeviceLink.h"
#include "link/Wire.h"

#include <QByteArrayView>

#include <algorithm>

const QString ColumnScan::NoConnectionText = QStringLiteral("No connection available!");
const QString ColumnScan::NoAnswerText = QStringLiteral("Device doesn't respond!");
const QString ColumnScan::CompleteText = QStringLiteral("All data received!");
const QString ColumnScan::Scanning = QStringLiteral("scanning");

QString ColumnScan::incompleteText(int received, int width)
{
    return QStringLiteral("Data incomplete: %1 of %2 columns received!").arg(received).arg(width);
}


ColumnScan::ColumnScan(DeviceLink& link, DisplayCopy& copy, QObject* parent)
    : DeviceOperation(link, parent), copy_(copy)
{
}

ColumnScan::Result ColumnScan::run()
{
    if (running_)
        return {Outcome::Refused, {}};
    complete_ = false;
    copy_.fillFrame();
    const bool linkDown = !link_.linkIndicator();
    finalText_ = NoConnectionText;
    if (!linkDown) {
        running_ = true;
        const ScanArea& area = copy_.area();
        const QByteArray command = scanCommand(area.x(), area.y(), area.w(), area.h());
        height_ = area.h();
        setColumnCount(0);
        expectedLength_ = expectedColumnLength(height_);
        emit pictureVisibleChanged(false);
        // Every frame is scan data from here until the claim ends (or a frame ends the scan).
        claim_ = link_.replies().claimFrames([this](const quint8* payload, int length) { handleFrame(payload, length); });
        reply_ = expectedLength_;
        setBusy(true);
        finalText_ = NoAnswerText;
        acknowledged_ = 0;
        statusSeen_ = false;
        drawn_.assign(size_t(std::max(0, area.w())), false);
        setProgress(0, area.w(), Scanning, 0);

        // The dispatcher draws the columns while the loop waits; the loop answers them. Columns
        // that arrived together are answered together, and so is the last one.
        const auto columnsToAnswer = [this] { return columns_ != acknowledged_; };
        exchange(command, columnsToAnswer, link_.timing().scanStartMs);
        acknowledge();
        while (awaiting_ && !closing()) {
            await(columnsToAnswer);
            acknowledge();
        }
        claim_.release();
        running_ = false;
    }
    emit pictureVisibleChanged(true);
    copy_.notifyPictureChanged();
    const Outcome outcome = complete_ ? Outcome::Done : linkDown ? Outcome::Refused : Outcome::Failed;
    return conclude(outcome, finalText_);
}

void ColumnScan::acknowledge()
{
    if (columns_ == acknowledged_)
        return;
    const int count = columns_ - acknowledged_;
    acknowledged_ = columns_;
    // A counter that went back (a second accepting status) is taken as it is, without an answer.
    if (count > 0) {
        send(QByteArray(count, ScanProtocol::ColumnAcknowledge));
        emit acknowledged(count);
    }
}

void ColumnScan::setColumnCount(int columns)
{
    columns_ = columns;
    emit columnCountChanged(columns);
}

void ColumnScan::endScan(qint32 word, const QString& text)
{
    claim_.release();
    awaiting_ = false;
    reply_ = word;
    if (!text.isEmpty())
        finalText_ = text;
}

void ColumnScan::handleFrame(const quint8* payload, int length)
{
    disarmReplyTimer();
    if (!statusSeen_) {
        statusSeen_ = true;
        const quint8 status = payload[0];
        if (status != 0) {
            endScan(status, {});
        } else {
            armReplyTimer(link_.timing().scanStatusMs);
            setColumnCount(0);
        }
        return;
    }

    const int column = payload[0] | payload[1] << 8;
    // The width is read afresh: it is the spin edit's current value, not the one sent.
    const int width = copy_.area().w();
    if (length != expectedLength_ || column >= width) {
        endScan(Wire::Reply::DataFailure, {});
        return;
    }
    if (size_t(column) >= drawn_.size())
        drawn_.resize(size_t(column) + 1, false);
    drawn_[size_t(column)] = true;
    if (column + 1 >= width) {
        // Columns may have been lost on the way; only a picture with every column is complete.
        int received = 0;
        for (int c = 0; c < width; ++c)
            received += drawn_[size_t(c)] ? 1 : 0;
        complete_ = received == width;
        endScan(complete_ ? Wire::Reply::Acknowledge : Wire::Reply::DataFailure,
                complete_ ? CompleteText : incompleteText(received, width));
    } else {
        armReplyTimer(link_.timing().scanColumnMs);
    }
    copy_.picture().drawColumn(column, QByteArrayView(reinterpret_cast<const char*>(payload) + 2, height_));
    setColumnCount(column + 1);
    // A one-column rectangle is complete with its only column.
    setProgress(column + 1, width, Scanning, width == 1 ? 100 : std::min(100, 100 * (column + 1) / (width - 1)));
}
