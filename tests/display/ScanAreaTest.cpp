/*
 * Pins how the scan rectangle reacts to typed values and presets: which value gives way, how far,
 * and what size the surrounding box takes. A table holds sequences of edits with the state
 * expected after the last one; apply() turns each edit into the matching call on ScanArea. The
 * sequence matters, because a value is limited by the others as they stand at that moment.
 */
#include "display/ScanArea.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Preset = ScanArea::Preset;

// One user action on the area: a changed spin edit or a clicked preset.
struct Edit {
    // The kind decides which other member counts: Select reads the preset, the remaining kinds
    // read the value.
    enum Kind { X, Y, W, H, Select } kind;
    int value = 0;
    Preset preset = Preset::FullWvga;
};

Edit setX(int v) { return {Edit::X, v}; }
Edit setY(int v) { return {Edit::Y, v}; }
Edit setW(int v) { return {Edit::W, v}; }
Edit setH(int v) { return {Edit::H, v}; }
// The 0 only fills the place of the value, which apply() ignores for a preset.
Edit select(Preset p) { return {Edit::Select, 0, p}; }

void apply(ScanArea& area, const Edit& edit)
{
    switch (edit.kind) {
    case Edit::X: area.setX(edit.value); break;
    case Edit::Y: area.setY(edit.value); break;
    case Edit::W: area.setW(edit.value); break;
    case Edit::H: area.setH(edit.value); break;
    case Edit::Select: area.applyPreset(edit.preset); break;
    }
}

// The expected numbers describe the state after the last edit; intermediate states are not
// checked.
struct Case {
    std::string name;
    std::vector<Edit> edits;  // from the start-up state, in order
    int x, y, w, h;
    int boxWidth, boxHeight;
    int limit;
};

TEST(ScanArea, StartsAsFullWvgaWithTheWholeScreen)
{
    const ScanArea area;
    EXPECT_EQ(area.preset(), Preset::FullWvga);
    EXPECT_EQ(area.x(), 0);
    EXPECT_EQ(area.y(), 0);
    EXPECT_EQ(area.w(), 800);
    EXPECT_EQ(area.h(), 480);
    // The box adds a 5-pixel margin on each side: 800 + 10 by 480 + 10.
    EXPECT_EQ(area.boxSize(), QSize(810, 490));
    EXPECT_EQ(area.widthLimit(), 800);
    EXPECT_EQ(ScanArea::caption(Preset::FullVga), QStringLiteral("Full VGA"));
    EXPECT_EQ(ScanArea::caption(Preset::FullWvga), QStringLiteral("Full WVGA"));
    EXPECT_EQ(ScanArea::caption(Preset::DiagramVga), QStringLiteral("Diagram VGA"));
    EXPECT_EQ(ScanArea::caption(Preset::DiagramWvga), QStringLiteral("Diagram WVGA"));
}

TEST(ScanArea, RulesAndPresets)
{
    // The value being typed gives way and its partner stays. With X = 300, a typed W of 600
    // becomes 800 - 300 = 500; with W = 500, a typed X of 400 becomes 300. Y and H share 480 in
    // the same way, so H = 300 limits Y to 180. The VGA presets lower the width limit to 640. X
    // and Y also have ceilings of 790 and 470, which matter when W and H are 0: 795 is within 800
    // - 0 but still goes to 790.
    const std::vector<Case> cases = {
        {"typed W beyond the screen is pulled back to L - X", {setW(900)}, 0, 0, 800, 480, 810, 490, 800},
        {"typed X pulled back, W untouched, box unchanged", {setW(500), setX(300), setX(400)}, 300, 0, 500, 480, 510, 490, 800},
        {"W pulled back against X, X untouched", {setW(100), setX(300), setW(600)}, 300, 0, 500, 480, 510, 490, 800},
        {"Full VGA from the whole screen", {select(Preset::FullVga)}, 0, 0, 640, 480, 650, 490, 640},
        {"Full VGA: typed X returns to 0", {select(Preset::FullVga), setX(100)}, 0, 0, 640, 480, 650, 490, 640},
        {"Full VGA: typed W beyond 640", {select(Preset::FullVga), setW(700)}, 0, 0, 640, 480, 650, 490, 640},
        {"Full VGA: X bounded by 640 - W", {select(Preset::FullVga), setW(0), setX(700)}, 640, 0, 0, 480, 10, 490, 640},
        {"Diagram WVGA from (700, 400, 100 x 80)", {setW(100), setH(80), setX(700), setY(400), select(Preset::DiagramWvga)}, 0, 93, 648, 387, 658, 397, 800},
        {"Diagram VGA from the whole screen", {select(Preset::DiagramVga)}, 0, 93, 520, 387, 530, 397, 640},
        {"Diagram VGA from X beyond 640", {setW(90), setX(700), select(Preset::DiagramVga)}, 0, 93, 520, 387, 530, 397, 640},
        {"Full WVGA after Diagram VGA", {select(Preset::DiagramVga), select(Preset::FullWvga)}, 0, 0, 800, 480, 810, 490, 800},
        {"typed Y against a full-height rectangle returns to 0", {setY(93)}, 0, 0, 800, 480, 810, 490, 800},
        {"H pulled back against Y, Y untouched", {setH(300), setY(100), setH(480)}, 0, 100, 800, 380, 810, 390, 800},
        {"Y pulled back against H, box unchanged", {setH(300), setY(250)}, 0, 180, 800, 300, 810, 310, 800},
        {"W = 0 and H = 0 give a 10 x 10 box", {setW(0), setH(0)}, 0, 0, 0, 0, 10, 10, 800},
        {"values below the ranges go to 0", {setW(-3), setH(-1), setX(-5), setY(-7)}, 0, 0, 0, 0, 10, 10, 800},
        {"X and Y above their ranges go to 790 and 470", {setW(0), setH(0), setX(795), setY(475)}, 790, 470, 0, 0, 10, 10, 800},
        {"H above its range", {setH(500)}, 0, 0, 800, 480, 810, 490, 800},
    };

    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from a fresh area, so the rows do not depend on their order in the
        // table.
        ScanArea area;
        for (const Edit& edit : c.edits)
            apply(area, edit);
        EXPECT_EQ(area.x(), c.x);
        EXPECT_EQ(area.y(), c.y);
        EXPECT_EQ(area.w(), c.w);
        EXPECT_EQ(area.h(), c.h);
        EXPECT_EQ(area.boxSize().width(), c.boxWidth);
        EXPECT_EQ(area.boxSize().height(), c.boxHeight);
        EXPECT_EQ(area.widthLimit(), c.limit);
    }
}

} // namespace
