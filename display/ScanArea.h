#pragma once

#include <QSize>
#include <QString>

// The rectangle of the device's 800 x 480 screen that a display copy asks for, with the four
// presets and the rules that keep the rectangle on the screen. It mirrors the page's spin edits
// (`SE_X`, `SE_Y`, `SE_B`, `SE_H`) and preset buttons, so the page and the command line apply
// the same rules: each setter is one change of that spin edit, whether typed or assigned.
class ScanArea {
public:
    enum class Preset {
        FullVga,      // `RB_GVGA`
        FullWvga,     // `RB_GWVGA`
        DiagramVga,   // `RB_DVGA`
        DiagramWvga,  // `RB_DWVGA`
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

    int x() const { return m_x; }
    int y() const { return m_y; }
    int w() const { return m_w; }
    int h() const { return m_h; }
    Preset preset() const { return m_preset; }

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

    int m_x = 0;
    int m_y = 0;
    int m_w = 800;
    int m_h = 480;
    Preset m_preset = Preset::FullWvga;
};
