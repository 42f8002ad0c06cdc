/*
 * Checks the Info dialog through the main window that owns it: it is built hidden with the window,
 * shown modally by the menu action, and reused for later openings. Triggering the action does not
 * return until the dialog closes, so the checks on the open dialog run in a callback handed to
 * whenModal beforehand. That callback must also close the dialog.
 */
#include "app/InfoDialog.h"
#include "app/MainWindow.h"
#include "support/TestSupport.h"
#include "support/ScriptedPrompts.h"
#include "WhenModal.h"

#include <QLabel>
#include <QPushButton>
#include <gtest/gtest.h>

namespace {

TEST(InfoDialogTest, MadeHiddenWithTheWindow)
{
    ScriptedPrompts prompts;
    MainWindow window(prompts, offline(), fastTiming());
    window.show();
    ASSERT_NE(window.infoDialog, nullptr);
    EXPECT_FALSE(window.infoDialog->isVisible());
    EXPECT_EQ(window.infoDialog->parentWidget(), &window);
}

TEST(InfoDialogTest, HelpInfoShowsTheDialogModallyUntilOk)
{
    ScriptedPrompts prompts;
    MainWindow window(prompts, offline(), fastTiming());
    window.show();

    // Shows that the callback ran; without this flag, a dialog that never opened would skip its
    // checks unnoticed.
    bool seen = false;
    whenModal([&](QWidget* modal) {
        seen = true;
        auto* info = qobject_cast<InfoDialog*>(modal);
        // The open dialog must be the instance made with the window, not a new one.
        ASSERT_EQ(info, window.infoDialog);
        EXPECT_TRUE(info->isModal());
        EXPECT_EQ(info->windowTitle(), QStringLiteral("Info"));
        EXPECT_EQ(info->size(), QSize(299, 248));
        EXPECT_EQ(info->minimumSize(), info->maximumSize()) << "the border is fixed";

        const Qt::WindowFlags flags = info->windowFlags();
        EXPECT_TRUE(flags & Qt::WindowSystemMenuHint);
        EXPECT_TRUE(flags & Qt::WindowCloseButtonHint);
        EXPECT_FALSE(flags & Qt::WindowContextHelpButtonHint);
        EXPECT_FALSE(flags & Qt::WindowMinimizeButtonHint);
        EXPECT_FALSE(flags & Qt::WindowMaximizeButtonHint);

        EXPECT_EQ(info->titleLabel->text(), QStringLiteral("Interfaceprogramm für QVN31/32"));
        EXPECT_TRUE(info->titleLabel->font().bold());
        EXPECT_TRUE(info->versionLabel->text().contains(QStringLiteral("1.11")));
        EXPECT_EQ(info->iconLabel->size(), QSize(32, 32));
        EXPECT_LT(info->iconLabel->x(), info->titleLabel->x()) << "the icon sits at the left";
        EXPECT_FALSE(info->iconLabel->pixmap().isNull());

        EXPECT_EQ(info->okButton->text(), QStringLiteral("OK"));
        EXPECT_EQ(info->okButton->size(), QSize(75, 25));
        // Half of 299 is 149 in whole numbers, and a 75-pixel button at x 112 has its centre at
        // 112 + 37 = 149. One pixel of rounding is allowed.
        EXPECT_LE(std::abs(info->okButton->geometry().center().x() - info->width() / 2), 1);
        EXPECT_GT(info->okButton->y(), info->height() / 2) << "near the bottom";
        // Ends the modal loop, which lets the trigger call below return.
        info->okButton->click();
    });
    window.infoAction->trigger();

    EXPECT_TRUE(seen);
    EXPECT_FALSE(window.infoDialog->isVisible());
    // OK must count as accepting, and closing the dialog must not close the window behind it.
    EXPECT_EQ(window.infoDialog->result(), QDialog::Accepted);
    EXPECT_TRUE(window.isVisible());
}

TEST(InfoDialogTest, CanBeShownAgainAfterClosing)
{
    ScriptedPrompts prompts;
    MainWindow window(prompts, offline(), fastTiming());
    window.show();

    int shown = 0;
    // The callback is set anew in each round, and the count at the end proves that both openings
    // really happened.
    for (int round = 0; round < 2; ++round) {
        whenModal([&](QWidget* modal) {
            ++shown;
            EXPECT_EQ(modal, window.infoDialog);
            window.infoDialog->reject();   // the title-bar close box
        });
        window.infoAction->trigger();
        EXPECT_FALSE(window.infoDialog->isVisible());
    }
    EXPECT_EQ(shown, 2);
}

}
