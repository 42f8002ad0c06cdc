#pragma once

#include <QSize>
#include <QString>

// The rectangle of the device's 800 x 480 screen that a display copy asks for, with the four
// presets and the rules that keep the rectangle on the screen. It mirrors the page's four spin
// edits (X, Y, width, height) and preset buttons, so the page and the command line apply the
// same rules: each setter is one change of that spin edit, whether typed or assigned.
class ScanArea {
public:
    enum class Preset {
        FullVga,
        FullWvga,
        DiagramVga,
        DiagramWvga,
    };

    struct Range {
        int minimum;
        int maximum;
    };

    // The spin edits' fixed ranges; neither the rules nor the presets change them.
    static constexpr Range RangeX{0, 790};
    static constexpr Range RangeY{0, 470};
    static constexpr Range RangeW{0, 800};
    static constexpr Range RangeH{0, 480};

    static constexpr int ScreenHeight = 480;
    // The picture box is this much wider and higher than the rectangle: a 5-pixel frame on each side.
    static constexpr int BoxMargin = 10;

    // The button's caption, e.g. "Diagram VGA".
    static QString caption(Preset preset);

    int x() const { return x_; }
    int y() const { return y_; }
    int w() const { return w_; }
    int h() const { return h_; }
    Preset preset() const { return preset_; }

    // L: the right edge the rectangle must stay inside, 640 for the VGA presets, else 800.
    int widthLimit() const;
    // The visible part of the picture: (W + 10) x (H + 10).
    QSize boxSize() const;

    // A change of one field. The value is first brought into the control's range, then the rule
    // of that field pulls only that field back if the rectangle would leave the screen; the
    // partner field is never touched.
    void setX(int value);
    void setY(int value);
    void setW(int value);
    void setH(int value);

    // Selecting a preset: the limit follows the preset first, then the fields are assigned one by
    // one, each assignment running its rule as a typed change would.
    void applyPreset(Preset preset);

private:
    static int clamp(int value, Range range);

    int x_ = 0;
    int y_ = 0;
    int w_ = 800;
    int h_ = 480;
    Preset preset_ = Preset::FullWvga;
};
