/*
 * Decides whether an update may start and which questions the user must confirm first. The checks
 * run in a fixed order and the first failure ends them with an outcome and a message. Only device
 * software goes on to the version comparison, which turns fixed characters of the file name and
 * the identity into small decimal numbers. The functions keep no state and show nothing; the
 * caller displays the message or asks the questions.
 */
#include "update/VersionRules.h"

namespace {

// Character at a position counted from 1, as the version rules count.
QChar at(const QString& text, int position)
{
    // The position must lie between 1 and the text's length, so callers test the size before they
    // read.
    return text.at(position - 1);
}

bool isDecimalDigit(QChar c)
{
    return c.unicode() >= '0' && c.unicode() <= '9';
}

// A tens digit above '9' (a hexadecimal letter in the identity, any letter in a file name) reads
// as 0, so "A5" is 5 and "V0A1" is 1.
QChar tensDigit(QChar c)
{
    // Characters below '0' pass through unchanged, so the digit test that follows still refuses
    // them.
    return c.unicode() > '9' ? QLatin1Char('0') : c;
}

int digitValue(QChar c)
{
    // Meaningful only for a character that has passed isDecimalDigit.
    return c.unicode() - '0';
}

VersionRules::Result unreadable(const QString& message)
{
    // Both version numbers stay at -1 and the question list stays empty, even if the installed
    // digits were already read.
    VersionRules::Result result;
    result.outcome = VersionRules::Outcome::VersionsUnreadable;
    result.message = message;
    return result;
}

}   // namespace

VersionRules::Result VersionRules::checkStart(std::optional<UpdateTarget> target,
                                              const QString& fileName, const QString& identityText)
{
    Result result;
    if (!target) {
        result.outcome = Outcome::NoTarget;
        result.message = noTargetText();
        return result;
    }
    if (!acceptsImageExtension(*target, imageExtension(fileName))) {
        result.outcome = Outcome::WrongExtension;
        result.message = wrongExtensionText(*target);
        return result;
    }
    // The other targets leave with the default outcome Go, no questions and both versions at -1.
    if (*target != UpdateTarget::QvnSoftware)
        return result;
    return checkVersions(fileName, identityText);
}

VersionRules::Result VersionRules::checkVersions(const QString& fileName,
                                                 const QString& identityText)
{
    // The identity is checked first: without it the useful advice is to synchronize, whatever
    // the file is called.
    if (identityText.size() < 21) {
        return unreadable(QStringLiteral(
            "Cannot compare versions: no device identity yet. Press Synchronize first."));
    }
    const QChar installedTens = tensDigit(at(identityText, 20));
    const QChar installedUnits = at(identityText, 21);
    // Only the tens digit is mapped from letters; a letter in the units place, as in "V10A", ends
    // the check here.
    if (!isDecimalDigit(installedTens) || !isDecimalDigit(installedUnits)) {
        return unreadable(QStringLiteral("Cannot compare versions: the device identity \"%1\" "
                                         "has no decimal version at characters 20 and 21.")
                              .arg(identityText));
    }
    if (fileName.size() < 10) {
        return unreadable(QStringLiteral("Cannot compare versions: the file name \"%1\" is too "
                                         "short to carry a version at characters 9 and 10.")
                              .arg(fileName));
    }
    const QChar fileTens = tensDigit(at(fileName, 9));
    const QChar fileUnits = at(fileName, 10);
    if (!isDecimalDigit(fileTens) || !isDecimalDigit(fileUnits)) {
        return unreadable(QStringLiteral("Cannot compare versions: the file name \"%1\" has no "
                                         "version digits at characters 9 and 10.")
                              .arg(fileName));
    }

    Result result;
    // "Kelto_V109.VXB" gives 10 * 0 + 9 = 9. The digit before the pair is not read, so V209 also
    // gives 9.
    result.fileVersion = 10 * digitValue(fileTens) + digitValue(fileUnits);
    result.installedVersion = 10 * digitValue(installedTens) + digitValue(installedUnits);
    const int f = result.fileVersion;
    // Compared as character codes without a digit test, so a letter here counts as above '2'. The
    // size test at the top covers both positions.
    const ushort lanDriverDigit = at(identityText, 7).unicode();
    const ushort deviceNumberDigit = at(identityText, 13).unicode();

    // Equal versions raise no question. File version 8 over installed 9 with LAN V03 raises this
    // question and the next one.
    if (result.installedVersion > f)
        result.questions.append(Question::OlderThanInstalled);
    if (f < 9 && lanDriverDigit > '2')
        result.questions.append(Question::OldFirmwareNewLanDriver);
    // Excludes the question before it, as F cannot be both below 9 and at least 9, so at most two
    // are asked.
    if (f >= 9 && lanDriverDigit < '3' && deviceNumberDigit == '0')
        result.questions.append(Question::NewFirmwareOldLanDriver);
    return result;
}

QString VersionRules::questionText(Question question)
{
    switch (question) {
    case Question::OlderThanInstalled:
        return QStringLiteral("File contains older firmware than installed, do you really want "
                              "to install the old version (could drive the Kelto unaccessible)?");
    case Question::OldFirmwareNewLanDriver:
        return QStringLiteral("File contains old firmware not compatible with newer LAN driver, "
                              "please install firmware Vx09 or higher! Continue?");
    case Question::NewFirmwareOldLanDriver:
        return QStringLiteral("Firmware is not compatible with old LAN driver, please install "
                              "LAN driver V03 or higher first! Continue?");
    }
    return {};
}

QString VersionRules::noConnectionOrFileText()
{
    return QStringLiteral("No connection or file available!");
}

QString VersionRules::noTargetText()
{
    return QStringLiteral("No Target selected!");
}
