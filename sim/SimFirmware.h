#pragma once

#include "update/UpdateTarget.h"

#include <QByteArray>
#include <QStringList>

#include <chrono>
#include <map>
#include <mutex>
#include <optional>

#include "link/Wire.h"
#include "update/UpdateProtocol.h"
#include "sim/SimFeature.h"

class DeviceSimulator;

// The device's side of a firmware update, for all three targets. The begin command is answered
// with the go-ahead 90; the device then erases for a settable time, optionally saying 85 while it
// does, and asks for the first block with 0. From there it takes the blocks as raw bytes (the
// simulator's stream handler), acknowledges each with 0, checks every sequence byte and the
// layout of every block, and puts the image (and the device software's 12-byte name field) back
// together. A block that breaks the layout is answered with 6, the device's "data failure".
// A complete device-software image then runs: the identity's software version becomes the one
// the image's name carries (characters 8 to 10 of the name, read as hexadecimal as the identity
// shows it: "Kelto_V109.VXB" makes V109).
class SimFirmware : public SimFeature {
public:
    // An erase that never ends by itself: no 0 follows until `finishErase()`.
    static constexpr std::chrono::milliseconds EndlessErase{-1};
    static constexpr quint32 GoAhead = UpdateProtocol::GoAhead;
    static constexpr quint32 StillErasing = UpdateProtocol::StillErasing;
    static constexpr quint32 Acknowledge = Wire::Reply::Acknowledge;
    static constexpr quint32 DataFailure = Wire::Reply::DataFailure;

    explicit SimFirmware(DeviceSimulator& sim);
    SimFirmware(const SimFirmware&) = delete;
    SimFirmware& operator=(const SimFirmware&) = delete;

    // --- Test controls (any thread) ----------------------------------------------------------
    // The answer to the begin command: 90, or a refusal such as 0, 85 or a device error code.
    void setBeginAnswer(quint32 word);
    // How long the erase takes before the device asks for the first block, and how many replies
    // 85 it sends meanwhile (evenly spread). `EndlessErase`: only `finishErase()` ends it.
    void setErase(std::chrono::milliseconds length, int stillErasingReplies = 0);
    // The answer to block k replaced by `word`, or no answer at all (nullopt). Blocks count from 1
    // over the whole transfer, name blocks included; block 0 is the 0 that ends the erase. Any
    // answer but 0 ends the transfer on the device's side.
    void setAnswerAt(qint64 block, std::optional<quint32> word);
    void resetControls();
    // After a complete image the device restarts as a real one does: it drops the client and
    // refuses connections for `downtime` (see DeviceSimulator::restart). Off by default.
    void setRestartAfterUpdate(std::optional<std::chrono::milliseconds> downtime);
    // Whether a complete device-software image takes over (default); off, the old version keeps
    // running, as on a device whose new image did not take.
    void setInstallsImages(bool installs);
    // While the device erases: say 85 now, or end the erase now (the 0, or what block 0's answer
    // was replaced by). For tests that step the erase in lockstep with the program.
    void sayStillErasing();
    void finishErase();

    // --- What arrived (any thread) -----------------------------------------------------------
    // The last transfer as it stands.
    struct Snapshot {
        std::optional<UpdateTarget> target;
        quint32 announcedSize = 0;
        int beginCommands = 0;
        bool erasing = false;
        qint64 blocksReceived = 0;
        // Every block of the announced image arrived and was acknowledged.
        bool complete = false;
        // The image as reassembled from the blocks: the first S bytes received.
        QByteArray image;
        // Device software: the 12 bytes of the three name blocks.
        QByteArray nameField;
        // Sequence and layout errors, in the order found; empty for a correct transfer.
        QStringList faults;
    };
    Snapshot snapshot() const;

private:
    struct Transfer {
        quint64 id = 0;
        std::optional<UpdateTarget> target;
        quint32 size = 0;
        qint64 expectedBlocks = 0;
        qint64 blocks = 0;
        qint64 counter = 1;   // the sequence counter n the next block or group must carry
        bool erasing = false;
        bool complete = false;
        QByteArray received;
        QByteArray nameField;
        QStringList faults;
    };

    void begin(const QByteArray& command);
    int takeBlock(const QByteArray& buffered);
    void endErase(quint64 id);
    void stillErasing(quint64 id);
    // Checks one block against the layout, takes its bytes; false on a fault (already recorded).
    bool absorb(const QByteArray& block);
    bool checkSequence(quint8 actual, int group);   // group 0: the block has one sequence byte
    void checkFiller(qint64 from);
    int nextBlockLength() const;
    // A complete image now runs: device software takes its version from the image's name.
    void install();
    std::optional<quint32> answerFor(qint64 block, bool& ends) const;

    DeviceSimulator& sim_;
    mutable std::mutex mutex_;   // guards everything below
    quint32 beginAnswer_ = GoAhead;
    std::chrono::milliseconds eraseLength_{1500};
    int eraseReplies_ = 0;
    std::map<qint64, std::optional<quint32>> answers_;
    std::optional<std::chrono::milliseconds> restartDowntime_;
    bool installsImages_ = true;
    int beginCommands_ = 0;
    quint64 nextId_ = 1;
    Transfer current_;
};
