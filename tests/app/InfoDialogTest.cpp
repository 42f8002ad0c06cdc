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
    ASSERT_NE(window.DLG_Info, nullptr);
    EXPECT_FALSE(window.DLG_Info->isVisible());
    EXPECT_EQ(window.DLG_Info->parentWidget(), &window);
}

TEST(InfoDialogTest, HelpInfoShowsTheDialogModallyUntilOk)
{
    ScriptedPrompts prompts;
    MainWindow window(prompts, offline(), fastTiming());
    window.show();

    bool seen = false;
    whenModal([&](QWidget* modal) {
        seen = true;
        auto* info = qobject_cast<InfoDialog*>(modal);
        ASSERT_EQ(info, window.DLG_Info);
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

        EXPECT_EQ(info->L_Title->text(), QStringLiteral("Interfaceprogramm für QVN31/32"));
        EXPECT_TRUE(info->L_Title->font().bold());
        EXPECT_TRUE(info->L_Version->text().contains(QStringLiteral("1.11")));
        EXPECT_EQ(info->I_Icon->size(), QSize(32, 32));
        EXPECT_LT(info->I_Icon->x(), info->L_Title->x()) << "the icon sits at the left";
        EXPECT_FALSE(info->I_Icon->pixmap().isNull());

        EXPECT_EQ(info->B_OK->text(), QStringLiteral("OK"));
        EXPECT_EQ(info->B_OK->size(), QSize(75, 25));
        EXPECT_LE(std::abs(info->B_OK->geometry().center().x() - info->width() / 2), 1);
        EXPECT_GT(info->B_OK->y(), info->height() / 2) << "near the bottom";
        info->B_OK->click();
    });
    window.MI_Info->trigger();

    EXPECT_TRUE(seen);
    EXPECT_FALSE(window.DLG_Info->isVisible());
    EXPECT_EQ(window.DLG_Info->result(), QDialog::Accepted);
    EXPECT_TRUE(window.isVisible());
}

TEST(InfoDialogTest, CanBeShownAgainAfterClosing)
{
    ScriptedPrompts prompts;
    MainWindow window(prompts, offline(), fastTiming());
    window.show();

    int shown = 0;
    for (int round = 0; round < 2; ++round) {
        whenModal([&](QWidget* modal) {
            ++shown;
            EXPECT_EQ(modal, window.DLG_Info);
            window.DLG_Info->reject();   // the title-bar close box
        });
        window.MI_Info->trigger();
        EXPECT_FALSE(window.DLG_Info->isVisible());
    }
    EXPECT_EQ(shown, 2);
}

}
