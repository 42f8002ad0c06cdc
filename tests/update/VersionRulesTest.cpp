/*
 * Checks which updates may start, which are refused, and which questions the user must answer
 * first. checkStart() looks at the target, then at the file extension, and only for the device
 * software at the versions. These come from fixed positions in the file name and the identity
 * text, so the table's rows vary single characters there. A refusal carries a message and no
 * questions; a permitted start carries questions, possibly none, and no message.
 */
#include "update/VersionRules.h"

#include <gtest/gtest.h>

#include <optional>

namespace {

using Outcome = VersionRules::Outcome;
using Question = VersionRules::Question;

constexpr auto Qvn = UpdateTarget::QvnSoftware;
constexpr auto Lan = UpdateTarget::LanDriver;
constexpr auto Kcu = UpdateTarget::KcuFirmware;

// The lists are compared with their order, so the question about an older version has to come
// before the one about the LAN driver.
const QList<Question> None;
const QList<Question> Older{Question::OlderThanInstalled};
const QList<Question> OldFw{Question::OldFirmwareNewLanDriver};
const QList<Question> OldLan{Question::NewFirmwareOldLanDriver};
const QList<Question> OlderOldFw{Question::OlderThanInstalled, Question::OldFirmwareNewLanDriver};
const QList<Question> OlderOldLan{Question::OlderThanInstalled, Question::NewFirmwareOldLanDriver};

// One call of checkStart() with its full expected result. In "LAN V03; QVN000B V109", counted from
// 1, character 7 is the LAN driver's digit, character 13 the first digit of the device number, and
// characters 20 and 21 the installed version, here 09. For "Kelto_V105.VXB" the file version is 5:
// 5 is below 9, which gives the first question, and it is also firmware before version 9 on a LAN
// driver above 2, which gives the second.
struct StartCase {
    const char* what;
    // No value stands for a user who has not chosen a target; this is refused before the file name
    // is looked at.
    std::optional<UpdateTarget> target;
    const char* fileName;
    // May be empty for the LAN driver and the KCU firmware, whose start does not depend on
    // versions.
    const char* identity;
    Outcome outcome;
    QList<Question> questions;   // for Go
    // A decimal number with the tens at character 9 and the ones at character 10: V110 gives 10. A
    // letter in the tens place counts as 0, so V1A5 gives 5, but a letter in the ones place makes
    // the version unreadable.
    int fileVersion;             // -1: not read
    // Read in the same way from characters 20 and 21, whatever the length of the version: V1234
    // gives 23, not 34, so file version 22 counts as older.
    int installedVersion;        // -1: not read
    const char* message;         // for refusals: the exact text, or a part of our own texts
};

// File names of the form "Kelto_V1xy.VXB" carry the version xy at characters 9 and 10.
const StartCase startCases[] = {
    // The version rules
    {"older file on a new LAN driver: two questions", Qvn, "Kelto_V105.VXB",
     "LAN V03; QVN000B V109", Outcome::Go, OlderOldFw, 5, 9, ""},
    {"new file on an old LAN driver", Qvn, "Kelto_V110.VXB", "LAN V02; QVN000B V108", Outcome::Go,
     OldLan, 10, 8, ""},
    {"device number 1xxx never asks about the old LAN driver", Qvn, "Kelto_V110.VXB",
     "LAN V02; QVN100B V108", Outcome::Go, None, 10, 8, ""},
    {"older file and old LAN driver", Qvn, "Kelto_V110.VXB", "LAN V02; QVN000B V112", Outcome::Go,
     OlderOldLan, 10, 12, ""},
    {"same version, LAN driver V03", Qvn, "Kelto_V109.VXB", "LAN V03; QVN000B V109", Outcome::Go,
     None, 9, 9, ""},
    {"file version 8 on LAN driver V03", Qvn, "Kelto_V108.VXB", "LAN V03; QVN000B V108",
     Outcome::Go, OldFw, 8, 8, ""},
    {"file version 8 on LAN driver V02", Qvn, "Kelto_V108.VXB", "LAN V02; QVN000B V108",
     Outcome::Go, None, 8, 8, ""},
    {"LAN driver digit A counts as above 2", Qvn, "Kelto_V108.VXB", "LAN V0A; QVN000B V108",
     Outcome::Go, OldFw, 8, 8, ""},
    {"letter at character 9 of the name counts as 0", Qvn, "Kelto_V1A5.VXB",
     "LAN V03; QVN000B V103", Outcome::Go, OldFw, 5, 3, ""},
    {"lower-case letter at character 9 counts as 0", Qvn, "Kelto_V1a5.vxb",
     "LAN V03; QVN000B V103", Outcome::Go, OldFw, 5, 3, ""},
    {"hex letter at character 20 of the identity counts as 0", Qvn, "Kelto_V109.VXB",
     "LAN V03; QVN000B V0A1", Outcome::Go, None, 9, 1, ""},
    {"fixed positions also in a four-digit software version", Qvn, "Kelto_V122.VXB",
     "LAN V03; QVN000B V1234", Outcome::Go, Older, 22, 23, ""},

    // Versions that cannot be read
    {"no identity yet", Qvn, "Kelto_V105.VXB", "", Outcome::VersionsUnreadable, None, -1, -1,
     "Cannot compare versions: no device identity yet. Press Synchronize first."},
    {"identity one character short", Qvn, "Kelto_V105.VXB", "LAN V03; QVN000B V10",
     Outcome::VersionsUnreadable, None, -1, -1, "Press Synchronize first."},
    {"hex letter at character 21 of the identity", Qvn, "Kelto_V105.VXB", "LAN V03; QVN000B V10A",
     Outcome::VersionsUnreadable, None, -1, -1, "\"LAN V03; QVN000B V10A\""},
    {"character 20 of the identity below '0'", Qvn, "Kelto_V105.VXB", "LAN V03; QVN000B V1-9",
     Outcome::VersionsUnreadable, None, -1, -1, "\"LAN V03; QVN000B V1-9\""},
    {"name of 9 characters", Qvn, "Kelto.VXB", "LAN V03; QVN000B V109",
     Outcome::VersionsUnreadable, None, -1, -1, "\"Kelto.VXB\" is too short"},
    {"name of 10 characters without digits there", Qvn, "Kelto1.VXB", "LAN V03; QVN000B V109",
     Outcome::VersionsUnreadable, None, -1, -1, "\"Kelto1.VXB\" has no version digits"},
    {"character 9 of the name below '0'", Qvn, "Kelto_V1.5.VXB", "LAN V03; QVN000B V109",
     Outcome::VersionsUnreadable, None, -1, -1, "\"Kelto_V1.5.VXB\" has no version digits"},
    {"letter at character 10 of the name", Qvn, "Kelto_V10a.VXB", "LAN V03; QVN000B V109",
     Outcome::VersionsUnreadable, None, -1, -1, "\"Kelto_V10a.VXB\" has no version digits"},

    // Target and extension, checked before the versions
    {"no target", std::nullopt, "Kelto_V105.VXB", "LAN V03; QVN000B V109", Outcome::NoTarget, None,
     -1, -1, "No Target selected!"},
    {"mixed-case .Vxb refused", Qvn, "Kelto_V109.Vxb", "LAN V03; QVN000B V109",
     Outcome::WrongExtension, None, -1, -1, "No  *.VXB File!"},
    {"extension refused before the identity is looked at", Qvn, "Kelto_V109.Vxb", "",
     Outcome::WrongExtension, None, -1, -1, "No  *.VXB File!"},
    {".BIN for the device software", Qvn, "Kelto_V109.BIN", "LAN V03; QVN000B V109",
     Outcome::WrongExtension, None, -1, -1, "No  *.VXB File!"},
    {"no extension at all", Qvn, "Kelto_V109", "LAN V03; QVN000B V109", Outcome::WrongExtension,
     None, -1, -1, "No  *.VXB File!"},
    {"only the last dot counts", Qvn, "Kelto_V109.VXB.bak", "LAN V03; QVN000B V109",
     Outcome::WrongExtension, None, -1, -1, "No  *.VXB File!"},
    {"LAN driver .BIN, no version rules", Lan, "a.BIN", "", Outcome::Go, None, -1, -1, ""},
    {"LAN driver .bin", Lan, "lan_v03.bin", "", Outcome::Go, None, -1, -1, ""},
    {"LAN driver .Bin refused", Lan, "lan_v03.Bin", "", Outcome::WrongExtension, None, -1, -1,
     "No  *.BIN File!"},
    {"LAN driver .VXB refused", Lan, "Kelto_V109.VXB", "", Outcome::WrongExtension, None, -1, -1,
     "No  *.BIN File!"},
    {"KCU/KCM .BIN", Kcu, "KCU.BIN", "", Outcome::Go, None, -1, -1, ""},
    {"KCU/KCM .bin", Kcu, "kcu.bin", "", Outcome::Go, None, -1, -1, ""},
    {"KCU/KCM .bIN refused", Kcu, "kcu.bIN", "", Outcome::WrongExtension, None, -1, -1,
     "No  *.BIN File!"},
    {"KCU/KCM .vxb refused", Kcu, "Kelto_V109.vxb", "", Outcome::WrongExtension, None, -1, -1,
     "No  *.BIN File!"},
};

// Runs each row of the table by itself; checkStart() gets all its input as arguments, so the order
// of the rows does not matter.
TEST(VersionRules, StartChecks)
{
    for (const StartCase& c : startCases) {
        SCOPED_TRACE(c.what);
        const VersionRules::Result r = VersionRules::checkStart(
            c.target, QString::fromUtf8(c.fileName), QString::fromUtf8(c.identity));
        EXPECT_EQ(r.outcome, c.outcome);
        EXPECT_EQ(r.questions, c.questions);
        // Both versions stay -1 unless both could be read. With "Kelto_V105.VXB" and an identity
        // that is too short, the file's 5 is not reported either.
        EXPECT_EQ(r.fileVersion, c.fileVersion);
        EXPECT_EQ(r.installedVersion, c.installedVersion);
        if (c.outcome == Outcome::Go) {
            EXPECT_TRUE(r.message.isEmpty());
        } else {
            // Messages about unreadable versions are longer than the part in the table, which
            // names the text that could not be read or what to do next.
            EXPECT_TRUE(r.message.contains(QString::fromUtf8(c.message)))
                << r.message.toStdString();
        }
        // These two refusals have fixed texts, so the whole message must match, including the two
        // blanks in "No  *.VXB File!".
        if (c.outcome == Outcome::NoTarget || c.outcome == Outcome::WrongExtension) {
            EXPECT_EQ(r.message, QString::fromUtf8(c.message));
        }
    }
}

TEST(VersionRules, QuestionTexts)
{
    // The texts are compared whole. Neighbouring literals are joined as they stand, so the blank
    // at the end of a piece is what separates the words.
    EXPECT_EQ(VersionRules::questionText(Question::OlderThanInstalled),
              QStringLiteral("File contains older firmware than installed, do you really want to "
                             "install the old version (could drive the Kelto unaccessible)?"));
    EXPECT_EQ(VersionRules::questionText(Question::OldFirmwareNewLanDriver),
              QStringLiteral("File contains old firmware not compatible with newer LAN driver, "
                             "please install firmware Vx09 or higher! Continue?"));
    // Asked for a file such as V110 on LAN driver V02, unless the device number starts with 1.
    EXPECT_EQ(VersionRules::questionText(Question::NewFirmwareOldLanDriver),
              QStringLiteral("Firmware is not compatible with old LAN driver, please install LAN "
                             "driver V03 or higher first! Continue?"));
    // Not a result of checkStart(), which knows nothing of the connection; the text is therefore
    // tested on its own.
    EXPECT_EQ(VersionRules::noConnectionOrFileText(),
              QStringLiteral("No connection or file available!"));
    // The same text that the table expects as the message when no target is chosen.
    EXPECT_EQ(VersionRules::noTargetText(), QStringLiteral("No Target selected!"));
}

}   // namespace
