#include "update/UpdateCheck.h"

#include "link/DeviceLink.h"
#include "update/Synchronize.h"
#include "update/VersionRules.h"

#include <QElapsedTimer>
#include <QFileInfo>

UpdateCheck::UpdateCheck(DeviceLink& link, QObject* parent) : DeviceOperation(link, parent) {}

void UpdateCheck::setUpdate(UpdateTarget target, const QString& imageFileName, const QString& identityBefore)
{
    target_ = target;
    imageFileName_ = imageFileName;
    before_ = identityBefore;
}

namespace {

QString label(UpdateTarget target)
{
    switch (target) {
    case UpdateTarget::QvnSoftware:
        return QStringLiteral("QVN software");
    case UpdateTarget::LanDriver:
        return QStringLiteral("LAN driver");
    case UpdateTarget::KcuFirmware:
        break;
    }
    return QStringLiteral("Device");
}

// What the identity says runs for the target. "LAN V03; QVN000B V109": the LAN driver at
// characters 5 to 7, the device software at 18 to 21. The identity does not name the KCU/KCM
// firmware: the whole of it says what runs.
QString versionOf(UpdateTarget target, const QString& identity)
{
    const QString unknown = QStringLiteral("unknown");
    switch (target) {
    case UpdateTarget::QvnSoftware:
        return identity.size() >= 21 ? identity.mid(17, 4) : unknown;
    case UpdateTarget::LanDriver:
        return identity.size() >= 7 ? identity.mid(4, 3) : unknown;
    case UpdateTarget::KcuFirmware:
        break;
    }
    return identity.isEmpty() ? unknown : identity;
}

}   // namespace

QString UpdateCheck::runningText(UpdateTarget target, const QString& identity)
{
    return QStringLiteral("%1 %2").arg(label(target), versionOf(target, identity));
}

std::optional<int> UpdateCheck::imageVersion(UpdateTarget target, const QString& imageFileName)
{
    if (target != UpdateTarget::QvnSoftware)
        return std::nullopt;
    // Any readable identity lets the rule read the file's side.
    const VersionRules::Result read =
        VersionRules::checkVersions(QFileInfo(imageFileName).fileName(), QStringLiteral("LAN V00; QVN0000 V000"));
    if (read.fileVersion < 0)
        return std::nullopt;
    return read.fileVersion;
}

bool UpdateCheck::askDevice()
{
    // Only an identity that comes now tells what runs now.
    link_.replies().setIdentityText(QString());
    Synchronize sync(link_);
    sync.setAwaitIdentity(true);
    sync.run();
    after_ = link_.identityText();
    return sync.running() != Synchronize::Running::None && !after_.isEmpty();
}

UpdateCheck::Result UpdateCheck::run()
{
    after_.clear();
    setBusy(true);
    const int limitMs = link_.timing().restartWaitMs;
    setProgress(0, 0, QStringLiteral("waiting for the device to answer again"), 0);
    const std::optional<int> wanted = imageVersion(target_, imageFileName_);
    const auto runsWanted = [&] {
        if (!wanted)
            return true;
        const VersionRules::Result read = VersionRules::checkVersions(QFileInfo(imageFileName_).fileName(), after_);
        return read.installedVersion == *wanted;
    };

    QElapsedTimer clock;
    clock.start();
    bool answered = false;
    while (!closing() && clock.elapsed() < limitMs) {
        // A device that restarts drops the link; it is looked for again until the interval ends.
        if (!link_.linkIndicator() && !link_.findConnection())
            continue;
        if (askDevice()) {
            answered = true;
            if (runsWanted())
                break;
        }
        // No answer, or still the old version: give the device a moment before asking again.
        awaiting_ = true;
        armReplyTimer(link_.timing().findConnectionMs);
        if (await([] { return false; }) == Wait::Closing)
            break;
    }
    if (closing())
        return conclude(Outcome::Failed, {}, Box::None);

    const QString change = QStringLiteral("%1 → %2").arg(runningText(target_, before_), versionOf(target_, after_));
    const int seconds = (limitMs + 999) / 1000;
    if (!answered) {
        return conclude(Outcome::Failed,
                        QStringLiteral("The device did not answer within %1 s after the update (%2 before it).")
                            .arg(seconds)
                            .arg(runningText(target_, before_)),
                        Box::Error);
    }
    if (!runsWanted()) {
        return conclude(Outcome::Failed,
                        QStringLiteral("%1: the device does not run the image's version %2.")
                            .arg(change)
                            .arg(*wanted, 2, 10, QLatin1Char('0')),
                        Box::Error);
    }
    return conclude(Outcome::Done, change, Box::Information);
}
