#include "display/ScanArea.h"

#include <algorithm>

QString ScanArea::caption(Preset preset)
{
    switch (preset) {
    case Preset::FullVga:
        return QStringLiteral("Full VGA");
    case Preset::FullWvga:
        return QStringLiteral("Full WVGA");
    case Preset::DiagramVga:
        return QStringLiteral("Diagram VGA");
    case Preset::DiagramWvga:
        return QStringLiteral("Diagram WVGA");
    }
    return {};
}

int ScanArea::widthLimit() const
{
    return preset_ == Preset::FullVga || preset_ == Preset::DiagramVga ? 640 : 800;
}

QSize ScanArea::boxSize() const
{
    return QSize(w_ + BoxMargin, h_ + BoxMargin);
}

int ScanArea::clamp(int value, Range range)
{
    return std::clamp(value, range.minimum, range.maximum);
}

// The pulled-back value is assigned to the control and so clamped into its range as well. That
// assignment is a change of its own and runs the rule once more; the second pass can only arrive
// at the same clamped value, which the control does not report as a change, so one pass is all
// that shows. The comparisons are signed on purpose: a limit minus a partner larger than it is
// negative and pulls the field to 0.

void ScanArea::setX(int value)
{
    x_ = clamp(value, RangeX);
    if (widthLimit() - w_ < x_)
        x_ = clamp(widthLimit() - w_, RangeX);
}

void ScanArea::setY(int value)
{
    y_ = clamp(value, RangeY);
    if (ScreenHeight - h_ < y_)
        y_ = clamp(ScreenHeight - h_, RangeY);
}

void ScanArea::setW(int value)
{
    w_ = clamp(value, RangeW);
    if (widthLimit() - x_ < w_)
        w_ = clamp(widthLimit() - x_, RangeW);
}

void ScanArea::setH(int value)
{
    h_ = clamp(value, RangeH);
    if (ScreenHeight - y_ < h_)
        h_ = clamp(ScreenHeight - y_, RangeH);
}

void ScanArea::applyPreset(Preset preset)
{
    preset_ = preset;
    switch (preset) {
    case Preset::FullVga:
        setX(0);
        setY(0);
        setW(640);
        setH(480);
        break;
    case Preset::FullWvga:
        setX(0);
        setY(0);
        setW(800);
        setH(480);
        break;
    // Shrinking W and H first keeps Y := 93 from being pulled back by a full-height rectangle
    // still in place.
    case Preset::DiagramVga:
        setW(1);
        setH(1);
        setX(0);
        setY(93);
        setW(520);
        setH(387);
        break;
    case Preset::DiagramWvga:
        setW(1);
        setH(1);
        setX(0);
        setY(93);
        setW(648);
        setH(387);
        break;
    }
}
