#include "cli/RecorderSession.h"

#include "cli/ProgressPrinter.h"
#include "link/DeviceLink.h"
#include "recorder/FileListLoader.h"

#include <cstdio>

RecorderSession::RecorderSession(CliContext& context) : context_(context) {}

RecorderSession::~RecorderSession() = default;

bool RecorderSession::connect()
{
    link_ = context_.connect();
    if (!link_)
        return false;
    link_->replies().setRoutingTable(RoutingTable::Recorder);
    return true;
}

DeviceOperation::Result RecorderSession::run(DeviceOperation& operation)
{
    ProgressPrinter printer;
    const QMetaObject::Connection progress = QObject::connect(
        &operation, &DeviceOperation::progressChanged,
        [&printer](const DeviceOperation::Progress& figure) { printer.show(figure); });
    const QMetaObject::Connection finished =
        QObject::connect(&operation, &DeviceOperation::finished, [&printer] { printer.end(); });
    const DeviceOperation::Result result = operation.run();
    printer.end();
    QObject::disconnect(progress);
    QObject::disconnect(finished);

    QString text = context_.prompts.takeResult();
    if (text.isEmpty() && result.outcome != DeviceOperation::Outcome::Done)
        text = result.text;
    if (!text.isEmpty())
        std::fprintf(stderr, "%s\n", qPrintable(text));
    return result;
}

DeviceOperation::Result RecorderSession::loadList(QStringList& rows)
{
    FileListLoader loader(*link_);
    const DeviceOperation::Result result = run(loader);
    rows = loader.rows();
    if (rows.size() == 1 && rows.first().isEmpty())
        rows.clear();
    return result;
}
