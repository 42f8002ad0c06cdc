#include "cli/Commands.h"

#include "link/DeviceLink.h"
#include "update/FileOpenDialog.h"
#include "update/FirmwareTransfer.h"
#include "update/ImageChoice.h"

#include <QElapsedTimer>

#include <cstdio>
#include <optional>

namespace {

std::optional<UpdateTarget> targetNamed(const QString& name)
{
    if (name == QLatin1String("qvn"))
        return UpdateTarget::QvnSoftware;
    if (name == QLatin1String("lan"))
        return UpdateTarget::LanDriver;
    if (name == QLatin1String("kcu"))
        return UpdateTarget::KcuFirmware;
    return std::nullopt;
}

int usageError(const QString& problem)
{
    std::fprintf(stderr, "update: %s\nUsage: qvnlink-cli update --target qvn|lan|kcu FILE [--yes|--no]\n",
                 qPrintable(problem));
    return ExitUsage;
}

}   // namespace

int runUpdate(CliContext& context)
{
    std::optional<UpdateTarget> target;
    QString file;
    const QStringList& args = context.args;
    for (int i = 0; i < args.size(); ++i) {
        const QString& a = args.at(i);
        QString name;
        if (a == QLatin1String("--target")) {
            if (i + 1 >= args.size())
                return usageError(QStringLiteral("--target needs qvn, lan or kcu"));
            name = args.at(++i);
        } else if (a.startsWith(QLatin1String("--target="))) {
            name = a.mid(9);
        } else if (!a.startsWith(QLatin1Char('-')) && file.isEmpty()) {
            file = a;
            continue;
        } else {
            return usageError(QStringLiteral("unexpected argument \"%1\"").arg(a));
        }
        target = targetNamed(name);
        if (!target)
            return usageError(QStringLiteral("unknown target \"%1\"").arg(name));
    }
    if (!target)
        return usageError(QStringLiteral("--target is missing"));
    if (file.isEmpty())
        return usageError(QStringLiteral("the image FILE is missing"));

    auto link = context.connect();
    if (!link)
        return ExitFailed;

    // The window offers "Start" only once the device has answered the status request, and the
    // version rules read the identity that follows.
    if (synchronizeDevice(*link) == Synchronize::Running::None)
        return ExitFailed;

    FileOpenDialog dialog;
    ImageChoice choice(dialog);
    choice.selectTarget(*target);
    choice.setFile(file);

    FirmwareTransfer transfer(*link);
    QString sendLabel = QStringLiteral("Bytes sent:");
    QString bytesLabel = QStringLiteral("0");
    int percent = 0;
    QString shown;
    QElapsedTimer sinceShown;
    // A terminal redrawn for every block would slow the transfer down; a few times a second is
    // enough to watch it, and a new phase or the last step shows at once.
    const auto show = [&](bool now = false) {
        const QString line = QStringLiteral("%1 %2  %3%").arg(sendLabel, bytesLabel).arg(percent);
        if (line == shown || (!now && sinceShown.isValid() && sinceShown.elapsed() < 100))
            return;
        printProgress(line);
        shown = line;
        sinceShown.start();
    };
    QObject::connect(&transfer, &FirmwareTransfer::sendLabelChanged, [&](const QString& text) {
        const bool newPhase = text != sendLabel;
        sendLabel = text;
        show(newPhase);
    });
    QObject::connect(&transfer, &FirmwareTransfer::bytesLabelChanged, [&](const QString& text) {
        bytesLabel = text;
        show();
    });
    QObject::connect(&transfer, &FirmwareTransfer::progressChanged, [&](int value) {
        percent = value;
        show();
    });
    // Texts that interrupt the progress line start on a line of their own.
    QObject::connect(&transfer, &FirmwareTransfer::resultReady, [&] {
        show(true);
        endProgress();
    });
    QObject::connect(link.get(), &DeviceLink::linkIndicatorChanged, [](bool on) {
        if (!on)
            endProgress();
    });

    const FirmwareTransfer::Outcome outcome = transfer.start(choice);
    endProgress();
    const QString result = context.prompts.takeResult();
    if (!result.isEmpty())
        std::printf("%s\n", qPrintable(result));
    return outcome == FirmwareTransfer::Outcome::Finished ? ExitOk : ExitFailed;
}
