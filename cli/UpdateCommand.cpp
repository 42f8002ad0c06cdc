/*
 * Adds the `update` subcommand, which sends an image file to the device and, with --verify, then
 * checks what the device runs. The option fields are filled while the command line is parsed;
 * run() then connects, synchronizes, transfers and checks in that order, and a step that fails
 * ends the command. The transfer and the check use the same link, and OperationRunner turns each
 * into an exit code.
 */
#include "cli/CliCommand.h"

#include "cli/OperationRunner.h"
#include "link/DeviceLink.h"
#include "update/FileOpenDialog.h"
#include "update/FirmwareTransfer.h"
#include "update/ImageChoice.h"
#include "update/UpdateCheck.h"

#include <cstdio>
#include <map>
#include <optional>

namespace {

// The keys must stay the same as the names --target accepts in addOptions(): run() looks the name
// up with at(), which throws for a key that is not here.
const std::map<std::string, UpdateTarget> Targets{
    {"qvn", UpdateTarget::QvnSoftware},
    {"lan", UpdateTarget::LanDriver},
    {"kcu", UpdateTarget::KcuFirmware},
};

class UpdateCommand : public CliCommand {
public:
    const char* name() const override { return "update"; }
    const char* summary() const override { return "check and send a software or firmware image"; }
    const char* example() const override
    {
        return "qvnlink-cli --host 127.0.0.1 update --verify --target qvn Kelto_V109.VXB";
    }

    void addOptions(CLI::App& command) override
    {
        command.add_option("--target", target_, "qvn: device software (*.VXB), lan: LAN driver, kcu: KCU/KCM firmware")
            ->required()
            ->check(CLI::IsMember({"qvn", "lan", "kcu"}));
        command.add_option("FILE", file_, "the image file")
            ->required()
            ->multi_option_policy(CLI::MultiOptionPolicy::Throw);
        command.add_flag("--verify", verify_,
                         "after the transfer, wait for the device to answer again (it may restart), and "
                         "report what runs now beside what ran before; exit 1 when it does not answer in "
                         "time or (device software) does not run the device software in the image's version "
                         "(the whole version where the name carries V and three hexadecimal digits at "
                         "characters 7 to 10, as Kelto_V109.VXB, else the two digits the version check reads)");
        command.add_option("--wait", waitSeconds_, "seconds --verify waits for the device to answer again (default: 60)")
            ->check(CLI::Range(1, 3600));
    }

    int run(CliContext& context) override
    {
        // Seconds become milliseconds: 90 gives 90000, and the largest accepted value, 3600, gives
        // 3600000, which fits an int. Without --wait the context keeps its own value.
        if (waitSeconds_)
            context.timing.restartWaitMs = *waitSeconds_ * 1000;
        auto link = context.connect();
        if (!link)
            return ExitFailed;

        // The window offers "Start" only once the device has answered the status request, and the
        // version rules read the identity that follows.
        if (synchronizeDevice(context, *link) == Synchronize::Running::None)
            return ExitFailed;

        FileOpenDialog dialog;
        ImageChoice choice(dialog);
        choice.selectTarget(Targets.at(target_));
        choice.setFile(QString::fromStdString(file_));

        FirmwareTransfer transfer(*link);
        transfer.setImageChoice(&choice);
        QObject::connect(&transfer, &FirmwareTransfer::causeNoted, [](const QString& cause) {
            std::fprintf(stderr, "%s\n", qPrintable(cause));
        });
        // Read before the transfer, because the check needs what ran before and the device may
        // report another identity afterwards.
        const QString before = link->identityText();
        const int sent = OperationRunner::run(context, transfer);
        // A failed transfer keeps its own exit code and is not verified.
        if (sent != ExitOk || !verify_)
            return sent;

        UpdateCheck check(*link);
        check.setUpdate(Targets.at(target_), QString::fromStdString(file_), before);
        return OperationRunner::run(context, check);
    }

private:
    std::string target_;
    std::string file_;
    bool verify_ = false;
    std::optional<int> waitSeconds_;
};

}  // namespace

QVN_CLI_COMMAND(UpdateCommand)
