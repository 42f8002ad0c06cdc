/*
 * Checks the texts tied to each update target and how an image's extension is cut from its name. A
 * filter is made of pairs of description and pattern, separated by a bar.
 */
#include "update/UpdateTarget.h"

#include <gtest/gtest.h>

namespace {

TEST(UpdateTarget, CaptionsAndImageDialogs)
{
    struct Case {
        UpdateTarget target;
        const char* caption;
        const char* defaultExt;
        const char* filter;
    };
    const Case cases[] = {
        {UpdateTarget::QvnSoftware, "QVN Software", "*.Vxb", "Kelto Software *.Vxb|*.Vxb"},
        {UpdateTarget::LanDriver, "LAN Driver", "*.Bin", "LAN Driver *.Bin|*.Bin"},
        {UpdateTarget::KcuFirmware, "KCU/KCM Firmware", "*.Bin", "KCU/KCM Firmware *.Bin|*.Bin"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.caption);
        EXPECT_EQ(targetCaption(c.target), QString::fromLatin1(c.caption));
        const Prompts::FileDialog dialog = imageDialogFor(c.target);
        EXPECT_EQ(dialog.defaultExt, QString::fromLatin1(c.defaultExt));
        EXPECT_EQ(dialog.filter, QString::fromLatin1(c.filter));
    }
    // The dialog used before a target is chosen offers two kinds of image in one filter, with its
    // patterns in upper case.
    const Prompts::FileDialog initial = initialImageDialog();
    EXPECT_EQ(initial.defaultExt, QStringLiteral("*.VXB"));
    EXPECT_EQ(initial.filter, QStringLiteral("Kelto Software *.VXB|*.VXB|LAN Driver *.BIN|*.BIN"));
}

TEST(UpdateTarget, ExtensionRunsFromTheLastDot)
{
    EXPECT_EQ(imageExtension(QStringLiteral("Kelto_V109.VXB")), QStringLiteral(".VXB"));
    // The case is kept, and only the part after the last dot counts. Without a dot the result is
    // empty, while a trailing dot gives the dot alone.
    EXPECT_EQ(imageExtension(QStringLiteral("a.b.bin")), QStringLiteral(".bin"));
    EXPECT_EQ(imageExtension(QStringLiteral("firmware")), QString());
    EXPECT_EQ(imageExtension(QStringLiteral("firmware.")), QStringLiteral("."));
}

}   // namespace
