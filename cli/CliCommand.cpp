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

// The command line that names `app`, from the program's name down.
std::string commandPath(const CLI::App& app)
{
    return app.get_parent() ? commandPath(*app.get_parent()) + " " + app.get_name() : app.get_name();
}

// The command being parsed: the innermost one named on the line, or the program itself.
const CLI::App& innermost(const CLI::App& app)
{
    const std::vector<CLI::App*> chosen = app.get_subcommands();
    return chosen.empty() ? app : innermost(*chosen.front());
}

// One line: the usage of the command being parsed and where the whole help is. The whole help
// would bury the one line that says what went wrong.
void printUsage(const CLI::App& app)
{
    const CLI::App& command = innermost(app);
    const std::string path = commandPath(command);
    std::string usage = CLI::Formatter().make_usage(&command, path);
    while (!usage.empty() && (usage.back() == '\n' || usage.back() == ' '))
        usage.pop_back();
    std::cerr << usage << "   (" << path << " --help: every option)\n";
}

// Letters to change, add or drop to turn one word into the other.
int editDistance(const std::string& a, const std::string& b)
{
    std::vector<int> row(b.size() + 1);
    for (size_t j = 0; j <= b.size(); ++j)
        row[j] = int(j);
    for (size_t i = 1; i <= a.size(); ++i) {
        int diagonal = row[0];
        row[0] = int(i);
        for (size_t j = 1; j <= b.size(); ++j) {
            const int above = row[j];
            row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
            diagonal = above;
        }
    }
    return row[b.size()];
}

// The first word of the line that is neither an option nor an option's value: the word the user
// meant as the command. Empty when there is none.
std::string commandWord(const CLI::App& app, int argc, char** argv)
{
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg.rfind("-", 0) == 0) {
            // An option of the program's that takes a value, given apart from it, takes the next word.
            const CLI::Option* option = app.get_option_no_throw(arg);
            if (option && option->get_type_size() != 0 && arg.find('=') == std::string::npos)
                ++i;
            continue;
        }
        return arg;
    }
    return {};
}

// What is said about a word that names no command: the word and the command nearest to it.
QString unknownCommandText(const std::string& word, const std::vector<std::string>& commands)
{
    std::string nearest;
    int best = 0;
    for (const std::string& name : commands) {
        const int distance = editDistance(word, name);
        if (nearest.empty() || distance < best) {
            nearest = name;
            best = distance;
        }
    }
    QString text = QStringLiteral("unknown command \"%1\"").arg(QString::fromStdString(word));
    if (!nearest.empty())
        text += QStringLiteral("; the nearest is \"%1\"").arg(QString::fromStdString(nearest));
    return text;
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

std::string CliCommand::exampleFooter(const char* example)
{
    return std::string("Example:\n  ") + example + "\n";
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
    // The manual page is made from this: every command with its options.
    app.set_help_all_flag("--help-all", "every command with its options");
    app.require_subcommand(1);
    // Common options may also follow the command's own.
    app.fallthrough();
    app.footer("Exit codes: 0 done, 1 the operation failed, 2 bad usage.\n");

    std::string host = ConnectionSettings::DefaultHost;
    std::string port = std::to_string(ConnectionSettings::DefaultPort);
    // An option given twice counts with its last value, here and in every command.
    app.option_defaults()->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
    app.add_option("--host", host, "device address (IPv4 address or host name)")
        ->capture_default_str()
        ->type_name("HOST")
        ->check([](const std::string& value) {
            return validateHost(QString::fromStdString(value)).toStdString();
        });
    app.add_option("--port", port, "device port, 1..65535")
        ->capture_default_str()
        ->type_name("PORT")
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
        sub->footer(CliCommand::exampleFooter(command->example()));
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
        std::vector<std::string> names;
        for (const CliCommand* command : commands)
            names.emplace_back(command->name());
        const std::string word = app.get_subcommands().empty() ? commandWord(app, argc, argv) : std::string();
        if (!word.empty() && std::find(names.begin(), names.end(), word) == names.end()) {
            std::cerr << qPrintable(unknownCommandText(word, names)) << "\n";
        } else {
            std::cerr << e.what() << "\n";
        }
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
