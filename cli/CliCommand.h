#pragma once

// The table of the CLI's commands. Each command lives in its own file and registers itself there;
// main() builds the parser, the usage and every command's --help from the table.
//
// How a command plugs in: a new cli/FooCommand.cpp with
//     class FooCommand : public CliCommand {
//         const char* name() const override { return "foo"; }
//         const char* summary() const override { return "what it does, in one line"; }
//         const char* example() const override { return "qvnlink-cli foo --bar 3"; }
//         void addOptions(CLI::App& command) override { command.add_option("--bar", bar_, "..."); }
//         int run(CliContext& context) override { ... return OperationRunner::run(context, op); }
//         int bar_ = 1;   // the default --help shows
//     };
//     QVN_CLI_COMMAND(FooCommand)
// Options are parsed (and refused with exit code 2) before run() is called; run() connects when
// it needs the device and returns the exit code (OperationRunner maps an operation's outcome).

#include "cli/CliContext.h"

#include <CLI/CLI.hpp>

#include <memory>
#include <vector>

class CliCommand {
public:
    virtual ~CliCommand() = default;

    virtual const char* name() const = 0;
    virtual const char* summary() const = 0;
    // One complete command line, shown under the command's --help.
    virtual const char* example() const = 0;
    // Declares the command's options and arguments, with their defaults, on its subcommand.
    virtual void addOptions(CLI::App& command) = 0;
    // Checks that CLI11 cannot express come first and return ExitUsage (usageError).
    virtual int run(CliContext& context) = 0;
    // Whether the command letters pictures: only then does main() start a GUI application
    // (offscreen), which fonts need.
    virtual bool drawsText() const { return false; }

    // Every registered command, sorted by name.
    static std::vector<CliCommand*> table();
    static void add(std::unique_ptr<CliCommand> command);

    // The footer of a command's --help: its example.
    static std::string exampleFooter(const char* example);

protected:
    // Prints the problem and the one line of the command's usage to stderr; returns ExitUsage.
    int usageError(const QString& problem) const;

private:
    friend int runCli(int argc, char** argv);
    CLI::App* app_ = nullptr;   // the command's subcommand, once the parser is built
};

template <class Command>
struct CliCommandRegistration {
    CliCommandRegistration() { CliCommand::add(std::make_unique<Command>()); }
};

#define QVN_CLI_COMMAND(Command) \
    namespace { \
    const CliCommandRegistration<Command> registered##Command; \
    }

// The whole program: parses, runs the chosen command, returns the exit code.
int runCli(int argc, char** argv);
