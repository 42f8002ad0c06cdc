#pragma once

#include "cli/CliContext.h"

#include <CLI/CLI.hpp>

#include <string>

// copy, swap, import and export under "slots": the slot file as a channel list, without the
// device. The "slots" command adds them beside its own and hands over when one was given.
class SlotsEditSubcommands {
public:
    void addTo(CLI::App& command);
    bool parsed() const;
    int run(CliContext& context);

private:
    CLI::App* copy_ = nullptr;
    CLI::App* swap_ = nullptr;
    CLI::App* import_ = nullptr;
    CLI::App* export_ = nullptr;
    std::string copyFile_;
    int from_ = 0;
    int to_ = 0;
    std::string swapFile_;
    int first_ = 0;
    int second_ = 0;
    std::string importFile_;
    std::string csv_;
    std::string exportFile_;
    std::string format_;
    std::string output_;
};
