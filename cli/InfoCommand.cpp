/*
 * Connects, has synchronizeDevice() find out which program runs, and prints that with the device's
 * identity, as plain lines or as one JSON document. The identity is read from the link only after
 * synchronizing. Success needs both a running program and an identity that is not empty, whichever
 * form is printed.
 */
#include "cli/CliCommand.h"
#include "cli/JsonOutput.h"

#include "link/DeviceLink.h"

#include <QRegularExpression>

#include <cstdio>

namespace {

// --json: which program runs and who the device is; the identity also in its three parts, as
// the digits it shows them in (versions read as written, "109" for V1.09).
QJsonObject infoJson(Synchronize::Running running, const QString& identity)
{
    QJsonObject document{
        {QStringLiteral("program"), running == Synchronize::Running::FactoryImage ? QStringLiteral("Factory Image")
                                                                                  : QStringLiteral("QVN Software")},
        {QStringLiteral("identity"), identity.isEmpty() ? QJsonValue(QJsonValue::Null) : QJsonValue(identity)},
    };
    // Anchored at both ends, so extra text makes the match fail. "LAN V109; QVN12 V3A0" would give
    // "109", "12" and "3A0".
    static const QRegularExpression parts(QStringLiteral("^LAN V([0-9A-F]+); QVN([0-9A-F]+) V([0-9A-F]+)$"));
    const QRegularExpressionMatch match = parts.match(identity);
    // An identity of another shape sets all three parts to null, while "identity" still carries
    // the full text. The parts stay strings because their digits may include A to F.
    document.insert(QStringLiteral("lanDriverVersion"), match.hasMatch() ? QJsonValue(match.captured(1)) : QJsonValue());
    document.insert(QStringLiteral("deviceNumber"), match.hasMatch() ? QJsonValue(match.captured(2)) : QJsonValue());
    document.insert(QStringLiteral("softwareVersion"), match.hasMatch() ? QJsonValue(match.captured(3)) : QJsonValue());
    return document;
}

class InfoCommand : public CliCommand {
public:
    const char* name() const override { return "info"; }
    const char* summary() const override
    {
        return "connect, synchronize, print which program runs and the device identity";
    }
    const char* example() const override { return "qvnlink-cli --host 127.0.0.1 info"; }
    void addOptions(CLI::App& command) override
    {
        command.add_flag("--json", json_, "one JSON document on stdout: program, identity and its parts");
    }

    int run(CliContext& context) override
    {
        context.json = json_;
        auto link = context.connect();
        if (!link)
            return ExitFailed;

        const Synchronize::Running running = synchronizeDevice(context, *link);
        // With None turned away here, the two-way choices between Factory Image and QVN Software
        // below cannot mislabel a device where neither was found.
        if (running == Synchronize::Running::None)
            return ExitFailed;
        if (json_) {
            printJson(infoJson(running, link->identityText()));
            // The document, with a null identity, is already out at this point, so the message
            // goes to stderr to keep stdout pure JSON. The plain form prints the same message on
            // stdout.
            if (link->identityText().isEmpty()) {
                std::fprintf(stderr, "Timeout: Device doesn't respond!\n");
                return ExitFailed;
            }
            return ExitOk;
        }
        std::printf("%s\n", running == Synchronize::Running::FactoryImage ? "Factory Image active"
                                                                           : "QVN Software active");
        // The program line has been printed by now, so ExitFailed can follow a first line that
        // still holds.
        if (link->identityText().isEmpty()) {
            std::printf("Timeout: Device doesn't respond!\n");
            return ExitFailed;
        }
        std::printf("%s\n", qPrintable(link->identityText()));
        return ExitOk;
    }

private:
    bool json_ = false;
};

}  // namespace

QVN_CLI_COMMAND(InfoCommand)
