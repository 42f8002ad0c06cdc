/*
 * Answers slot reads and writes from one in-memory block of 63 records of 256 bytes. The
 * constructor registers a handler for each of the two commands. A handler works out its answer
 * under the mutex, from the stored bytes and the test controls, and sends it once the lock is
 * released. Content, controls and counters can be touched from several threads, so the methods
 * that use them take that same mutex.
 */
#include "sim/SimSlots.h"

#include "link/Wire.h"
#include "recorder/RecorderProtocol.h"
#include "sim/DeviceSimulator.h"
#include "slots/DemoSlots.h"
#include "slots/SlotProtocol.h"

SimSlots::SimSlots(DeviceSimulator& sim) : sim_(sim), slots_(demoSlotBytes())
{
    // Both handlers capture this, so the object has to stay alive and in place for as long as the
    // simulator can call them.
    sim_.addCommand(SlotProtocol::ReadCode, 1, [this](const QByteArray&) { answerRead(); });
    sim_.addCommand(SlotProtocol::WriteCode, SlotProtocol::WriteCommandLength,
                    [this](const QByteArray& command) { takeWrite(command); });
}

QByteArray SimSlots::content() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    // A copy of its own: a shared one would be detached on two threads without a lock.
    return QByteArray(slots_.constData(), slots_.size());
}

void SimSlots::setContent(const QByteArray& bytes)
{
    std::lock_guard<std::mutex> lock(mutex_);
    // left() cuts a run that is too long, which also keeps the fill count below from going
    // negative. 300 bytes give record 1, 44 bytes of record 2 and 15828 zeros.
    slots_ = bytes.left(SlotCount * SlotRecord::Size);
    slots_.append(SlotCount * SlotRecord::Size - slots_.size(), '\0');
}

QByteArray SimSlots::record(int slot) const
{
    std::lock_guard<std::mutex> lock(mutex_);
    // Slots count from 1, so slot 3 starts at byte 512; a number outside 1 to 63 gives an empty
    // array.
    if (slot < 1 || slot > SlotCount)
        return {};
    return QByteArray(slots_.constData() + (slot - 1) * SlotRecord::Size, SlotRecord::Size);
}

void SimSlots::sendGripStep(quint16 pixels)
{
    // The code sits in the low half of the word and the pixels in the upper 16 bits. The cast
    // comes before the shift because a quint16 would be promoted to a signed int.
    sim_.sendWord(RecorderProtocol::GripStepCode | quint32(pixels) << 16);
}

void SimSlots::setReplySlotAt(int k, quint32 slot)
{
    std::lock_guard<std::mutex> lock(mutex_);
    replySlots_[k] = slot;
}

void SimSlots::setReplyLengthAt(int k, int itemLength)
{
    std::lock_guard<std::mutex> lock(mutex_);
    replyLengths_[k] = itemLength;
}

void SimSlots::setSilentAt(int k)
{
    std::lock_guard<std::mutex> lock(mutex_);
    silentAt_[k] = true;
}

void SimSlots::setWriteAnswer(int slot, std::optional<quint32> word)
{
    std::lock_guard<std::mutex> lock(mutex_);
    // A stored nullopt is not the same as no entry: it silences the answer, while no entry leaves
    // the normal one.
    writeAnswers_[slot] = word;
}

void SimSlots::setDoubledWriteAnswer(int slot)
{
    std::lock_guard<std::mutex> lock(mutex_);
    doubledWriteAnswers_[slot] = true;
}

void SimSlots::clearControls()
{
    std::lock_guard<std::mutex> lock(mutex_);
    doubledWriteAnswers_.clear();
    replySlots_.clear();
    replyLengths_.clear();
    silentAt_.clear();
    writeAnswers_.clear();
    // The stored records and the two counters are kept.
    next_ = 1;
}

SimSlots::Snapshot SimSlots::snapshot() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    Snapshot now;
    now.readRequests = readRequests_;
    now.writes = writes_;
    return now;
}

void SimSlots::answerRead()
{
    QByteArray item;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        ++readRequests_;
        const int k = next_;
        // Steps 62 to 63 and 63 to 1. It happens before the silence check, so an unanswered
        // request uses up its turn as well.
        next_ = next_ % SlotCount + 1;
        if (silentAt_.count(k) == 0) {
            const auto slot = replySlots_.find(k);
            Wire::appendWord(item, quint32(SlotProtocol::RecordReply));
            Wire::appendWord(item, slot == replySlots_.end() ? quint32(k) : slot->second);
            item.append(slots_.constData() + (k - 1) * SlotRecord::Size, SlotRecord::Size);
            // Applied last, to the complete 264-byte item: a length of 300 adds 36 zeros, and a
            // length of 0 leaves nothing to send.
            if (const auto length = replyLengths_.find(k); length != replyLengths_.end()) {
                item = item.left(length->second);
                item.append(length->second - item.size(), '\0');
            }
        }
    }
    if (!item.isEmpty())
        sim_.sendFrame(item);
}

void SimSlots::takeWrite(const QByteArray& command)
{
    const int slot = quint8(command.at(1));
    std::optional<quint32> answer = quint32(Wire::Reply::Acknowledge);
    bool doubled = false;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        ++writes_;
        doubled = doubledWriteAnswers_.count(slot) > 0;
        // An entry of nullopt compares unequal to the acknowledgement, so a write that gets no
        // answer is not stored either. mid(4) skips the code, the slot and two further bytes; the
        // 256 bytes left replace exactly one record, which keeps the block's size.
        if (const auto it = writeAnswers_.find(slot); it != writeAnswers_.end())
            answer = it->second;
        // A refused write changes nothing on the device.
        if (answer == quint32(Wire::Reply::Acknowledge) && slot >= 1 && slot <= SlotCount)
            slots_.replace((slot - 1) * SlotRecord::Size, SlotRecord::Size, command.mid(4));
    }
    if (answer && doubled) {
        QByteArray word;
        Wire::appendWord(word, *answer);
        sim_.sendRaw(Wire::frame(word) + Wire::frame(word));
    } else if (answer) {
        sim_.sendWord(*answer);
    }
}
