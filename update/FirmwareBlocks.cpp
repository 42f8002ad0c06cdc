/*
 * Cuts a firmware image into the byte blocks each target expects and tracks the position in it.
 * The constructor fixes the size and, for the device software, the name field; after that
 * nextBlock() is the one method that moves the state, advancing the counter, the image offset and
 * the block count. The static builders keep no state, so a block depends only on their arguments.
 * A transfer sends beginCommand() first and then takes blocks until atEnd().
 */
#include "update/FirmwareBlocks.h"

#include "link/Wire.h"
#include "update/UpdateProtocol.h"

#include <algorithm>
#include <utility>

namespace {

// Appends `count` image bytes from `offset` on; positions past the image's end get the filler.
void appendImage(QByteArray& out, const QByteArray& image, qint64 offset, qint64 count)
{
    // An offset past the end makes the difference negative, and the clamp turns that into zero, so
    // nothing is read and the whole count becomes filler. With 10 image bytes, offset 8 and count
    // 4, two bytes are copied and two are filler.
    const qint64 available = std::clamp<qint64>(image.size() - offset, 0, count);
    if (available > 0)
        out.append(image.constData() + offset, available);
    out.append(count - available, static_cast<char>(FirmwareBlocks::Filler));
}

// Rounds up without floating point: 257 bytes at 256 per block give (257 + 255) / 256 = 2.
qint64 blocksFor(qint64 size, qint64 perBlock)
{
    return (size + perBlock - 1) / perBlock;
}

}   // namespace

FirmwareBlocks::FirmwareBlocks(UpdateTarget target, QByteArray image, const QString& fileName)
    : target_(target),
      image_(std::move(image)),
      totalBytes_(static_cast<quint32>(image_.size()))
{
    if (target_ == UpdateTarget::QvnSoftware)
        nameField_ = qvnNameField(fileName);
}

QByteArray FirmwareBlocks::beginCommand() const
{
    return beginCommand(target_, static_cast<quint32>(totalBytes_));
}

bool FirmwareBlocks::atEnd() const
{
    return bytesSent_ >= totalBytes_;
}

bool FirmwareBlocks::nextBlockRestoresSendLabel() const
{
    switch (target_) {
    case UpdateTarget::QvnSoftware:
        // The counter is 4 before the first data block and 68 before the second, so only the
        // second falls in this range; the third starts at 132.
        return counter_ > 64 && counter_ < 120;
    case UpdateTarget::LanDriver:
        return counter_ > 1 && counter_ < 120;
    case UpdateTarget::KcuFirmware:
        return counter_ + 1 > 1 && counter_ + 1 < 120;
    }
    return false;
}

QByteArray FirmwareBlocks::nextBlock()
{
    if (atEnd())
        return {};
    QByteArray block;
    switch (target_) {
    case UpdateTarget::QvnSoftware:
        // Name blocks advance the counter but not the byte count, so progress stays at 0 until
        // image data goes out.
        if (counter_ <= QvnNameBlocks) {
            block = qvnNameBlock(nameField_, static_cast<int>(counter_));
            ++counter_;
        } else {
            block = qvnDataBlock(image_, bytesSent_, counter_);
            counter_ += QvnGroupsPerBlock;
            // Counts the whole block even when its tail is filler: a 300-byte image ends at 512,
            // which still satisfies atEnd().
            bytesSent_ += 4 * QvnGroupsPerBlock;
        }
        break;
    case UpdateTarget::LanDriver:
        block = lanDataBlock(image_, bytesSent_, counter_);
        ++counter_;
        bytesSent_ += imageBytesPerBlock(target_);
        break;
    case UpdateTarget::KcuFirmware:
        ++counter_;
        block = kcuDataBlock(image_, bytesSent_, counter_);
        bytesSent_ += imageBytesPerBlock(target_);
        break;
    }
    ++blocksSent_;
    return block;
}

quint8 FirmwareBlocks::sequenceByte(qint64 n)
{
    // The counter itself is never wrapped; only this byte repeats, every 128 steps: 127 gives
    // 0xFF, 128 gives 0x80.
    return static_cast<quint8>((n & 0x7F) | 0x80);
}

QByteArray FirmwareBlocks::beginCommand(UpdateTarget target, quint32 size)
{
    QByteArray command;
    command.append(static_cast<char>(beginCommandCode(target)));
    if (target == UpdateTarget::KcuFirmware) {
        for (const quint8 b : UpdateProtocol::KcuRouting)
            command.append(static_cast<char>(b));
    }
    Wire::appendWord(command, size);
    return command;
}

QByteArray FirmwareBlocks::qvnNameField(const QString& fileName)
{
    QByteArray field;
    field.append(static_cast<char>(QvnNameFieldPrefix[0]));
    field.append(static_cast<char>(QvnNameFieldPrefix[1]));
    const QByteArray name = fileName.toLatin1().left(QvnNameFieldLength - 2);
    field.append(name);
    // The padding keeps the field at exactly 12 bytes, so that each of the three name blocks finds
    // its four.
    field.append(QvnNameFieldLength - field.size(), '\0');
    return field;
}

QByteArray FirmwareBlocks::qvnNameBlock(const QByteArray& nameField, int n)
{
    QByteArray block;
    block.append(static_cast<char>(sequenceByte(n)));
    block.append(nameField.mid(4 * (n - 1), 4));
    return block;
}

QByteArray FirmwareBlocks::qvnDataBlock(const QByteArray& image, qint64 offset, qint64 firstN)
{
    QByteArray block;
    block.reserve(dataBlockLength(UpdateTarget::QvnSoftware));
    for (int group = 0; group < QvnGroupsPerBlock; ++group) {
        block.append(static_cast<char>(sequenceByte(firstN + group)));
        appendImage(block, image, offset + 4 * group, 4);
    }
    return block;
}

QByteArray FirmwareBlocks::lanDataBlock(const QByteArray& image, qint64 offset, qint64 n)
{
    QByteArray block;
    block.reserve(dataBlockLength(UpdateTarget::LanDriver));
    block.append(static_cast<char>(sequenceByte(n)));
    appendImage(block, image, offset, imageBytesPerBlock(UpdateTarget::LanDriver));
    return block;
}

QByteArray FirmwareBlocks::kcuDataBlock(const QByteArray& image, qint64 offset, qint64 n)
{
    QByteArray block;
    block.reserve(dataBlockLength(UpdateTarget::KcuFirmware));
    block.append(static_cast<char>(UpdateProtocol::KcuBlock));
    block.append(static_cast<char>(sequenceByte(n)));
    appendImage(block, image, offset, imageBytesPerBlock(UpdateTarget::KcuFirmware));
    return block;
}

qint64 FirmwareBlocks::blockCount(UpdateTarget target, qint64 size)
{
    // An empty image needs no name blocks either, matching atEnd(), which is true from the start.
    if (size <= 0)
        return 0;
    const qint64 data = blocksFor(size, imageBytesPerBlock(target));
    return target == UpdateTarget::QvnSoftware ? QvnNameBlocks + data : data;
}

int FirmwareBlocks::progressPercent(qint64 sent, qint64 total)
{
    if (total <= 0)
        return 0;
    // Multiplying first keeps the integer division from yielding 0 until the end. The cap is
    // needed because filler is counted: 512 of 300 would give 170.
    return static_cast<int>(std::min<qint64>(100, 100 * sent / total));
}
