#include "cli/CliCommand.h"
#include "cli/OperationRunner.h"
#include "cli/OutputCheck.h"

#include "display/BitmapWriter.h"
#include "display/ColumnScan.h"
#include "display/DisplayCopy.h"
#include "link/DeviceLink.h"

#include <QDir>
#include <QFileInfo>
#include <QImageWriter>

#include <cstdio>
#include <map>
#include <optional>

namespace {

const std::map<std::string, ScanArea::Preset> Presets{
    {"full-wvga", ScanArea::Preset::FullWvga},
    {"full-vga", ScanArea::Preset::FullVga},
    {"diagram-vga", ScanArea::Preset::DiagramVga},
    {"diagram-wvga", ScanArea::Preset::DiagramWvga},
};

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

// The endings the picture can be written as: the bitmap of our own writer, and whatever Qt's
// image plugins on this machine can encode.
QStringList writableSuffixes()
{
    QStringList suffixes{QStringLiteral("bmp")};
    for (const QByteArray& format : QImageWriter::supportedImageFormats()) {
        const QString suffix = QString::fromLatin1(format).toLower();
        if (!suffixes.contains(suffix))
            suffixes << suffix;
    }
    return suffixes;
}

// One value the area rules changed: what was asked, what it became, and the rule that decided.
void reportChange(const char* option, int asked, int became, const QString& why)
{
    if (asked != became)
        std::fprintf(stderr, "scan: %s %d became %d: %s\n", option, asked, became, qPrintable(why));
}

// "screen.bmp" becomes "screen.incomplete.bmp", in the same folder.
QString incompleteName(const QFileInfo& out)
{
    return out.dir().filePath(out.completeBaseName() + QStringLiteral(".incomplete.") + out.suffix());
}

class ScanCommand : public CliCommand {
public:
    const char* name() const override { return "scan"; }
    const char* summary() const override { return "copy the device's screen into a bitmap file"; }
    const char* example() const override
    {
        return "qvnlink-cli --host 127.0.0.1 scan --out screen.bmp --preset diagram-wvga";
    }

    void addOptions(CLI::App& command) override
    {
        command.add_option("--out", out_, "the picture file to write; its ending (.bmp, .png, .jpg, ...) chooses the type")->required();
        // The preset the page selects at start.
        command.add_option("--preset", preset_, "the rectangle to start from")
            ->capture_default_str()
            ->multi_option_policy(CLI::MultiOptionPolicy::TakeLast)
            ->check(CLI::IsMember({"full-wvga", "full-vga", "diagram-vga", "diagram-wvga"}));
        command.add_option("--x", x_, "left edge, 0..790 (default: the preset's)");
        command.add_option("--y", y_, "top edge, 0..470 (default: the preset's)");
        command.add_option("--w", w_, "width, 1..800 (default: the preset's)");
        command.add_option("--h", h_, "height, 1..480 (default: the preset's)");
        frameOption_ = command.add_option("--frame", frame_,
                                          "write the window's framed 810 x 490 picture instead of the rectangle alone, "
                                          "with the frame in this colour, RRGGBB (default: 000000)")
                           ->expected(0, 1)
                           ->check([](const std::string& value) -> std::string {
                               if (value.empty() || colorNamed(QString::fromStdString(value)))
                                   return {};
                               return "invalid frame colour \"" + value + "\": expected RRGGBB";
                           });
    }

    int run(CliContext& context) override
    {
        // Every value that cannot work is refused here, before the device is touched: a scan
        // takes seconds, and finding out afterwards loses it.
        if (w_ && *w_ < 1)
            return usageError(QStringLiteral("--w must be at least 1, not %1").arg(*w_));
        if (h_ && *h_ < 1)
            return usageError(QStringLiteral("--h must be at least 1, not %1").arg(*h_));
        const QString out = QString::fromStdString(out_);
        const QFileInfo outInfo(out);
        const QString suffix = outInfo.suffix().toLower();
        const QStringList suffixes = writableSuffixes();
        if (!suffixes.contains(suffix)) {
            return usageError(QStringLiteral("cannot write \"%1\": unknown picture type \"%2\"; the endings that work are %3")
                                  .arg(out, suffix.isEmpty() ? QStringLiteral("(none)") : QLatin1Char('.') + suffix,
                                       QLatin1Char('.') + suffixes.join(QStringLiteral(", ."))));
        }
        const QFileInfo folder(outInfo.absolutePath());
        if (!folder.exists() || !folder.isDir())
            return usageError(QStringLiteral("the folder \"%1\" does not exist").arg(QDir::toNativeSeparators(folder.filePath())));
        if (!folder.isWritable())
            return usageError(QStringLiteral("the folder \"%1\" cannot be written").arg(QDir::toNativeSeparators(folder.filePath())));
        if (outInfo.isDir())
            return usageError(QStringLiteral("\"%1\" is a folder, not a file").arg(out));
        if (const std::optional<int> refused = checkOutputFile(context, out))
            return *refused;

        DisplayCopy copy;
        ScanArea& area = copy.area();
        area.applyPreset(Presets.at(preset_));
        const QString widthRule = QStringLiteral("the rectangle must end at or before %1 (0..%2 for --x, 1..%3 for --w)")
                                      .arg(area.widthLimit()).arg(ScanArea::RangeX.maximum).arg(ScanArea::RangeW.maximum);
        const QString heightRule = QStringLiteral("the rectangle must end at or before %1 (0..%2 for --y, 1..%3 for --h)")
                                       .arg(ScanArea::ScreenHeight).arg(ScanArea::RangeY.maximum).arg(ScanArea::RangeH.maximum);
        // Sizes before positions: a position that fits the new size is then kept.
        if (w_) {
            area.setW(*w_);
            reportChange("--w", *w_, area.w(), widthRule);
        }
        if (h_) {
            area.setH(*h_);
            reportChange("--h", *h_, area.h(), heightRule);
        }
        if (x_) {
            area.setX(*x_);
            reportChange("--x", *x_, area.x(), widthRule);
        }
        if (y_) {
            area.setY(*y_);
            reportChange("--y", *y_, area.y(), heightRule);
        }
        const bool framed = frameOption_->count() > 0;
        // A bare --frame keeps the frame colour black.
        if (const std::optional<QRgb> color = frame_ ? colorNamed(QString::fromStdString(*frame_)) : std::nullopt)
            copy.setFrameColor(*color);

        auto link = context.connect();
        if (!link)
            return ExitFailed;

        ColumnScan scan(*link, copy);
        const int exitCode = OperationRunner::run(context, scan);
        // A script asking for a rectangle wants that rectangle; the frame is the window's way of
        // showing it.
        const QImage picture = framed ? copy.image() : copy.picture().rectangle(area.w(), area.h());

        if (exitCode != ExitOk) {
            // The columns received before a failure are kept, as in the window, but not under the
            // name asked for: a script would take that file for a complete copy, and an earlier
            // complete copy there would be lost.
            const QString kept = incompleteName(outInfo);
            const QString failure = writePictureFile(picture, kept);
            if (failure.isEmpty())
                std::fprintf(stderr, "The copy is incomplete; what arrived is in %s\n", qPrintable(kept));
            else
                std::fprintf(stderr, "%s\n", qPrintable(failure));
            return exitCode;
        }
        const QString failure = writePictureFile(picture, out);
        if (!failure.isEmpty()) {
            std::fprintf(stderr, "%s\n", qPrintable(failure));
            return ExitFailed;
        }
        return exitCode;
    }

private:
    std::string out_;
    std::string preset_ = "full-wvga";
    std::optional<int> x_, y_, w_, h_;
    std::optional<std::string> frame_;
    CLI::Option* frameOption_ = nullptr;
};

}  // namespace

QVN_CLI_COMMAND(ScanCommand)
