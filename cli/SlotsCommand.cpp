// The "slots" command: show and edit work on a slot file alone; read, write and clear talk to
// the device through the slot transfer, as the slot page's three buttons do.

#include "cli/CliCommand.h"
#include "cli/OperationRunner.h"
#include "cli/OutputCheck.h"
#include "cli/SlotsEditSubcommands.h"
#include "cli/SlotsOfflineCommands.h"
#include "link/DeviceLink.h"
#include "slots/SlotFile.h"
#include "slots/SlotImage.h"
#include "slots/SlotProtocol.h"
#include "slots/SlotTexts.h"
#include "slots/SlotTransfer.h"

#include <QTextStream>

#include <utility>

#include <cstdio>

namespace {

// CLI11 fills this object in two phases: addOptions() creates the subcommands and binds their
// options to the members below, and parsing then writes the values straight into those members.
// run() asks the stored pointers which subcommand was given. The object must therefore stay in
// place from addOptions() until run() returns, and run() must not come first, since the pointers
// are null until then.
class SlotsCommand : public CliCommand {
public:
    const char* name() const override { return "slots"; }
    const char* summary() const override
    {
        return "the device's 63 memory slots: read, write or clear them; show, edit, copy, swap, import or export a slot file (.Mem)";
    }
    const char* example() const override { return "qvnlink-cli --host 127.0.0.1 slots read --out memory.Mem"; }

    void addOptions(CLI::App& command) override
    {
        // Exactly one subcommand has to be given, counting those that editing_ adds further down.
        // run() leans on this: its last branch takes edit for granted without testing it.
        command.require_subcommand(1);
        // 63 records of 256 bytes make the 16128 bytes in the help text.
        read_ = command.add_subcommand("read", "read all 63 slots from the device into a slot file (16128 bytes)");
        read_->add_option("--out", readFile_, "the slot file to write (asks before replacing one: --yes, --no)")->required();
        read_->add_flag("--partial", partial_,
                        "write the file even when slots were not read (their records zero); exit code 1 all the same");
        write_ = command.add_subcommand("write", "write all 63 slots of FILE to the device");
        write_->add_option("FILE", writeFile_, "slot file")->required();
        clear_ = command.add_subcommand("clear", "clear all 63 slots on the device (asks first: --yes, --no)");
        // Options that these three do not know themselves are passed up to the parent command, so
        // a shared one may also follow the subcommand's name, as --yes does in the clear example.
        for (CLI::App* device : {read_, write_, clear_})
            device->fallthrough();

        show_ = command.add_subcommand("show", "print the slot table of FILE: slot number and 11 texts, TAB-separated "
                                            "(a TAB, LF, CR or \\ in a text is written \\t, \\n, \\r, \\\\, "
                                            "any other control character \\xHH)");
        show_->add_option("FILE", showFile_, "slot file")->required();
        CLI::Option* csv = show_->add_flag("--csv", csv_, "RFC 4180 CSV with a header row, numbers plain");
        // Giving both --csv and --json is a parse error, so run() sees at most one of the two
        // flags set.
        show_->add_flag("--json", showJson_, "one JSON document: every slot's fields, numbers as numbers")
            ->excludes(csv);

        edit_ = command.add_subcommand("edit", "change the name or tag of one slot in FILE, in place");
        edit_->add_option("FILE", editFile_, "slot file")->required();
        edit_->add_option("--slot", slot_, "slot number, 1..63")->required();
        edit_->add_option("--name", name_,
                          "new name: up to 17 characters of Windows-1252, filled with blanks; any other is refused");
        edit_->add_option("--tag", tag_, "new tag: the low four bits of the first character");
        edit_->add_flag("--truncate", truncate_,
                        "store a name that does not fit anyway: its first 17 characters, those outside "
                        "Windows-1252 as ?");

        // Each command's --help shows its own example, not the one of the command they belong to.
        const std::pair<CLI::App*, const char*> examples[] = {
            {read_, "qvnlink-cli --host 127.0.0.1 slots read --out memory.Mem"},
            {write_, "qvnlink-cli --host 127.0.0.1 slots write memory.Mem"},
            {clear_, "qvnlink-cli --host 127.0.0.1 slots clear --yes"},
            {show_, "qvnlink-cli slots show memory.Mem --csv"},
            {edit_, "qvnlink-cli slots edit memory.Mem --slot 3 --name \"Radio Bremen\" --tag 4"},
        };
        // The table above copies the pointers, so it has to stand after the add_subcommand()
        // calls; before them it would hold nulls.
        for (const auto& [sub, example] : examples)
            sub->footer(exampleFooter(example));

        editing_.addTo(command);
    }

    int run(CliContext& context) override
    {
        if (read_->parsed())
            return runRead(context);
        if (write_->parsed())
            return runWrite(context);
        if (clear_->parsed())
            return runClear(context);
        if (editing_.parsed())
            return editing_.run(context);
        QTextStream out(stdout);
        QTextStream err(stderr);
        // The values go in by position: file, csv, locale, json, as SlotsShowOptions declares
        // them. Swapping the two bools would still compile and print the wrong format.
        if (show_->parsed())
            return runSlotsShow({QString::fromStdString(showFile_), csv_, QLocale(), showJson_}, out, err);
        SlotsEditOptions options;
        options.file = QString::fromStdString(editFile_);
        options.slot = slot_;
        // count() separates an option that was left out from one given as an empty text; name_ is
        // empty in both cases. Left out, the optional stays unset and the field is kept; given
        // empty, runSlotsEdit() refuses it.
        if (edit_->count("--name"))
            options.name = QString::fromStdString(name_);
        if (edit_->count("--tag"))
            options.tag = QString::fromStdString(tag_);
        options.truncate = truncate_;
        return runSlotsEdit(options, out, err);
    }

private:
    int runRead(CliContext& context)
    {
        const QString file = QString::fromStdString(readFile_);
        // Asked before connecting, so a refused output file ends the command without a transfer.
        if (const std::optional<int> refused = checkOutputFile(context, file))
            return *refused;
        auto link = context.connect();
        if (!link)
            return ExitFailed;
        // The transfer fills this image and saveSlotFile() stores it after the run, so it is
        // declared first and outlives the transfer.
        SlotImage image;
        SlotTransfer transfer(*link, image);
        transfer.setDirection(SlotTransfer::Direction::Read);
        const int exitCode = OperationRunner::run(context, transfer);
        const bool complete = transfer.result().outcome == DeviceOperation::Outcome::Done;
        // Two ways lead to a file: the outcome is Done, or it is Failed and --partial was given.
        // An outcome that is neither writes nothing, even with --partial.
        if (!complete && !(partial_ && transfer.result().outcome == DeviceOperation::Outcome::Failed)) {
            // An existing file stays as it was: nobody gets an incomplete image by surprise.
            std::fprintf(stderr, "%s not written.\n", qPrintable(file));
            return ExitFailed;
        }
        const QString failure = saveSlotFile(file, image);
        if (!failure.isEmpty()) {
            std::fprintf(stderr, "%s\n", qPrintable(failure));
            return ExitFailed;
        }
        if (complete)
            std::printf("%s\n", qPrintable(SlotReadDoneText));
        else
            std::fprintf(stderr, "%s written; the records of the slots not read are zero.\n", qPrintable(file));
        // After a partial file this is still the code of the failed run, not ExitOk, so a script
        // can tell it from a full read.
        return exitCode;
    }

    int runWrite(CliContext& context)
    {
        SlotImage image;
        const QString file = QString::fromStdString(writeFile_);
        SlotFileExtent extent;
        // Loaded before connecting: a file that cannot be read fails here and the device is not
        // touched.
        const QString failure = loadSlotFile(file, image, &extent);
        if (!failure.isEmpty()) {
            std::fprintf(stderr, "%s\n", qPrintable(failure));
            return ExitFailed;
        }
        // Data beyond the 63 slots is a notice, not an error; the write goes on with what the
        // image holds.
        if (extent.longerThanSlots())
            std::fprintf(stderr, "%s\n", qPrintable(slotFileTooLongText(file, extent)));
        auto link = context.connect();
        if (!link)
            return ExitFailed;
        SlotTransfer transfer(*link, image);
        transfer.setDirection(SlotTransfer::Direction::Write);
        const int exitCode = OperationRunner::run(context, transfer);
        // After Failed the user needs to know which slots on the device have already changed, so
        // the confirmed count goes to heldText(). An outcome that is neither Done nor Failed adds
        // no line here.
        if (transfer.result().outcome == DeviceOperation::Outcome::Done)
            std::printf("%s\n", qPrintable(slotBytesText(SlotImage::SlotCount)));
        else if (transfer.result().outcome == DeviceOperation::Outcome::Failed)
            std::printf("%s\n", qPrintable(heldText(transfer.confirmedSlots(), file)));
        return exitCode;
    }

    int runClear(CliContext& context)
    {
        auto link = context.connect();
        if (!link)
            return ExitFailed;
        SlotImage image;
        SlotTransfer transfer(*link, image);
        transfer.setDirection(SlotTransfer::Direction::Clear);
        const int exitCode = OperationRunner::run(context, transfer);
        if (transfer.result().outcome == DeviceOperation::Outcome::Done)
            std::printf("%s\n", qPrintable(slotBytesText(SlotImage::SlotCount)));
        else if (transfer.result().outcome == DeviceOperation::Outcome::Failed)
            std::printf("Slots cleared on QVN34: %d of 63.\n", transfer.confirmedSlots());
        return exitCode;
    }

    // What the device holds after a write that stopped early.
    static QString heldText(int confirmed, const QString& file)
    {
        if (confirmed == 0)
            return QStringLiteral("QVN34 holds none of the slots of %1.").arg(file);
        // Treats the confirmed slots as an unbroken run from slot 1. With confirmed = 5 and
        // memory.Mem the text is "QVN34 holds slots 1-5 of memory.Mem now; 5 of 63 slots
        // written."; with 1 the range shrinks to a plain "1".
        return QStringLiteral("QVN34 holds slots %1 of %2 now; %3 of 63 slots written.")
            .arg(confirmed == 1 ? QStringLiteral("1") : QStringLiteral("1-%1").arg(confirmed), file)
            .arg(confirmed);
    }

    SlotsEditSubcommands editing_;
    // The subcommand pointers are owned by the CLI11 command they were added to, not by this
    // class.
    CLI::App* read_ = nullptr;
    CLI::App* write_ = nullptr;
    CLI::App* clear_ = nullptr;
    std::string readFile_;
    bool partial_ = false;
    std::string writeFile_;
    CLI::App* show_ = nullptr;
    CLI::App* edit_ = nullptr;
    std::string showFile_;
    bool showJson_ = false;
    bool csv_ = false;
    std::string editFile_;
    int slot_ = 0;
    std::string name_;
    std::string tag_;
    bool truncate_ = false;
};

}  // namespace

QVN_CLI_COMMAND(SlotsCommand)

