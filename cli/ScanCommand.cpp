#include "cli/Commands.h"

#include "display/BitmapWriter.h"
#include "display/ColumnScan.h"
#include "display/DisplayCopy.h"
#include "link/DeviceLink.h"

#include <cstdio>
#include <optional>

namespace {

struct ScanOptions {
    QString out;
    ScanArea::Preset preset = ScanArea::Preset::FullWvga;   // selected at start, as on the page
    std::optional<int> x, y, w, h;
    std::optional<QRgb> frame;
};

std::optional<ScanArea::Preset> presetNamed(const QString& name)
{
    if (name == QLatin1String("full-wvga"))
        return ScanArea::Preset::FullWvga;
    if (name == QLatin1String("full-vga"))
        return ScanArea::Preset::FullVga;
    if (name == QLatin1String("diagram-vga"))
        return ScanArea::Preset::DiagramVga;
    if (name == QLatin1String("diagram-wvga"))
        return ScanArea::Preset::DiagramWvga;
    return std::nullopt;
}

std::optional<QRgb> colorNamed(QString text)
{
    if (text.startsWith(QLatin1Char('#')))
        text.remove(0, 1);
    if (text.size() != 6)
        return std::nullopt;
    for (const QChar c : text) {
        if (!c.isDigit() && !QStringLiteral("abcdefABCDEF").contains(c))
            return std::nullopt;
    }
    return QRgb(text.toUInt(nullptr, 16));
}

// Empty on success, else the complaint for stderr.
QString parse(const QStringList& args, ScanOptions& options)
{
    for (int i = 0; i < args.size(); ++i) {
        const QString& a = args.at(i);
        if (i + 1 >= args.size())
            return QStringLiteral("scan: unknown argument or missing value: \"%1\"").arg(a);
        const QString value = args.at(++i);
        if (a == QLatin1String("--out")) {
            options.out = value;
        } else if (a == QLatin1String("--preset")) {
            const auto preset = presetNamed(value);
            if (!preset)
                return QStringLiteral("scan: unknown preset \"%1\" (full-wvga, full-vga, diagram-vga, diagram-wvga)")
                    .arg(value);
            options.preset = *preset;
        } else if (a == QLatin1String("--frame")) {
            options.frame = colorNamed(value);
            if (!options.frame)
                return QStringLiteral("scan: invalid frame colour \"%1\": expected RRGGBB").arg(value);
        } else if (a == QLatin1String("--x") || a == QLatin1String("--y") || a == QLatin1String("--w")
                   || a == QLatin1String("--h")) {
            bool ok = false;
            const int number = value.toInt(&ok);
            if (!ok)
                return QStringLiteral("scan: %1 needs a whole number, not \"%2\"").arg(a, value);
            const QChar field = a.at(2);
            (field == QLatin1Char('x') ? options.x
             : field == QLatin1Char('y') ? options.y
             : field == QLatin1Char('w') ? options.w
                                         : options.h) = number;
        } else {
            return QStringLiteral("scan: unknown argument \"%1\"").arg(a);
        }
    }
    if (options.out.isEmpty())
        return QStringLiteral("scan: --out FILE is required");
    return {};
}

}  // namespace

int runScan(CliContext& context)
{
    ScanOptions options;
    const QString complaint = parse(context.args, options);
    if (!complaint.isEmpty()) {
        std::fprintf(stderr,
                     "%s\nUsage: qvnlink-cli scan --out FILE [--preset full-wvga|full-vga|diagram-vga|diagram-wvga]\n"
                     "                        [--x N] [--y N] [--w N] [--h N] [--frame RRGGBB]\n",
                     qPrintable(complaint));
        return ExitUsage;
    }

    DisplayCopy copy;
    ScanArea& area = copy.area();
    area.applyPreset(options.preset);
    // Sizes before positions: a position that fits the new size is then kept.
    if (options.w)
        area.setW(*options.w);
    if (options.h)
        area.setH(*options.h);
    if (options.x)
        area.setX(*options.x);
    if (options.y)
        area.setY(*options.y);
    if (options.frame)
        copy.setFrameColor(*options.frame);

    auto link = context.connect();
    if (!link)
        return ExitFailed;

    ColumnScan scan(*link, copy);
    const int width = area.w();
    QObject::connect(&scan, &ColumnScan::columnCountChanged, [width](int columns) {
        printProgress(QStringLiteral("Column: %1 of %2").arg(columns).arg(width));
    });
    const QString text = scan.run();
    endProgress();
    context.prompts.takeResult();   // the same text, printed here
    std::printf("%s\n", qPrintable(text));

    // The columns received before a failure are kept, as in the window.
    const QString failure = writePictureFile(copy.image(), options.out);
    if (!failure.isEmpty()) {
        std::fprintf(stderr, "%s\n", qPrintable(failure));
        return ExitFailed;
    }
    return text == ColumnScan::CompleteText ? ExitOk : ExitFailed;
}
