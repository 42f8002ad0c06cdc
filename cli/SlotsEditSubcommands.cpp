/*
 * Declares four subcommands on the command it is handed and, after parsing, turns the one given
 * into a call with an options struct. addTo() has to run first, since parsed() and run() follow
 * the pointers it stores. The caller asks parsed() before run(), because run() tests for copy,
 * swap and import and takes whatever is left to be export. Slot ranges are left to the called
 * functions, while the export format is already limited during parsing.
 */
#include "cli/SlotsEditSubcommands.h"

#include "cli/CliCommand.h"
#include "cli/OutputCheck.h"
#include "cli/SlotsEditCommands.h"
#include "slots/SlotChannels.h"

#include <QTextStream>

#include <cstdio>
#include <map>
#include <utility>

void SlotsEditSubcommands::addTo(CLI::App& command)
{
    copy_ = command.add_subcommand("copy", "copy the whole record (256 bytes) of one slot of FILE to another, in place");
    copy_->add_option("FILE", copyFile_, "slot file")->required();
    // Parsing does not check the range; runSlotsCopy() refuses numbers outside 1..63, as
    // runSlotsSwap() does for A and B.
    copy_->add_option("--from", from_, "slot to copy, 1..63")->required();
    copy_->add_option("--to", to_, "slot to overwrite, 1..63")->required();

    swap_ = command.add_subcommand("swap", "exchange the whole records of two slots of FILE, in place");
    swap_->add_option("FILE", swapFile_, "slot file")->required();
    swap_->add_option("A", first_, "slot, 1..63")->required();
    swap_->add_option("B", second_, "slot, 1..63")->required();

    import_ = command.add_subcommand(
        "import", "set names and tags in FILE from a CSV list: a header line with the columns Slot,Name,Tag, then one "
                  "line per slot (UTF-8, '#' starts a comment line, an empty Name or Tag leaves that field). Every line "
                  "is checked first (slot 1..63, a name of at most 17 Windows-1252 characters, a tag 0..15); one bad "
                  "line and nothing is imported");
    import_->add_option("FILE", importFile_, "slot file")->required();
    import_->add_option("--csv", csv_, "the CSV list")->required();

    export_ = command.add_subcommand("export", "write the slots of FILE for other programs: csv (as show --csv), gqrx "
                                             "(bookmarks.csv) or sdrpp (a frequency-manager list to import). "
                                             + channelModeRule().toStdString());
    export_->add_option("FILE", exportFile_, "slot file")->required();
    // These three words must match the keys of the map in run(). A word added here alone would
    // pass the check and make formats.at() throw.
    export_->add_option("--format", format_, "csv, gqrx or sdrpp")
        ->required()
        ->check(CLI::IsMember({"csv", "gqrx", "sdrpp"}));
    export_->add_option("--out", output_, "the file to write; - for standard output")->required();

    const std::pair<CLI::App*, const char*> examples[] = {
        {copy_, "qvnlink-cli slots copy memory.Mem --from 15 --to 63"},
        {swap_, "qvnlink-cli slots swap memory.Mem 1 2"},
        {import_, "qvnlink-cli slots import memory.Mem --csv names.csv"},
        {export_, "qvnlink-cli slots export memory.Mem --format gqrx --out bookmarks.csv"},
    };
    for (const auto& [sub, example] : examples)
        sub->footer(CliCommand::exampleFooter(example));
}

bool SlotsEditSubcommands::parsed() const
{
    return copy_->parsed() || swap_->parsed() || import_->parsed() || export_->parsed();
}

int SlotsEditSubcommands::run(CliContext& context)
{
    QTextStream out(stdout);
    QTextStream err(stderr);
    // The values go in by position: file, from, to, locale. from_ and to_ are both ints, so a
    // mix-up would compile and overwrite the wrong slot.
    if (copy_->parsed())
        return runSlotsCopy({QString::fromStdString(copyFile_), from_, to_, QLocale()}, out, err);
    if (swap_->parsed())
        return runSlotsSwap({QString::fromStdString(swapFile_), first_, second_, QLocale()}, out, err);
    if (import_->parsed())
        return runSlotsImport({QString::fromStdString(importFile_), QString::fromStdString(csv_)}, out, err);

    const std::map<std::string, SlotExportFormat> formats = {
        {"csv", SlotExportFormat::Csv}, {"gqrx", SlotExportFormat::Gqrx}, {"sdrpp", SlotExportFormat::Sdrpp}};
    const SlotsExportOptions options{QString::fromStdString(exportFile_), formats.at(format_),
                                     QString::fromStdString(output_), QLocale()};
    // runSlotsExport() does not check the output itself, so this has to come before the call. The
    // slot file is passed along as the file being read.
    if (const auto refused = checkOutputFile(context, options.output, {options.file}))
        return *refused;
    return runSlotsExport(options, out, err);
}
