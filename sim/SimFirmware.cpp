/*
 * Plays the device's end of a firmware update as a chain of steps. begin() starts a fresh
 * transfer, installs takeBlock() as stream handler and schedules the erase; endErase() asks for
 * the first block; takeBlock() cuts blocks off the buffered bytes, has absorb() check them and
 * sends the answers; install() runs after the last acknowledgement. Test threads set controls and
 * read snapshot() meanwhile, so shared state is touched under mutex_, which is released before the
 * calls into sim_. A transfer id tells steps scheduled for an earlier transfer from those of the
 * current one.
 */
#include "sim/SimFirmware.h"

#include "link/Wire.h"
#include "sim/DeviceSimulator.h"
#include "update/FirmwareBlocks.h"

#include <algorithm>

namespace {

QString hexByte(quint8 value)
{
    return QStringLiteral("0x") + QString::number(value, 16).rightJustified(2, QLatin1Char('0')).toUpper();
}

using UpdateProtocol::KcuBeginLength;
using UpdateProtocol::KcuRouting;
using UpdateProtocol::ShortBeginLength;

}   // namespace

// One handler serves all three begin commands, since begin() tells the target by the first byte of
// the command.
SimFirmware::SimFirmware(DeviceSimulator& sim) : sim_(sim)
{
    const auto onBegin = [this](const QByteArray& command) { begin(command); };
    sim_.addCommand(beginCommandCode(UpdateTarget::QvnSoftware), ShortBeginLength, onBegin);
    sim_.addCommand(beginCommandCode(UpdateTarget::LanDriver), ShortBeginLength, onBegin);
    sim_.addCommand(beginCommandCode(UpdateTarget::KcuFirmware), KcuBeginLength, onBegin);
}

// ---------------------------------------------------------------------------------------------
// Controls

void SimFirmware::setBeginAnswer(quint32 word)
{
    std::lock_guard<std::mutex> lock(mutex_);
    beginAnswer_ = word;
}

// begin() copies both values when a transfer starts, so a change during an erase counts from the
// next transfer on.
void SimFirmware::setErase(std::chrono::milliseconds length, int stillErasingReplies)
{
    std::lock_guard<std::mutex> lock(mutex_);
    eraseLength_ = length;
    eraseReplies_ = std::max(0, stillErasingReplies);
}

// An entry holding nullopt means silence, while a missing entry means the normal acknowledgement.
// The map is looked up when a block is answered, so a change reaches a transfer already running.
void SimFirmware::setAnswerAt(qint64 block, std::optional<quint32> word)
{
    std::lock_guard<std::mutex> lock(mutex_);
    answers_[block] = word;
}

// Repeats the defaults of the member initialisers in the header, so the two must change together.
// The current transfer, the count of begin commands and the next id are left alone.
void SimFirmware::resetControls()
{
    std::lock_guard<std::mutex> lock(mutex_);
    beginAnswer_ = GoAhead;
    eraseLength_ = std::chrono::milliseconds(1500);
    eraseReplies_ = 0;
    answers_.clear();
    restartDowntime_.reset();
    installsImages_ = true;
}

void SimFirmware::sayStillErasing()
{
    // The lock is released before stillErasing() because that locks mutex_ again, which a
    // std::mutex does not allow on one thread. Before the first begin command erasing is false, so
    // nothing is sent.
    quint64 id;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        id = current_.id;
    }
    stillErasing(id);
}

// Takes the same path as the scheduled end of the erase; whichever comes first clears the erasing
// flag, and the later one does nothing.
void SimFirmware::finishErase()
{
    quint64 id;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        id = current_.id;
    }
    endErase(id);
}

// ---------------------------------------------------------------------------------------------
// Results

// The image, the name field and the faults grow in place on the simulator thread; the snapshot
// gets buffers of its own, so that no buffer is shared between the two threads without a lock.
SimFirmware::Snapshot SimFirmware::snapshot() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    Snapshot now;
    now.target = current_.target;
    now.announcedSize = current_.size;
    now.beginCommands = beginCommands_;
    now.erasing = current_.erasing;
    now.blocksReceived = current_.blocks;
    now.complete = current_.complete;
    now.image = QByteArray(current_.received.constData(), std::min<qsizetype>(current_.size, current_.received.size()));
    now.nameField = unsharedCopy(current_.nameField);
    for (const QString& fault : current_.faults)
        now.faults.append(QString(fault.constData(), fault.size()));
    return now;
}

// ---------------------------------------------------------------------------------------------
// The conversation (simulator thread, but for the two erase steps a test may take)

void SimFirmware::begin(const QByteArray& command)
{
    const quint8 code = quint8(command.at(0));
    UpdateTarget target = UpdateTarget::LanDriver;
    for (UpdateTarget t : {UpdateTarget::QvnSoftware, UpdateTarget::LanDriver, UpdateTarget::KcuFirmware}) {
        if (beginCommandCode(t) == code)
            target = t;
    }

    quint32 answer;
    quint64 id;
    std::chrono::milliseconds length;
    int replies;
    bool accepted;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        ++beginCommands_;
        // A new begin command drops the old transfer whatever its state; the fresh id makes timers
        // still pending for the old one do nothing.
        current_ = Transfer{};
        current_.id = id = nextId_++;
        current_.target = target;
        if (target == UpdateTarget::KcuFirmware) {
            for (int i = 0; i < 4; ++i) {
                if (quint8(command.at(1 + i)) != KcuRouting[i])
                    current_.faults.append(QStringLiteral("begin command: byte %1 is %2 instead of %3")
                                               .arg(1 + i).arg(hexByte(quint8(command.at(1 + i))),
                                                               hexByte(KcuRouting[i])));
            }
        }
        // The size is the last word of the command in both layouts, so no offset per target is
        // needed.
        current_.size = Wire::wordAt(command, command.size() - Wire::WordSize);
        current_.expectedBlocks = FirmwareBlocks::blockCount(target, current_.size);
        answer = beginAnswer_;
        length = eraseLength_;
        replies = eraseReplies_;
        accepted = current_.faults.isEmpty();
        current_.erasing = answer == GoAhead && accepted;
    }

    // An answer set by a test comes before the routing check: with a refusal set and wrong routing
    // bytes, the program gets the set word, not DataFailure.
    if (answer != GoAhead) {
        sim_.reply(answer);
        return;
    }
    if (!accepted) {
        sim_.reply(DataFailure);
        return;
    }
    // From here on the device takes raw blocks, not commands, until the transfer ends.
    sim_.setStreamHandler([this](const QByteArray& buffered) { return takeBlock(buffered); });
    sim_.reply(answer);
    if (length < std::chrono::milliseconds(0))
        return;
    // Spreads the replies evenly inside the erase: 1500 ms with 2 replies gives 500 and 1000 ms,
    // and the erase ends at 1500 ms.
    for (int i = 1; i <= replies; ++i)
        sim_.schedule(length * i / (replies + 1), [this, id] { stillErasing(id); });
    sim_.schedule(length, [this, id] { endErase(id); });
}

void SimFirmware::stillErasing(quint64 id)
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (current_.id != id || !current_.erasing)
            return;
    }
    sim_.sendWord(StillErasing);
}

void SimFirmware::endErase(quint64 id)
{
    std::optional<quint32> answer;
    bool ends = false;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (current_.id != id || !current_.erasing)
            return;
        current_.erasing = false;
        answer = answerFor(0, ends);
        // An image that needs no blocks is complete as soon as the erase is acknowledged, for no
        // block will arrive to complete it.
        if (current_.expectedBlocks == 0 && answer == Acknowledge) {
            current_.complete = true;
            ends = true;
        }
    }
    // Cleared before the word goes out, so that what the program sends on receiving it is read as
    // a command and not as a block.
    if (ends)
        sim_.clearStreamHandler();
    if (answer)
        sim_.sendWord(*answer);
    if (ends && answer == Acknowledge)
        install();
}

// Returns how many buffered bytes were used: 0 waits for the rest of a block, -1 gives the stream
// up.
int SimFirmware::takeBlock(const QByteArray& buffered)
{
    std::optional<quint32> answer;
    bool ends = false;
    int used = 0;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (current_.erasing) {
            // Nothing was asked for yet. The device gives the transfer up and reads commands
            // again, so that a program that stopped waiting can begin anew.
            current_.faults.append(QStringLiteral("%1 bytes arrived during the erase").arg(buffered.size()));
            current_.erasing = false;
            return -1;
        }
        used = nextBlockLength();
        if (buffered.size() < used)
            return 0;
        // Counted before the check, so faults and replaced answers number the blocks from 1.
        ++current_.blocks;
        const bool good = absorb(buffered.left(used));
        answer = good ? answerFor(current_.blocks, ends) : std::optional<quint32>(DataFailure);
        if (!good)
            ends = true;
        if (good && !ends && current_.blocks == current_.expectedBlocks && answer == Acknowledge) {
            current_.complete = true;
            ends = true;
        }
    }
    if (ends)
        sim_.clearStreamHandler();
    if (answer)
        sim_.sendWord(*answer);
    // Comes after the final acknowledgement is sent, because install() may restart the device and
    // drop the client.
    if (ends && answer == Acknowledge)
        install();
    return used;
}

void SimFirmware::install()
{
    std::optional<qint16> version;
    std::optional<std::chrono::milliseconds> restart;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // The lock was released after the transfer completed, so a new begin command may have
        // replaced it when a test thread ended the erase.
        if (!current_.complete)
            return;
        if (installsImages_ && current_.target == UpdateTarget::QvnSoftware && current_.nameField.size() >= 12) {
            bool ok = false;
            // Takes the last three of the twelve bytes: "109" is read as 0x109, which is 265.
            // Three hexadecimal digits fit a qint16; text that does not parse leaves the running
            // version as it is.
            const int parsed = QString::fromLatin1(current_.nameField.mid(9, 3)).toInt(&ok, 16);
            if (ok)
                version = qint16(parsed);
        }
        restart = restartDowntime_;
    }
    if (version)
        sim_.setSoftwareVersion(*version);
    if (restart)
        sim_.restart(*restart);
}

void SimFirmware::setInstallsImages(bool installs)
{
    std::lock_guard<std::mutex> lock(mutex_);
    installsImages_ = installs;
}

void SimFirmware::setRestartAfterUpdate(std::optional<std::chrono::milliseconds> downtime)
{
    std::lock_guard<std::mutex> lock(mutex_);
    restartDowntime_ = downtime;
}

// Caller holds mutex_ and passes ends as false, since it is written only when an answer was set.
// An empty optional compares unequal to Acknowledge, so a withheld answer ends the transfer too.
std::optional<quint32> SimFirmware::answerFor(qint64 block, bool& ends) const
{
    const auto it = answers_.find(block);
    if (it == answers_.end())
        return Acknowledge;
    ends = it->second != Acknowledge;
    return it->second;
}

// Caller holds mutex_. The count covers blocks already taken, so the short form of one sequence
// byte and four name bytes applies while it is below QvnNameBlocks.
int SimFirmware::nextBlockLength() const
{
    const UpdateTarget target = current_.target.value_or(UpdateTarget::LanDriver);
    if (target == UpdateTarget::QvnSoftware && current_.blocks < FirmwareBlocks::QvnNameBlocks)
        return 1 + 4;
    return dataBlockLength(target);
}

bool SimFirmware::checkSequence(quint8 actual, int group)
{
    const quint8 expected = FirmwareBlocks::sequenceByte(current_.counter);
    if (actual == expected)
        return true;
    const QString where = group > 0 ? QStringLiteral(", group %1").arg(group) : QString();
    current_.faults.append(QStringLiteral("block %1%2: sequence byte %3 instead of %4")
                               .arg(current_.blocks)
                               .arg(where, hexByte(actual), hexByte(expected)));
    return false;
}

bool SimFirmware::absorb(const QByteArray& block)
{
    const auto byte = [&block](int i) { return quint8(block.at(i)); };
    const qint64 before = current_.received.size();
    switch (current_.target.value_or(UpdateTarget::LanDriver)) {
    case UpdateTarget::QvnSoftware:
        if (block.size() == 5) {
            if (!checkSequence(byte(0), 0))
                return false;
            current_.nameField.append(block.mid(1));
            ++current_.counter;
            return true;
        }
        // Each group is a sequence byte and four image bytes, and the counter runs on from the
        // name blocks: after three of those the first group must match counter 4. Groups before a
        // faulty one stay in received.
        for (int group = 0; group < FirmwareBlocks::QvnGroupsPerBlock; ++group) {
            if (!checkSequence(byte(5 * group), group + 1))
                return false;
            current_.received.append(block.mid(5 * group + 1, 4));
            ++current_.counter;
        }
        break;
    case UpdateTarget::LanDriver:
        if (!checkSequence(byte(0), 0))
            return false;
        current_.received.append(block.mid(1));
        ++current_.counter;
        break;
    case UpdateTarget::KcuFirmware:
        if (byte(0) != UpdateProtocol::KcuBlock) {
            current_.faults.append(QStringLiteral("block %1: starts with %2 instead of 0x17")
                                       .arg(current_.blocks)
                                       .arg(hexByte(byte(0))));
            return false;
        }
        // Raised before the check, unlike the other targets: the counter starts at 1, so the first
        // block must match 2.
        ++current_.counter;
        if (!checkSequence(byte(1), 0))
            return false;
        current_.received.append(block.mid(2));
        break;
    }
    checkFiller(before);
    return current_.faults.isEmpty();
}

void SimFirmware::checkFiller(qint64 from)
{
    // Past the image's end every byte is filler; for the device software the bytes that share a
    // group with the image's last byte are left open, so its filler starts at the next group.
    qint64 fillerStart = current_.size;
    // Rounds up to a whole group of four: a size of 10 gives 12, so bytes 10 and 11 are not
    // checked, while a size of 12 stays 12.
    if (current_.target == UpdateTarget::QvnSoftware)
        fillerStart = (fillerStart + 3) / 4 * 4;
    for (qint64 p = std::max(from, fillerStart); p < current_.received.size(); ++p) {
        if (quint8(current_.received.at(p)) != FirmwareBlocks::Filler) {
            current_.faults.append(QStringLiteral("block %1: image byte %2 past the end is %3 instead of 0xFF")
                                       .arg(current_.blocks)
                                       .arg(p)
                                       .arg(hexByte(quint8(current_.received.at(p)))));
            return;
        }
    }
}
