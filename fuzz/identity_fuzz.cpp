// The identity reply's text and the version rules that read fixed character positions of it and
// of the file name: any identity word, any name, any text in the identity field.
#include "fuzz/FuzzSupport.h"
#include "link/DeviceLink.h"
#include "update/UpdateCheck.h"
#include "update/VersionRules.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 8)
        return 0;
    const QString identity = ReplyDispatcher::identityTextFor(data);
    const size_t rest = size - 8;
    const auto* text = reinterpret_cast<const char*>(data + 8);
    // The remainder is a file name and, after the first zero byte, an identity field as typed.
    const QByteArray bytes(text, qsizetype(rest));
    const qsizetype split = bytes.indexOf('\0');
    const QString fileName = QString::fromLatin1(split < 0 ? bytes : bytes.left(split));
    const QString typed = split < 0 ? identity : QString::fromLatin1(bytes.mid(split + 1));
    for (const auto target : {UpdateTarget::QvnSoftware, UpdateTarget::LanDriver, UpdateTarget::KcuFirmware}) {
        VersionRules::checkStart(target, fileName, identity);
        VersionRules::checkStart(target, fileName, typed);
    }
    VersionRules::checkStart(std::nullopt, fileName, identity);
    const VersionRules::Result result = VersionRules::checkVersions(fileName, typed);
    if (result.outcome == VersionRules::Outcome::Go
        && (result.fileVersion < 0 || result.fileVersion > 99 || result.installedVersion < 0
            || result.installedVersion > 99))
        __builtin_trap();
    // The check after an update reads the whole software version of every identity the reply
    // can give, and of no text that is not one.
    const std::optional<qint32> version = UpdateCheck::identityVersion(identity);
    if (!version || qint16(*version) != *version)
        __builtin_trap();
    (void)UpdateCheck::identityVersion(typed);
    (void)UpdateCheck::imageWholeVersion(UpdateTarget::QvnSoftware, fileName);
    (void)UpdateCheck::runningText(UpdateTarget::QvnSoftware, typed);
    return 0;
}
