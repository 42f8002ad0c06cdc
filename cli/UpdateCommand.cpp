#include "cli/CliCommand.h"

#include "cli/OperationRunner.h"
#include "link/DeviceLink.h"
#include "update/FileOpenDialog.h"
#include "update/FirmwareTransfer.h"
#include "update/ImageChoice.h"

#include <cstdio>
#include <map>

namespace {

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
        return "qvnlink-cli --host 127.0.0.1 update --target lan LanDrv_V103.BIN";
    }

    void addOptions(CLI::App& command) override
    {
        command.add_option("--target", target_, "qvn: device software (*.VXB), lan: LAN driver, kcu: KCU/KCM firmware")
            ->required()
            ->check(CLI::IsMember({"qvn", "lan", "kcu"}));
        command.add_option("FILE", file_, "the image file")
            ->required()
            ->multi_option_policy(CLI::MultiOptionPolicy::Throw);
    }

    int run(CliContext& context) override
    {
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
        return OperationRunner::run(context, transfer);
    }

private:
    std::string target_;
    std::string file_;
};

}  // namespace

QVN_CLI_COMMAND(UpdateCommand)
