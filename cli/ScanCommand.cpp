#include "cli/CliCommand.h"
#include "cli/OperationRunner.h"

#include "display/BitmapWriter.h"
#include "display/ColumnScan.h"
#include "display/DisplayCopy.h"
#include "link/DeviceLink.h"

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
        command.add_option("--out", out_, "the bitmap file to write")->required();
        // The preset the page selects at start.
        command.add_option("--preset", preset_, "the rectangle to start from")
            ->capture_default_str()
            ->multi_option_policy(CLI::MultiOptionPolicy::TakeLast)
            ->check(CLI::IsMember({"full-wvga", "full-vga", "diagram-vga", "diagram-wvga"}));
        command.add_option("--x", x_, "left edge, 0..790 (default: the preset's)");
        command.add_option("--y", y_, "top edge, 0..470 (default: the preset's)");
        command.add_option("--w", w_, "width, 0..800 (default: the preset's)");
        command.add_option("--h", h_, "height, 0..480 (default: the preset's)");
        command.add_option("--frame", frame_, "frame colour around the picture, RRGGBB (default: 000000)")
            ->check([](const std::string& value) -> std::string {
                if (colorNamed(QString::fromStdString(value)))
                    return {};
                return "invalid frame colour \"" + value + "\": expected RRGGBB";
            });
    }

    int run(CliContext& context) override
    {
        DisplayCopy copy;
        ScanArea& area = copy.area();
        area.applyPreset(Presets.at(preset_));
        // Sizes before positions: a position that fits the new size is then kept.
        if (w_)
            area.setW(*w_);
        if (h_)
            area.setH(*h_);
        if (x_)
            area.setX(*x_);
        if (y_)
            area.setY(*y_);
        if (frame_)
            copy.setFrameColor(*colorNamed(QString::fromStdString(*frame_)));

        auto link = context.connect();
        if (!link)
            return ExitFailed;

        ColumnScan scan(*link, copy);
        const int exitCode = OperationRunner::run(context, scan);

        // The columns received before a failure are kept, as in the window.
        const QString failure = writePictureFile(copy.image(), QString::fromStdString(out_));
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
};

}  // namespace

QVN_CLI_COMMAND(ScanCommand)
