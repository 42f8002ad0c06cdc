#include "update/UpdateCheck.h"

#include "link/DeviceLink.h"
#include "update/Synchronize.h"
#include "update/VersionRules.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QTimer>

#include <cctype>
#include <limits>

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

QString hexVersion(qint64 version)
{
    const QString digits = QString::number(qAbs(version), 16).toUpper().rightJustified(3, QLatin1Char('0'));
    return (version < 0 ? QStringLiteral("V-") : QStringLiteral("V")) + digits;
}

// What the identity says runs for the target. "LAN V03; QVN000B V109": the LAN driver at
// characters 5 to 7, the device software from character 18 on; a negative software version
// shows with its sign ("V-001"), not as the bit pattern the identity carries. The identity does
// not name the KCU/KCM firmware: the whole of it says what runs.
QString versionOf(UpdateTarget target, const QString& identity)
{
    const QString unknown = QStringLiteral("unknown");
    switch (target) {
    case UpdateTarget::QvnSoftware: {
        const std::optional<qint32> version = UpdateCheck::identityVersion(identity);
        return version ? hexVersion(*version) : unknown;
    }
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

std::optional<int> UpdateCheck::imageWholeVersion(UpdateTarget target, const QString& imageFileName)
{
    const QString name = QFileInfo(imageFileName).fileName();
    if (target != UpdateTarget::QvnSoftware || name.size() < 10 || name.at(6).toUpper() != QLatin1Char('V'))
        return std::nullopt;
    const QString digits = name.mid(7, 3);
    // toInt would take a sign or blanks too; only three digits are a version.
    for (const QChar c : digits) {
        if (c.unicode() > 0x7F || !isxdigit(c.unicode()))
            return std::nullopt;
    }
    return digits.toInt(nullptr, 16);
}

std::optional<qint32> UpdateCheck::identityVersion(const QString& identity)
{
    const QString field = identity.mid(17);
    if (identity.size() < 21 || identity.at(16) != QLatin1Char(' ') || !field.startsWith(QLatin1Char('V')))
        return std::nullopt;
    const QString digits = field.mid(1);
    if (digits.size() < 3 || digits.size() > 8)
        return std::nullopt;
    for (const QChar c : digits) {
        if (c.unicode() > 0x7F || !isxdigit(c.unicode()))
            return std::nullopt;
    }
    bool ok = false;
    const quint32 pattern = digits.toUInt(&ok, 16);
    if (!ok)
        return std::nullopt;
    // Eight digits are the sign-extended 32-bit value of a negative version.
    return digits.size() == 8 ? static_cast<qint32>(pattern) : qint32(pattern);
}

bool UpdateCheck::askDevice(qint64 limitMs)
{
    // Only an identity that comes now tells what runs now.
    link_.replies().setIdentityText(QString());
    Synchronize sync(link_);
    sync.setAwaitIdentity(true);
    // The reply interval may be longer than what is left of the wait: the try ends with it.
    QTimer limit;
    limit.setSingleShot(true);
    connect(&limit, &QTimer::timeout, &sync, [&sync] { sync.giveUpWaiting(); });
    limit.start(int(qBound(qint64(0), limitMs, qint64(std::numeric_limits<int>::max()))));
    sync.run();
    limit.stop();
    const QString identity = link_.identityText();
    if (sync.running() == Synchronize::Running::None || identity.isEmpty())
        return false;
    // What the last answer said stays until another answer comes.
    after_ = identity;
    runningAfter_ = sync.running();
    return true;
}

UpdateCheck::Result UpdateCheck::run()
{
    after_.clear();
    runningAfter_ = Synchronize::Running::None;
    setBusy(true);
    const int limitMs = link_.timing().restartWaitMs;
    setProgress(0, 0, QStringLiteral("waiting for the device to answer again"), 0);
    const std::optional<int> whole = imageWholeVersion(target_, imageFileName_);
    const std::optional<int> wanted = whole ? whole : imageVersion(target_, imageFileName_);
    const bool software = target_ == UpdateTarget::QvnSoftware;
    const auto runsSoftware = [&] { return !software || runningAfter_ == Synchronize::Running::DeviceSoftware; };
    const auto runsVersion = [&] {
        if (!wanted)
            return true;
        if (whole)
            return identityVersion(after_) == *whole;
        const VersionRules::Result read = VersionRules::checkVersions(QFileInfo(imageFileName_).fileName(), after_);
        return read.installedVersion == *wanted;
    };

    QElapsedTimer clock;
    clock.start();
    const auto left = [&] { return limitMs - clock.elapsed(); };
    bool answered = false;
    while (!closing() && left() > 0) {
        // A device that restarts drops the link; it is looked for again until the interval ends.
        if (!link_.linkIndicator() && !link_.findConnection(int(qMin<qint64>(left(), link_.timing().findConnectionMs))))
            continue;
        if (askDevice(left())) {
            answered = true;
            if (runsSoftware() && runsVersion())
                break;
        }
        if (left() <= 0)
            break;
        // No answer, or not yet what the image brings: give the device a moment before asking again.
        awaiting_ = true;
        armReplyTimer(int(qMin<qint64>(left(), link_.timing().findConnectionMs)));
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
    if (!runsSoftware()) {
        return conclude(Outcome::Failed,
                        QStringLiteral("%1: the device runs its factory image, not the device software.").arg(change),
                        Box::Error);
    }
    if (!runsVersion()) {
        const QString version = whole ? hexVersion(*whole) : QStringLiteral("%1").arg(*wanted, 2, 10, QLatin1Char('0'));
        return conclude(Outcome::Failed,
                        QStringLiteral("%1: the device does not run the image's version %2.").arg(change, version),
                        Box::Error);
    }
    return conclude(Outcome::Done, change, Box::Information);
}
