#pragma once

#include "link/Wire.h"

#include <QtGlobal>

// What travels for a firmware update: the begin command of each target, the KCU/KCM unit's
// routing and block byte, and the device's answers during the update. Kept free of I/O so that
// the transfer, the simulated device and the tests share it.
namespace UpdateProtocol {

// First byte of the begin command, one per target.
constexpr quint8 BeginQvnSoftware = 12;
constexpr quint8 BeginLanDriver = 9;
constexpr quint8 BeginKcuFirmware = 23;
// Code and the image size; the KCU/KCM begin carries the unit's routing in between.
constexpr int ShortBeginLength = 5;
constexpr int KcuBeginLength = 9;
inline constexpr quint8 KcuRouting[4] = {13, 179, 1, 9};
static_assert(ShortBeginLength == 1 + Wire::WordSize
              && KcuBeginLength == 1 + int(sizeof KcuRouting) + Wire::WordSize);
// First byte of every KCU/KCM data block.
constexpr quint8 KcuBlock = 0x17;

// During an update the device answers with the codes that otherwise say which program runs: the
// factory image's code lets the erase begin, the device software's says it is still erasing.
constexpr qint32 GoAhead = Wire::Reply::FactoryImage;
constexpr qint32 StillErasing = Wire::Reply::DeviceSoftware;

}  // namespace UpdateProtocol
