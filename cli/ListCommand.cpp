#include "cli/CliCommand.h"
#include "cli/RecorderSession.h"
#include "link/DeviceText.h"

#include <cstdio>

namespace {

class ListCommand : public CliCommand {
public:
    const char* name() const override { return "list"; }
    const char* summary() const override
    {
        return "the recorder's file list: number, TAB, the row as the device sends it "
               "(a control character written \\t, \\n, \\r or \\xHH, a backslash \\\\)";
    }
    const char* example() const override { return "qvnlink-cli --host 127.0.0.1 list"; }

    void addOptions(CLI::App&) override {}

    int run(CliContext& context) override
    {
        RecorderSession session(context);
        if (!session.connect())
            return ExitFailed;
        QStringList rows;
        const DeviceOperation::Result result = session.loadList(rows);
        for (int i = 0; i < rows.size(); ++i)
            std::printf("%d\t%s\n", i + 1, escapedDeviceText(rows.at(i)).toUtf8().constData());
        return result.outcome == DeviceOperation::Outcome::Done ? ExitOk : ExitFailed;
    }
};

}   // namespace

QVN_CLI_COMMAND(ListCommand)
