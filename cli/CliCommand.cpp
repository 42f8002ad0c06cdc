#include "cli/CliCommand.h"

#include "link/ConnectionSettings.h"

#include <QCoreApplication>

#include <algorithm>
#include <cstdio>
#include <iostream>

namespace {

std::vector<std::unique_ptr<CliCommand>>& registered()
{
    static std::vector<std::unique_ptr<CliCommand>> commands;
    return commands;
}

// The usage of the command being parsed, or the program's when none was named yet.
void printUsage(const CLI::App& app)
{
    std::cerr << app.help();
}

}  // namespace

void CliCommand::add(std::unique_ptr<CliCommand> command)
{
    registered().push_back(std::move(command));
}

std::vector<CliCommand*> CliCommand::table()
{
    std::vector<CliCommand*> commands;
    for (const auto& command : registered())
        commands.push_back(command.get());
    std::sort(commands.begin(), commands.end(),
              [](const CliCommand* a, const CliCommand* b) { return std::string(a->name()) < b->name(); });
    return commands;
}

int CliCommand::usageError(const QString& problem) const
{
    std::fprintf(stderr, "%s: %s\n", name(), qPrintable(problem));
    if (app_) {
        const CLI::App* root = app_;
        while (root->get_parent())
            root = root->get_parent();
        printUsage(*root);
    }
    return ExitUsage;
}

int runCli(int argc, char** argv)
{
    CliContext context;
    context.timing = Timing::fromEnvironment();

    CLI::App app{"Talks to a QVN 31/32 receiver over its WLAN access point.", "qvnlink-cli"};
    app.set_version_flag("--version", std::string("qvnlink-cli ") + QVN_VERSION, "the program version");
    app.require_subcommand(1);
    // Common options may also follow the command's own.
    app.fallthrough();
    app.footer("Exit codes: 0 done, 1 the operation failed, 2 bad usage.");

    std::string host = ConnectionSettings::DefaultHost;
    std::string port = std::to_string(ConnectionSettings::DefaultPort);
    app.add_option("--host", host, "device address (IPv4 address or host name)")
        ->capture_default_str()
        ->multi_option_policy(CLI::MultiOptionPolicy::TakeLast)
        ->check([](const std::string& value) {
            return validateHost(QString::fromStdString(value)).toStdString();
        });
    app.add_option("--port", port, "device port, 1..65535")
        ->capture_default_str()
        ->check([](const std::string& value) -> std::string {
            if (parsePort(QString::fromStdString(value)))
                return {};
            return "Invalid port \"" + value + "\": expected a number from 1 to 65535.";
        });
    app.add_flag("--verbose", context.verbose, "protocol trace on stderr");
    bool yes = false;
    bool no = false;
    CLI::Option* yesOption = app.add_flag("--yes", yes, "answer every question Yes");
    CLI::Option* noOption =
        app.add_flag("--no", no,
                     "answer every question No (without --yes or --no, questions are asked on the terminal, "
                     "and answered No when input is not a terminal)");
    yesOption->excludes(noOption);
    noOption->excludes(yesOption);

    const std::vector<CliCommand*> commands = CliCommand::table();
    for (CliCommand* command : commands) {
        CLI::App* sub = app.add_subcommand(command->name(), command->summary());
        sub->footer(std::string("Example:\n  ") + command->example());
        command->addOptions(*sub);
        command->app_ = sub;
    }

    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp& e) {
        return app.exit(e);
    } catch (const CLI::CallForAllHelp& e) {
        return app.exit(e);
    } catch (const CLI::CallForVersion& e) {
        return app.exit(e);
    } catch (const CLI::ParseError& e) {
        std::cerr << e.what() << "\n";
        printUsage(app);
        return ExitUsage;
    }

    context.settings.host = QString::fromStdString(host);
    context.settings.port = *parsePort(QString::fromStdString(port));
    if (yes)
        context.prompts.setPolicy(ConsolePrompts::Policy::AlwaysYes);
    else if (no)
        context.prompts.setPolicy(ConsolePrompts::Policy::AlwaysNo);

    for (CliCommand* command : commands) {
        if (command->app_->parsed())
            return command->run(context);
    }
    printUsage(app);
    return ExitUsage;
}
