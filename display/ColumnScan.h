#pragma once

#include "link/DeviceOperation.h"
#include "link/ReplyRoutes.h"

#include <QObject>
#include <QString>
#include <QtGlobal>

#include <vector>

class DeviceLink;
class DisplayCopy;

// Copies the scan rectangle of the device's screen into the picture: sends the scan command,
// takes the status frame and one frame per column while the link routes every frame here, draws
// each column as it comes, and answers every new column with one zero byte. Claims the link's
// frames while it runs. Busy ("Scan" unusable, the never visible "Cancel" usable) while the
// columns arrive; progress is the columns received of W.
class ColumnScan : public DeviceOperation {
    Q_OBJECT
public:
    static const QString Scanning;           // the phase, as progress names it
    static const QString NoConnectionText;   // "No connection available!"
    static const QString NoAnswerText;       // "Device doesn't respond!"
    static const QString CompleteText;       // "All data received!"
    // "Data incomplete: N of W columns received!"
    static QString incompleteText(int received, int width);

    ColumnScan(DeviceLink& link, DisplayCopy& copy, QObject* parent = nullptr);

    // "Scan": runs the whole scan, shows its final text in an information box and returns once
    // the box is closed: done with every column, refused without the link (then it only refills
    // the box with the frame colour), failed otherwise.
    Result run() override;

    bool running() const { return running_; }
    // The column counter shown next to "Column:".
    int columnCount() const { return columns_; }

signals:
    void pictureVisibleChanged(bool visible);   // the picture is hidden while columns arrive
    // The counter next to "Column:"; also reset by an accepting status frame.
    void columnCountChanged(int columns);
    // An acknowledgement of this many columns went out.
    void acknowledged(int columns);

private:
    void handleFrame(const quint8* payload, int length);
    void acknowledge();
    void setColumnCount(int columns);
    // The scan ends with this word and text; frames are no longer claimed.
    void endScan(qint32 word, const QString& text);

    DisplayCopy& copy_;
    ReplyRoutes::Claim claim_;
    int expectedLength_ = 0;   // of each column frame
    bool running_ = false;
    int height_ = 0;         // H as sent in the command; the decoding keeps it for the whole scan
    int columns_ = 0;
    int acknowledged_ = 0;   // the counter's value at the last acknowledgement
    bool complete_ = false;
    // The status is the first frame after the command, whatever its length: with H of 0 to 2 a
    // column is as long as a status.
    bool statusSeen_ = false;
    // Which columns were drawn: the last index alone does not make the picture complete.
    std::vector<bool> drawn_;
};
