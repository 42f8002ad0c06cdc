#pragma once

#include "update/UpdateTarget.h"

#include <QList>
#include <QString>

#include <optional>

// The checks "Start" makes once the link and the file are there and before anything is sent:
// a target is selected, the extension fits it and, for the device software, the versions. The
// result tells the caller what to show or ask; nothing here shows anything itself.
//
// Versions are read from fixed character positions (counted from 1):
//  - the file version F from characters 9 and 10 of the file name (no folder), e.g. "Kelto_V109.VXB"
//    carries 09; a character 9 above '9' counts as '0';
//  - the installed version V from characters 20 and 21 of the device identity as the window's
//    identity field shows it ("LAN V03; QVN000B V109" carries 09); a character 20 above '9' counts as '0';
//  - character 7 of the identity is the LAN driver's second digit, character 13 the device
//    number's first digit.
// Both are read as decimal digits although the identity is written in hexadecimal.
class VersionRules {
public:
    // The questions, in the order they are asked. Only Yes to each goes on.
    enum class Question {
        OlderThanInstalled,        // V > F
        OldFirmwareNewLanDriver,   // F < 9 on a LAN driver above V?2
        NewFirmwareOldLanDriver,   // F >= 9 on a LAN driver below V?3 of a device 0xxx
    };

    enum class Outcome {
        Go,                   // ask `questions` in order (possibly none), then transfer
        NoTarget,             // show `message` and send nothing
        WrongExtension,       // show `message` and send nothing
        VersionsUnreadable,   // name or identity too short or without digits: show `message`
    };

    struct Result {
        Outcome outcome = Outcome::Go;
        QString message;             // for every outcome but Go
        QList<Question> questions;   // for Go
        int fileVersion = -1;        // F, once read
        int installedVersion = -1;   // V, once read
    };

    // The whole check after the link and file test: target, extension, then (device software
    // only) the versions. `fileName` is the chosen file's name without folder.
    static Result checkStart(std::optional<UpdateTarget> target, const QString& fileName,
                             const QString& identityText);
    // The version part alone.
    static Result checkVersions(const QString& fileName, const QString& identityText);

    static QString questionText(Question question);

    // Shown before any other check when no file is chosen, the file is gone or the link is down.
    static QString noConnectionOrFileText();
    static QString noTargetText();
};
