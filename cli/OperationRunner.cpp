#include "cli/OperationRunner.h"

#include "cli/CliContext.h"
#include "cli/ProgressPrinter.h"
#include "link/DeviceLink.h"

#include <cstdio>

QString OperationRunner::silentDeviceText(const QString& address)
{
    return QStringLiteral("Connected to %1, but the device never answered: it may be busy with another program.")
        .arg(address);
}

int OperationRunner::exitCodeFor(DeviceOperation::Outcome outcome)
{
    return outcome == DeviceOperation::Outcome::Done ? ExitOk : ExitFailed;
}

int OperationRunner::run(CliContext& context, DeviceOperation& operation, FinalText finalText)
{
    ProgressPrinter printer;
    const QMetaObject::Connection progress = QObject::connect(
        &operation, &DeviceOperation::progressChanged,
        [&printer](const DeviceOperation::Progress& figure) { printer.show(figure); });
    // Texts that interrupt the progress line start on a line of their own.
    const QMetaObject::Connection finished =
        QObject::connect(&operation, &DeviceOperation::finished, [&printer] { printer.end(); });
    const QMetaObject::Connection linkLost =
        QObject::connect(&operation.link(), &DeviceLink::linkIndicatorChanged, [&printer](bool on) {
            if (!on)
                printer.end();
        });

    context.prompts.setOpenLine([&printer] { printer.end(); });
    const DeviceOperation::Result result = operation.run();
    context.prompts.setOpenLine({});
    printer.end();
    QObject::disconnect(progress);
    QObject::disconnect(finished);
    QObject::disconnect(linkLost);

    // The last box is the result: printed here, once. An operation that shows no box
    // (Synchronize) still says why it failed.
    QString text = context.prompts.takeResult();
    if (text.isEmpty() && result.outcome != DeviceOperation::Outcome::Done)
        text = result.text;
    if (!text.isEmpty())
        std::fprintf(finalText == FinalText::Stdout ? stdout : stderr, "%s\n", qPrintable(text));
    // The texts above blame the transfer; when the connection stood and not one frame ever came,
    // the likelier cause is another program holding the device.
    DeviceLink& link = operation.link();
    if (result.outcome == DeviceOperation::Outcome::Failed && link.linkIndicator() && link.replies().framesWalked() == 0) {
        std::fflush(stdout);
        std::fprintf(stderr, "%s\n", qPrintable(silentDeviceText(link.address())));
    }
    return exitCodeFor(result.outcome);
}
