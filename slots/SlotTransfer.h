#pragma once

#include "link/DeviceOperation.h"
#include "link/ReplyRoutes.h"
#include "slots/SlotRecord.h"

#include <QList>
#include <QString>

#include <bitset>

class DeviceLink;
class SlotImage;

// Moves all 63 memory slots between the device and the slot image: read ("Laden vom QVN34"),
// write ("Speichern im QVN34") and clear ("Alles Löschen"). Each sends one command per slot and
// waits for its answer before the next. Each answer is counted against the request that asked
// for it: an answer no request waits for (a device that answers twice) ends the transfer as a
// protocol fault, never taken as the next slot's answer. Owns the slot reply (code 16) in the
// common table for as long as it lives: a record that arrives is stored and shown whether or not
// a read waits for it. Busy while the slots go back and forth; progress is the slots done of 63.
class SlotTransfer : public DeviceOperation {
    Q_OBJECT
public:
    enum class Direction { Read, Write, Clear };

    static const QString Reading;   // the phases, as progress names them
    static const QString Writing;
    static const QString Clearing;

    SlotTransfer(DeviceLink& link, SlotImage& image, QObject* parent = nullptr);

    // What run() does; a page sets it per button, the CLI per command.
    void setDirection(Direction direction) { direction_ = direction; }
    Direction direction() const { return direction_; }
    Result run() override;

    // "Laden vom QVN34": asks for all 63 slots. Done when every slot arrived; otherwise failed,
    // and a box after "Read from QVN34!" names the slots that did not. Any reply to a request
    // answers it, a record of the wrong length too ("Error on reading!"). A slot that gets no
    // answer costs one reply interval; when the next request is not answered within the silence
    // probe either, the device has fallen silent and is asked no more.
    Result readAll();
    // "Speichern im QVN34": every slot of the image, 1 to 63, each confirmed with 0. Refused, with
    // nothing sent, while the image lacks a slot that was read from neither a file nor the device.
    Result writeAll();
    // "Alles Löschen": asks first; only Yes goes on. The image and the table stay as they were.
    Result clearAll();

    // Slots that the last write or clear got confirmed, counted from slot 1.
    int confirmedSlots() const { return confirmed_; }
    // The slots 1 to 63 the last read did not receive, ascending.
    QList<int> slotsNotRead() const;

    static QString notReadText(const QList<int>& numbers);   // after a read that missed slots
    static QString notHeldText(const QList<int>& numbers);   // a write refused for missing records
    // An answer no request was waiting for: what the device confirmed is named after it.
    static QString unaskedAnswerText(const QString& confirmed);
    // A write or clear: "slots 1-3 (768 bytes)", or that no slot was confirmed.
    static QString confirmedText(int confirmedSlots);

signals:
    // `LB_Speicher` gets this one item.
    void statusChanged(const QString& text);
    // `L_SBytes`.
    void bytesChanged(const QString& text);
    // A record was stored for this slot: its table row shows it now (showSlotRecord).
    void recordArrived(int slot, const SlotRecord& record);

private:
    // How one command ended.
    enum class Exchange {
        Answered,     // a reply ended the wait: `reply_` holds it
        TimedOut,     // the reply timer ended the wait: `reply_` holds the time-out
        SendFailed,   // the send path gave the link up and has said so
        Ended,        // no answer can come: the link is down or the window is closing
        Unasked,      // an answer came that no request was waiting for
    };
    // One command and its answer; `waitMs` replaces the reply interval where it is given.
    Exchange exchangeOnce(const QByteArray& command, int waitMs = -1);
    void handleReply(const quint8* reply, int available);
    void resultWord(qint32 code, bool endsWait) override;
    // Write and clear: every slot confirmed with 0, or the error box and the end.
    Result confirmEach(bool clear);
    void begin(const QString& phase);

    SlotImage& image_;
    ReplyRoutes::Registration route_;
    Direction direction_ = Direction::Read;
    bool reading_ = false;
    bool transferring_ = false;   // a read, write or clear runs: answers are counted
    std::bitset<64> received_;
    bool readStarted_ = false;
    int confirmed_ = 0;
};
