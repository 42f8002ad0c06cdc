/*
 * Keeps what differs between the update targets in one place: caption, dialog settings, accepted
 * extension, begin code and block sizes. Each function works from its arguments alone, so no order
 * of calls is needed. For a chosen file, the result of imageExtension is what
 * acceptsImageExtension compares, and wrongExtensionText supplies the refusal.
 */
#include "update/UpdateTarget.h"

#include "update/UpdateProtocol.h"

QString targetCaption(UpdateTarget target)
{
    switch (target) {
    case UpdateTarget::QvnSoftware: return QStringLiteral("QVN Software");
    case UpdateTarget::LanDriver: return QStringLiteral("LAN Driver");
    case UpdateTarget::KcuFirmware: return QStringLiteral("KCU/KCM Firmware");
    }
    // Reached only by a value outside the enum, since the switch returns for each of the three
    // targets.
    return {};
}

Prompts::FileDialog initialImageDialog()
{
    Prompts::FileDialog dialog;
    dialog.defaultExt = QStringLiteral("*.VXB");
    dialog.filter = QStringLiteral("Kelto Software *.VXB|*.VXB|LAN Driver *.BIN|*.BIN");
    return dialog;
}

Prompts::FileDialog imageDialogFor(UpdateTarget target)
{
    Prompts::FileDialog dialog;
    switch (target) {
    case UpdateTarget::QvnSoftware:
        dialog.defaultExt = QStringLiteral("*.Vxb");
        dialog.filter = QStringLiteral("Kelto Software *.Vxb|*.Vxb");
        break;
    case UpdateTarget::LanDriver:
        dialog.defaultExt = QStringLiteral("*.Bin");
        dialog.filter = QStringLiteral("LAN Driver *.Bin|*.Bin");
        break;
    case UpdateTarget::KcuFirmware:
        dialog.defaultExt = QStringLiteral("*.Bin");
        dialog.filter = QStringLiteral("KCU/KCM Firmware *.Bin|*.Bin");
        break;
    }
    return dialog;
}

QString imageExtension(const QString& fileName)
{
    // The last dot decides, so "Kelto.V1.VXB" gives ".VXB"; a name without a dot gives an empty
    // string, which no target accepts.
    const qsizetype dot = fileName.lastIndexOf(QLatin1Char('.'));
    return dot < 0 ? QString() : fileName.mid(dot);
}

bool acceptsImageExtension(UpdateTarget target, const QString& extension)
{
    // Only the all-upper and the all-lower spelling pass: ".Vxb" is refused even though the
    // target's own dialog filter shows such files.
    if (target == UpdateTarget::QvnSoftware)
        return extension == QLatin1String(".VXB") || extension == QLatin1String(".vxb");
    return extension == QLatin1String(".BIN") || extension == QLatin1String(".bin");
}

QString wrongExtensionText(UpdateTarget target)
{
    return target == UpdateTarget::QvnSoftware ? QStringLiteral("No  *.VXB File!")
                                               : QStringLiteral("No  *.BIN File!");
}

quint8 beginCommandCode(UpdateTarget target)
{
    switch (target) {
    case UpdateTarget::QvnSoftware: return UpdateProtocol::BeginQvnSoftware;
    case UpdateTarget::LanDriver: return UpdateProtocol::BeginLanDriver;
    case UpdateTarget::KcuFirmware: return UpdateProtocol::BeginKcuFirmware;
    }
    return 0;
}

// Has to agree with dataBlockLength, which counts the same image bytes plus the framing bytes
// around them.
int imageBytesPerBlock(UpdateTarget target)
{
    return target == UpdateTarget::KcuFirmware ? 1435 : 256;
}

int dataBlockLength(UpdateTarget target)
{
    switch (target) {
    // 64 * 4 = 256 image bytes, matching imageBytesPerBlock, plus 64 sequence bytes make 320.
    case UpdateTarget::QvnSoftware: return 64 * 5;   // 64 groups: sequence byte + 4 image bytes
    case UpdateTarget::LanDriver: return 1 + 256;
    case UpdateTarget::KcuFirmware: return 2 + 1435;
    }
    return 0;
}
