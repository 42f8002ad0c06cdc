/*
 * Checks the real Qt dialogs behind the Prompts interface and the two helpers that turn filter and
 * extension strings into Qt's form. A call such as message() or saveFile() returns only when its
 * dialog is closed. Each dialog test therefore hands whenModal() a function first and makes the
 * blocking call afterwards. The function gets the open dialog, checks it and closes it, and the
 * test then compares the value the call returns.
 */
#include "app/QtPrompts.h"
#include "WhenModal.h"

#include <QAbstractButton>
#include <QColorDialog>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QKeyEvent>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// The filter string holds pairs of caption and pattern separated by "|". "Texte|*.txt;*.log"
// becomes "Texte (*.txt *.log)": the pattern goes into brackets and ";" turns into a space. An
// empty string gives an empty list.
TEST(QtPromptsTest, FiltersBecomeQtNameFilters)
{
    const struct {
        QString filter;
        QStringList expected;
    } rows[] = {
        {QStringLiteral("Kelto Software *.VXB|*.VXB|LAN Driver *.BIN|*.BIN"),
         {QStringLiteral("Kelto Software *.VXB (*.VXB)"), QStringLiteral("LAN Driver *.BIN (*.BIN)")}},
        {QStringLiteral("Bilddatei *.BMP|*.BMP"), {QStringLiteral("Bilddatei *.BMP (*.BMP)")}},
        {QStringLiteral("Texte|*.txt;*.log"), {QStringLiteral("Texte (*.txt *.log)")}},
        {QString(), {}},
    };
    for (const auto& row : rows)
        EXPECT_EQ(QtPrompts::nameFilters(row.filter), row.expected) << row.filter.toStdString();
}

// The extension may come as "*.BMP" or ".Mem"; only the part from the dot on is added. A typed
// extension stays even if it differs from the default, and a dot at the end is not doubled:
// "bild." becomes "bild.BMP". The dot in the folder "a.b" does not count as an extension. An empty
// default leaves the name alone.
TEST(QtPromptsTest, DefaultExtensionOnlyWhenNoneWasTyped)
{
    const struct {
        QString name;
        QString defaultExt;
        QString expected;
    } rows[] = {
        {QStringLiteral("/tmp/bild"), QStringLiteral("*.BMP"), QStringLiteral("/tmp/bild.BMP")},
        {QStringLiteral("/tmp/slots"), QStringLiteral(".Mem"), QStringLiteral("/tmp/slots.Mem")},
        {QStringLiteral("/tmp/bild."), QStringLiteral("*.BMP"), QStringLiteral("/tmp/bild.BMP")},
        {QStringLiteral("/tmp/slots.Mem"), QStringLiteral("*.BMP"), QStringLiteral("/tmp/slots.Mem")},
        {QStringLiteral("/tmp/a.b/bild"), QStringLiteral("*.BMP"), QStringLiteral("/tmp/a.b/bild.BMP")},
        {QStringLiteral("/tmp/bild"), QString(), QStringLiteral("/tmp/bild")},
    };
    for (const auto& row : rows)
        EXPECT_EQ(QtPrompts::withDefaultExtension(row.name, row.defaultExt), row.expected)
            << row.name.toStdString() << " + " << row.defaultExt.toStdString();
}

TEST(QtPromptsTest, MessageBoxesShowIconButtonsAndReturnTheAnswer)
{
    // How the test closes the box: with one of its buttons or with the Escape key.
    enum class Press { Ok, Yes, No, Escape };
    // Each row gives the arguments, the icon and buttons expected in the box, the way it is closed
    // and the answer. Error maps to Qt's Critical, and Escape on a yes/no question counts as No.
    const struct {
        Prompts::Icon icon;
        Prompts::Buttons buttons;
        QMessageBox::Icon boxIcon;
        QMessageBox::StandardButtons boxButtons;
        Press press;
        Prompts::Answer expected;
    } rows[] = {
        {Prompts::Icon::Information, Prompts::Buttons::Ok, QMessageBox::Information,
         QMessageBox::Ok, Press::Ok, Prompts::Answer::Ok},
        {Prompts::Icon::Error, Prompts::Buttons::Ok, QMessageBox::Critical, QMessageBox::Ok,
         Press::Ok, Prompts::Answer::Ok},
        {Prompts::Icon::Warning, Prompts::Buttons::YesNo, QMessageBox::Warning,
         QMessageBox::Yes | QMessageBox::No, Press::Yes, Prompts::Answer::Yes},
        {Prompts::Icon::Question, Prompts::Buttons::YesNo, QMessageBox::Question,
         QMessageBox::Yes | QMessageBox::No, Press::Yes, Prompts::Answer::Yes},
        {Prompts::Icon::Question, Prompts::Buttons::YesNo, QMessageBox::Question,
         QMessageBox::Yes | QMessageBox::No, Press::No, Prompts::Answer::No},
        {Prompts::Icon::Question, Prompts::Buttons::YesNo, QMessageBox::Question,
         QMessageBox::Yes | QMessageBox::No, Press::Escape, Prompts::Answer::No},
    };

    QWidget owner;
    QtPrompts prompts(&owner);
    const QString text = QStringLiteral("Datei schon vorhanden, überschreiben?");
    for (const auto& row : rows) {
        // Must come before message(), which blocks until this function has closed the box.
        whenModal([&](QWidget* modal) {
            auto* box = qobject_cast<QMessageBox*>(modal);
            ASSERT_NE(box, nullptr);
            EXPECT_EQ(box->parentWidget(), &owner);
            EXPECT_EQ(box->text(), text);
            EXPECT_EQ(box->icon(), row.boxIcon);
            EXPECT_EQ(box->standardButtons(), row.boxButtons);
            switch (row.press) {
            case Press::Ok: box->button(QMessageBox::Ok)->click(); break;
            case Press::Yes: box->button(QMessageBox::Yes)->click(); break;
            case Press::No: box->button(QMessageBox::No)->click(); break;
            case Press::Escape: {
                // sendEvent() delivers the key before it returns and does not take ownership, so
                // the event can live on the stack.
                QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
                QApplication::sendEvent(box, &escape);
                break;
            }
            }
        });
        EXPECT_EQ(prompts.message(text, row.icon, row.buttons), row.expected);
    }
}

// Return takes the default button: for a question that is No, whose buttons speak its language;
// before unsaved work is lost it is Save.
TEST(QtPromptsTest, ReturnNeverSaysYesAndTheButtonsSpeakTheQuestionsLanguage)
{
    // German questions get Ja and Nein, English ones Yes and No. The default is No for both, so a
    // careless Return cannot confirm an overwrite or a deletion. For unsaved changes the default
    // is Save, which loses nothing.
    const struct {
        QString text;
        Prompts::Buttons buttons;
        QString defaultText;
        QStringList buttonTexts;
        Prompts::Answer onReturn;
    } rows[] = {
        {QStringLiteral("Datei schon vorhanden, überschreiben? \"/tmp/a.WAV\""), Prompts::Buttons::YesNo,
         QStringLiteral("&Nein"), {QStringLiteral("&Ja"), QStringLiteral("&Nein")}, Prompts::Answer::No},
        {QStringLiteral("Wirklich alle Speicherplätze im QVN34 löschen?"), Prompts::Buttons::YesNo,
         QStringLiteral("&Nein"), {QStringLiteral("&Ja"), QStringLiteral("&Nein")}, Prompts::Answer::No},
        {QStringLiteral("Close application?"), Prompts::Buttons::YesNo, QStringLiteral("&No"),
         {QStringLiteral("&Yes"), QStringLiteral("&No")}, Prompts::Answer::No},
        {QStringLiteral("The slot table has changes that are not saved."), Prompts::Buttons::SaveDiscardCancel,
         QStringLiteral("Save"), {QStringLiteral("Save"), QStringLiteral("Discard"), QStringLiteral("Cancel")},
         Prompts::Answer::Save},
    };
    QtPrompts prompts;
    for (const auto& row : rows) {
        whenModal([&](QWidget* modal) {
            auto* box = qobject_cast<QMessageBox*>(modal);
            ASSERT_NE(box, nullptr);
            ASSERT_NE(box->defaultButton(), nullptr);
            // Ampersands only mark the Alt key, so they are removed on both sides before
            // comparing.
            EXPECT_EQ(box->defaultButton()->text().remove(QLatin1Char('&')), QString(row.defaultText).remove(QLatin1Char('&')));
            QStringList texts;
            // Only the presence of each text is checked, because the order of the buttons depends
            // on the platform's style.
            for (QAbstractButton* button : box->buttons())
                texts.append(button->text().remove(QLatin1Char('&')));
            for (const QString& expected : row.buttonTexts)
                EXPECT_TRUE(texts.contains(QString(expected).remove(QLatin1Char('&')))) << texts.join(u',').toStdString();
            // The key goes to the box, not to a button, so it is the dialog that has to pick its
            // default button.
            QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
            QApplication::sendEvent(box, &press);
        });
        EXPECT_EQ(prompts.message(row.text, Prompts::Icon::Question, row.buttons), row.onReturn)
            << row.text.toStdString();
    }
}

// Gives each file test its own temporary folder, which is deleted with the fixture, so the files
// of one test cannot affect another.
class QtPromptsFileTest : public ::testing::Test {
protected:
    // If the folder could not be created, this fatal failure in SetUp keeps the test body from
    // running.
    void SetUp() override { ASSERT_TRUE(folder.isValid()); }

    QString path(const QString& name) const { return QDir(folder.path()).filePath(name); }

    QTemporaryDir folder;
    QtPrompts prompts;
};

TEST_F(QtPromptsFileTest, SaveAppliesFilterAndDefaultExtension)
{
    // Sets the default extension, the filter and the folder where the dialog starts.
    const Prompts::FileDialog settings{QStringLiteral("*.BMP"),
                                       QStringLiteral("Bitmap *.BMP|*.BMP|Speicherplatz-Datei *.Mem|*.Mem"),
                                       QString(), folder.path()};
    whenModal([&](QWidget* modal) {
        auto* dialog = qobject_cast<QFileDialog*>(modal);
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(dialog->acceptMode(), QFileDialog::AcceptSave);
        EXPECT_EQ(dialog->nameFilters(),
                  (QStringList{QStringLiteral("Bitmap *.BMP (*.BMP)"),
                               QStringLiteral("Speicherplatz-Datei *.Mem (*.Mem)")}));
        // Compared as QDir, so two spellings of the same folder count as equal.
        EXPECT_EQ(QDir(dialog->directory()), QDir(folder.path()));
        // The name has no extension, so the result shows the default being added: "bild" comes
        // back as "bild.BMP" in the start folder.
        dialog->selectFile(QStringLiteral("bild"));
        static_cast<QDialog*>(dialog)->accept();   // QFileDialog hides it
    });
    EXPECT_EQ(prompts.saveFile(settings), std::optional<QString>(path(QStringLiteral("bild.BMP"))));
}

TEST_F(QtPromptsFileTest, SaveAsksBeforeReplacingAnExistingFile)
{
    // An empty file is enough: its existence alone makes the dialog ask before replacing it.
    QFile existing(path(QStringLiteral("old.Mem")));
    ASSERT_TRUE(existing.open(QIODevice::WriteOnly));
    existing.close();

    const Prompts::FileDialog settings{QStringLiteral("*.Mem"),
                                       QStringLiteral("Speicherplatz-Datei *.Mem|*.Mem"),
                                       QString(), folder.path()};
    // No keeps the dialog open for another name; Yes takes the existing one.
    for (const QMessageBox::StandardButton answer : {QMessageBox::No, QMessageBox::Yes}) {
        // Records that the question appeared. Without it the Yes round would also pass if the file
        // were taken without asking.
        bool asked = false;
        whenModal([&](QWidget* modal) {
            auto* dialog = qobject_cast<QFileDialog*>(modal);
            ASSERT_NE(dialog, nullptr);
            EXPECT_FALSE(dialog->testOption(QFileDialog::DontConfirmOverwrite));
            // This inner function has to be set before accept(), because accept() opens the
            // question and returns only after it is answered.
            whenModal([&](QWidget* question) {
                auto* box = qobject_cast<QMessageBox*>(question);
                ASSERT_NE(box, nullptr);
                asked = true;
                EXPECT_TRUE(box->text().contains(QStringLiteral("old.Mem"))) << box->text().toStdString();
                box->button(answer)->click();
            });
            dialog->selectFile(existing.fileName());
            static_cast<QDialog*>(dialog)->accept();   // QFileDialog hides it
            // After No the file dialog is still open, so the test has to reject it; otherwise
            // saveFile() would not return. The result is then empty, as for a cancelled dialog.
            if (answer == QMessageBox::No) {
                EXPECT_TRUE(dialog->isVisible());
                dialog->reject();
            }
        });
        const std::optional<QString> chosen = prompts.saveFile(settings);
        EXPECT_TRUE(asked);
        if (answer == QMessageBox::Yes)
            EXPECT_EQ(chosen, std::optional<QString>(existing.fileName()));
        else
            EXPECT_EQ(chosen, std::nullopt);
    }
}

TEST_F(QtPromptsFileTest, OpenReturnsTheChosenFileOrNothing)
{
    // ExistingFile mode accepts only a file that is there, so it is created before the dialog
    // opens.
    QFile image(path(QStringLiteral("QVN.VXB")));
    ASSERT_TRUE(image.open(QIODevice::WriteOnly));
    image.close();

    const Prompts::FileDialog settings{QStringLiteral("*.VXB"),
                                       QStringLiteral("Kelto Software *.VXB|*.VXB|LAN Driver *.BIN|*.BIN"),
                                       QString(), folder.path()};
    whenModal([&](QWidget* modal) {
        auto* dialog = qobject_cast<QFileDialog*>(modal);
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(dialog->acceptMode(), QFileDialog::AcceptOpen);
        EXPECT_EQ(dialog->fileMode(), QFileDialog::ExistingFile);
        EXPECT_EQ(dialog->nameFilters().size(), 2);
        dialog->selectFile(image.fileName());
        static_cast<QDialog*>(dialog)->accept();   // QFileDialog hides it
    });
    EXPECT_EQ(prompts.openFile(settings), std::optional<QString>(image.fileName()));

    // The function set before served the first dialog; the second needs its own, which cancels it.
    whenModal([](QWidget* modal) { qobject_cast<QDialog*>(modal)->reject(); });
    EXPECT_EQ(prompts.openFile(settings), std::nullopt);
}

// Colours pass as 0xRRGGBB: 0x123456 has to open the dialog at red 0x12, green 0x34 and blue 0x56.
// The result 0xA0B0C0 has its top byte zero, so no alpha value may be left in it.
TEST(QtPromptsTest, ColourDialogStartsAtTheGivenColourAndReturnsRgb)
{
    QtPrompts prompts;
    whenModal([](QWidget* modal) {
        auto* dialog = qobject_cast<QColorDialog*>(modal);
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(dialog->currentColor(), QColor(0x12, 0x34, 0x56));
        dialog->setCurrentColor(QColor(0xA0, 0xB0, 0xC0));
        static_cast<QDialog*>(dialog)->accept();   // QFileDialog hides it
    });
    EXPECT_EQ(prompts.chooseColor(0x123456), std::optional<quint32>(0xA0B0C0));

    // Cancelling gives an empty optional, not 0, because 0x000000 is black and a valid choice.
    whenModal([](QWidget* modal) { qobject_cast<QDialog*>(modal)->reject(); });
    EXPECT_EQ(prompts.chooseColor(0x000000), std::nullopt);
}

}
