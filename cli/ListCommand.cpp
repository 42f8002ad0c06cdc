/*
 * Loads the recorder's file list through RecorderSession and prints it, either as numbered lines
 * or as one JSON document with what FileListRow reads out of each row. The rows obtained are
 * printed even when the load did not end as Done; the exit code, and "complete" in the JSON, tell
 * whether the list is whole.
 */
#include "cli/CliCommand.h"
#include "cli/JsonOutput.h"
#include "cli/RecorderSession.h"
#include "link/DeviceText.h"
#include "recorder/FileListRow.h"

#include <QJsonArray>

#include <cstdio>

namespace {

// One row for --json: the text as the device sent it and what the program reads out of it.
QJsonObject rowJson(int number, const QString& text)
{
    const FileListRow row(text);
    QString kind = QStringLiteral("other");
    // The order decides the kind: an unreadable row is named so before its other readings are
    // consulted, and a rate code makes a recording before picture and text are tried. Code 0
    // counts as a rate, hence the test for 0 or more.
    if (!row.readable())
        kind = QStringLiteral("unreadable");
    else if (row.rateCode() >= 0)
        kind = QStringLiteral("recording");
    else if (row.isPicture())
        kind = QStringLiteral("picture");
    else if (row.isText())
        kind = QStringLiteral("text");
    // An unreadable row keeps its number, text and kind; its other fields become null.
    const bool readable = row.readable();
    return QJsonObject{
        {QStringLiteral("number"), number},
        {QStringLiteral("text"), text},
        {QStringLiteral("kind"), kind},
        {QStringLiteral("kindCode"), readable ? QJsonValue(row.kindCode()) : QJsonValue()},
        {QStringLiteral("size"), jsonNumber(readable ? row.sizeField() : std::nullopt)},
        {QStringLiteral("rate"), row.rateCode() >= 0 && readable ? QJsonValue(row.sampleRate()) : QJsonValue()},
        {QStringLiteral("frequency"), jsonNumber(readable ? row.frequencyHz() : std::nullopt)},
    };
}

class ListCommand : public CliCommand {
public:
    const char* name() const override { return "list"; }
    const char* summary() const override
    {
        return "the recorder's file list: number, TAB, the row as the device sends it "
               "(a control character written \\t, \\n, \\r or \\xHH, a backslash \\\\)";
    }
    const char* example() const override { return "qvnlink-cli --host 127.0.0.1 list"; }

    void addOptions(CLI::App& command) override
    {
        command.add_flag("--json", json_,
                         "one JSON document on stdout: each row's text and its kind, size, rate and frequency");
    }

    int run(CliContext& context) override
    {
        context.json = json_;
        RecorderSession session(context);
        if (!session.connect())
            return ExitFailed;
        QStringList rows;
        const DeviceOperation::Result result = session.loadList(rows);
        const bool complete = result.outcome == DeviceOperation::Outcome::Done;
        // An empty list gives no rows with "complete" true, which a script can tell from a failed
        // load, where "complete" is false.
        if (json_) {
            QJsonArray array;
            for (int i = 0; i < rows.size(); ++i)
                array.append(rowJson(i + 1, rows.at(i)));
            printJson(QJsonObject{{QStringLiteral("complete"), complete}, {QStringLiteral("rows"), array}});
            return complete ? ExitOk : ExitFailed;
        }
        // Escaping keeps a control character in the row from breaking the line, so a script can
        // split at the first TAB. The UTF-8 temporary lives until printf returns, which keeps its
        // pointer valid.
        for (int i = 0; i < rows.size(); ++i)
            std::printf("%d\t%s\n", i + 1, escapedDeviceText(rows.at(i)).toUtf8().constData());
        return complete ? ExitOk : ExitFailed;
    }

private:
    bool json_ = false;
};

}   // namespace

QVN_CLI_COMMAND(ListCommand)
