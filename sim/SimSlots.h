#pragma once

#include <QByteArray>
#include <QtGlobal>

#include <map>
#include <mutex>
#include <optional>

#include "sim/SimFeature.h"

class DeviceSimulator;

// The device's 63 memory slots and its side of the slot transfer. A read request (the byte 16
// alone) is answered with the next slot in turn, 1 to 63 and round again, as a 264-byte slot
// reply; a write or clear (17, slot, 0, 0, 256 bytes) stores the record and is confirmed with 0.
// The slots start with the demo content. The grip of the live page moves when a test or the demo
// asks for a step. The test controls bend the answers the ways a faulty device or link could.
class SimSlots : public SimFeature {
public:
    static constexpr int SlotCount = 63;

    explicit SimSlots(DeviceSimulator& sim);
    SimSlots(const SimSlots&) = delete;
    SimSlots& operator=(const SimSlots&) = delete;

    // --- Content (any thread) ---------------------------------------------------------------
    // All 63 records in slot order, 16128 bytes.
    QByteArray content() const;
    // Replaces the content; a shorter run is filled with zeros.
    void setContent(const QByteArray& bytes);
    QByteArray record(int slot) const;

    // --- Live page (any thread) ----------------------------------------------------------------
    // One 2-message: the grip moves `pixels` to the right.
    void sendGripStep(quint16 pixels);

    // --- Test controls (any thread) -----------------------------------------------------------
    // The answer to the k-th read request of a round (k = 1 to 63) carries this slot number
    // (its record is still the one of slot k when k is a slot).
    void setReplySlotAt(int k, quint32 slot);
    // The answer to the k-th read request is an item of this many bytes (cut or filled with 0).
    void setReplyLengthAt(int k, int itemLength);
    // No answer to the k-th read request.
    void setSilentAt(int k);
    // The write or clear of this slot is answered with `word` instead of 0 (and not stored), or
    // not at all (nullopt).
    void setWriteAnswer(int slot, std::optional<quint32> word);
    // The answer to the write or clear of this slot goes out twice, both frames in one write.
    void setDoubledWriteAnswer(int slot);
    // Back to the device's normal answers; the next read starts at slot 1.
    void clearControls();

    // --- What arrived (any thread) --------------------------------------------------------------
    struct Snapshot {
        int readRequests = 0;
        int writes = 0;   // write and clear commands taken
    };
    Snapshot snapshot() const;

private:
    void answerRead();
    void takeWrite(const QByteArray& command);

    DeviceSimulator& sim_;
    mutable std::mutex mutex_;   // guards everything below
    QByteArray slots_;
    int next_ = 1;   // the slot the next read request gets
    std::map<int, quint32> replySlots_;
    std::map<int, int> replyLengths_;
    std::map<int, bool> silentAt_;
    std::map<int, std::optional<quint32>> writeAnswers_;
    std::map<int, bool> doubledWriteAnswers_;
    int readRequests_ = 0;
    int writes_ = 0;
};
