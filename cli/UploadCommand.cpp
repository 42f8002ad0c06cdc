#include "cli/CliCommand.h"
#include "cli/OperationRunner.h"

#include "link/DeviceLink.h"
#include "recorder/FileUpload.h"

#include <QFileInfo>

namespace {

class UploadCommand : public CliCommand {
public:
    const char* name() const override { return "upload"; }
    const char* summary() const override { return "sends a .HEX file to the recorder"; }
    const char* example() const override { return "qvnlink-cli --host 127.0.0.1 upload File7_0Hz.HEX"; }

    void addOptions(CLI::App& command) override
    {
        command.add_option("FILE", file_, "the file to send; its extension must be .HEX (upper case)")->required();
    }

    int run(CliContext& context) override
    {
        auto link = context.connect();
        if (!link)
            return ExitFailed;
        link->replies().setRoutingTable(RoutingTable::Recorder);
        FileUpload upload(*link);
        upload.setFile(QFileInfo(QString::fromStdString(file_)).absoluteFilePath());
        return OperationRunner::run(context, upload);
    }

private:
    std::string file_;
};

}   // namespace

QVN_CLI_COMMAND(UploadCommand)
