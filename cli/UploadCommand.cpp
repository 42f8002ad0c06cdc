/*
 * Sends one .HEX file to the recorder as the `upload` subcommand. run() rules out an unusable path
 * before it connects, so such a file fails without a link being opened. It then switches the link
 * to the recorder's routing table and hands the path to FileUpload, which OperationRunner runs to
 * an exit code.
 */
#include "cli/CliCommand.h"
#include "cli/OperationRunner.h"

#include "link/DeviceLink.h"
#include "recorder/FileUpload.h"
#include "recorder/UploadChunks.h"

#include <QDir>
#include <QFileInfo>

#include <cstdio>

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
        // The file is looked at first, as update does: a missing file is no connection problem.
        const QString path = QFileInfo(QString::fromStdString(file_)).absoluteFilePath();
        const QString cause = fileCause(path);
        if (!cause.isEmpty()) {
            // The particular cause goes to stderr, the upload's fixed text to stdout.
            std::fprintf(stderr, "%s\n", qPrintable(cause));
            std::printf("%s\n", qPrintable(FileUpload::NoFileText));
            return ExitFailed;
        }
        auto link = context.connect();
        if (!link)
            return ExitFailed;
        // Chosen before the upload runs, so that its first reply already goes through this table.
        link->replies().setRoutingTable(RoutingTable::Recorder);
        FileUpload upload(*link);
        upload.setFile(path);
        return OperationRunner::run(context, upload);
    }

private:
    // Why the file cannot be sent; empty when it can.
    static QString fileCause(const QString& path)
    {
        const QString shown = QDir::toNativeSeparators(path);
        const QFileInfo info(path);
        // Asked first, because isFile() is also false for a missing path and would report it as
        // "not a file".
        if (!info.exists())
            return QStringLiteral("The file \"%1\" does not exist.").arg(shown);
        if (!info.isFile())
            return QStringLiteral("\"%1\" is not a file.").arg(shown);
        // Comes after isFile(), so a folder named like an upload file is reported as a folder
        // would be.
        if (!isUploadFileName(path))
            return QStringLiteral("The file \"%1\" is not a .HEX file (the extension must be .HEX, in upper case).").arg(shown);
        return {};
    }

    std::string file_;
};

}   // namespace

QVN_CLI_COMMAND(UploadCommand)
