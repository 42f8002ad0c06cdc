#pragma once

#include "link/Prompts.h"

#include <QString>
#include <QtGlobal>

// What the "Update Software" page installs: the device software, the device's LAN driver, or the
// firmware of its KCU/KCM unit. Each has its own begin command, block layout and image file type.
enum class UpdateTarget {
    QvnSoftware,   // ".VXB" images
    LanDriver,     // ".BIN" images
    KcuFirmware,   // ".BIN" images
};

// The radio button's caption: "QVN Software", "LAN Driver", "KCU/KCM Firmware".
QString targetCaption(UpdateTarget target);

// The open dialog's settings before any target was clicked.
Prompts::FileDialog initialImageDialog();
// The open dialog's default extension and filter once the target is clicked. The filter's pattern is
// written in mixed case although "Start" only takes the all-upper or all-lower extension.
Prompts::FileDialog imageDialogFor(UpdateTarget target);

// The extension "Start" takes for the target: exactly ".VXB"/".vxb" or ".BIN"/".bin".
// `extension` runs from the file name's last dot on, dot included ("" without a dot).
bool acceptsImageExtension(UpdateTarget target, const QString& extension);
// The file name's extension in that sense.
QString imageExtension(const QString& fileName);
// The refusal when the extension does not fit: "No  *.VXB File!" or "No  *.BIN File!".
QString wrongExtensionText(UpdateTarget target);

// First byte of the target's begin command: 12, 9 or 23.
quint8 beginCommandCode(UpdateTarget target);
// Image bytes one data block carries: 256, 256 or 1435.
int imageBytesPerBlock(UpdateTarget target);
// Length of one data block on the wire: 320, 257 or 1437.
int dataBlockLength(UpdateTarget target);
