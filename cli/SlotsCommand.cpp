// The "slots" command: show and edit work on a slot file alone; read, write and clear talk to
// the device and join here as their operations come.

#include "cli/CliCommand.h"
#include "cli/SlotsOfflineCommands.h"

#include <QTextStream>

#include <cstdio>

namespace {

class SlotsCommand : public CliCommand {
public:
    const char* name() const override { return "slots"; }
    const char* summary() const override
    {
        return "the device's 63 memory slots: show or edit a slot file (.Mem)";
    }
    const char* example() const override { return "qvnlink-cli slots edit memory.Mem --slot 3 --name Hallo"; }

    void addOptions(CLI::App& command) override
    {
        command.require_subcommand(1);
        show_ = command.add_subcommand("show", "print the slot table of FILE: slot number and 11 texts, TAB-separated");
        show_->add_option("FILE", showFile_, "slot file")->required();
        show_->add_flag("--csv", csv_, "RFC 4180 CSV with a header row");

        edit_ = command.add_subcommand("edit", "change the name or tag of one slot in FILE, in place");
        edit_->add_option("FILE", editFile_, "slot file")->required();
        edit_->add_option("--slot", slot_, "slot number, 1..63")->required();
        edit_->add_option("--name", name_, "new name: the first 17 characters, filled with blanks");
        edit_->add_option("--tag", tag_, "new tag: the low four bits of the first character");
    }

    int run(CliContext&) override
    {
        QTextStream out(stdout);
        QTextStream err(stderr);
        if (show_->parsed())
            return runSlotsShow({QString::fromStdString(showFile_), csv_, QLocale()}, out, err);
        SlotsEditOptions options;
        options.file = QString::fromStdString(editFile_);
        options.slot = slot_;
        if (edit_->count("--name"))
            options.name = QString::fromStdString(name_);
        if (edit_->count("--tag"))
            options.tag = QString::fromStdString(tag_);
        return runSlotsEdit(options, out, err);
    }

private:
    CLI::App* show_ = nullptr;
    CLI::App* edit_ = nullptr;
    std::string showFile_;
    bool csv_ = false;
    std::string editFile_;
    int slot_ = 0;
    std::string name_;
    std::string tag_;
};

}  // namespace

QVN_CLI_COMMAND(SlotsCommand)

