/*
 * Puts the program's questions to the user through Qt's modal dialogs and turns the outcome into
 * the answers of Prompts. message() builds a box with its default and Escape buttons; the three
 * file calls share runFileDialog(), which translates the filter string, follows the kind chosen
 * and completes the name. A cancelled file or colour dialog comes back as an empty optional, so
 * callers have to test for it before using the value.
 */
#include "app/QtPrompts.h"

#include <QAbstractButton>
#include <QColorDialog>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMessageBox>

#include <algorithm>

// Goes by the text alone: one umlaut or ß is enough, otherwise one of the listed words anywhere in
// it, in upper or lower case. The words catch German sentences that happen to have no such letter,
// such as "Datei vorhanden".
bool QtPrompts::speaksGerman(const QString& text)
{
    static const QStringList words{QStringLiteral("Datei"), QStringLiteral("wirklich"), QStringLiteral("löschen"),
                                   QStringLiteral("überschreiben"), QStringLiteral("vorhanden"),
                                   QStringLiteral("Speicher"), QStringLiteral("Sollen"), QStringLiteral("nicht")};
    for (const QChar c : text) {
        if (QStringLiteral("äöüÄÖÜß").contains(c))
            return true;
    }
    for (const QString& word : words) {
        if (text.contains(word, Qt::CaseInsensitive))
            return true;
    }
    return false;
}

Prompts::Answer QtPrompts::message(const QString& text, Icon icon, Buttons buttons)
{
    QMessageBox::Icon boxIcon = QMessageBox::Information;
    switch (icon) {
    case Icon::Information: boxIcon = QMessageBox::Information; break;
    case Icon::Error:       boxIcon = QMessageBox::Critical; break;
    case Icon::Warning:     boxIcon = QMessageBox::Warning; break;
    case Icon::Question:    boxIcon = QMessageBox::Question; break;
    }
    QMessageBox::StandardButtons standardButtons = QMessageBox::Ok;
    if (buttons == Buttons::YesNo)
        standardButtons = QMessageBox::Yes | QMessageBox::No;
    else if (buttons == Buttons::SaveDiscardCancel)
        standardButtons = QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel;
    // The application's display name is the title; parent_ may have become null meanwhile, and the
    // box then simply has no parent.
    QMessageBox box(boxIcon, QGuiApplication::applicationDisplayName(), text, standardButtons,
                    parent_);
    if (buttons == Buttons::YesNo) {
        // Every Yes of this program replaces, erases or installs something: Return must not.
        box.setDefaultButton(QMessageBox::No);
        box.setEscapeButton(QMessageBox::No);
        // Only the captions change. The buttons keep their roles, so the result below is compared
        // with Yes whatever the language.
        if (speaksGerman(text)) {
            box.button(QMessageBox::Yes)->setText(QStringLiteral("&Ja"));
            box.button(QMessageBox::No)->setText(QStringLiteral("&Nein"));
        }
    } else if (buttons == Buttons::SaveDiscardCancel) {
        box.setDefaultButton(QMessageBox::Save);
        box.setEscapeButton(QMessageBox::Cancel);
    }
    const int result = box.exec();
    switch (buttons) {
    case Buttons::Ok:
        return Answer::Ok;
    case Buttons::SaveDiscardCancel:
        // Escape and the close box count as Cancel: nothing is lost by them.
        if (result == QMessageBox::Save)
            return Answer::Save;
        return result == QMessageBox::Discard ? Answer::Discard : Answer::Cancel;
    case Buttons::YesNo:
        break;
    }
    // Escape and the close box count as No: only an explicit Yes goes on.
    return result == QMessageBox::Yes ? Answer::Yes : Answer::No;
}

std::optional<QString> QtPrompts::openFile(const FileDialog& dialog)
{
    return runFileDialog(dialog, false);
}

std::optional<QString> QtPrompts::saveFile(const FileDialog& dialog)
{
    return runFileDialog(dialog, true);
}

std::optional<Prompts::ChosenFile> QtPrompts::saveFileOfKind(const FileDialog& dialog)
{
    int kind = 0;
    // The last argument turns the dialog's own overwrite question off: the caller gets the
    // completed name and the kind, and has to ask before it replaces a file.
    const std::optional<QString> name = runFileDialog(dialog, true, &kind, false);
    if (!name)
        return std::nullopt;
    return ChosenFile{*name, kind};
}

QString QtPrompts::suffixOfNameFilter(const QString& nameFilter)
{
    // "PNG *.png (*.png)" -> "png": the first pattern between the parentheses.
    const qsizetype open = nameFilter.lastIndexOf(QLatin1Char('('));
    const qsizetype close = nameFilter.lastIndexOf(QLatin1Char(')'));
    if (open < 0 || close <= open)
        return QString();
    // Empty parts are skipped, so "( *.png *.apng)" still gives "*.png" as the first pattern.
    const QString first = nameFilter.mid(open + 1, close - open - 1).section(QLatin1Char(' '), 0, 0, QString::SectionSkipEmpty);
    const QString suffix = suffixOf(first);
    // "*.*" comes out of suffixOf() as "*", which is no extension; the empty result tells callers
    // to keep the default they have.
    return suffix.contains(QLatin1Char('*')) ? QString() : suffix;
}

std::optional<QString> QtPrompts::runFileDialog(const FileDialog& dialog, bool save, int* kind, bool askBeforeReplacing)
{
    QFileDialog fileDialog(parent_);
    // Where the kind decides the extension, the name is complete only after the dialog: the
    // caller asks then.
    fileDialog.setOption(QFileDialog::DontConfirmOverwrite, !askBeforeReplacing);
    fileDialog.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    fileDialog.setFileMode(save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    // An existing file is replaced only after the dialog's own question. The command line never
    // comes here: it takes names from its arguments and asks its own question before replacing.
    fileDialog.setDefaultSuffix(suffixOf(dialog.defaultExt));
    const QStringList filters = nameFilters(dialog.filter);
    if (!filters.isEmpty())
        fileDialog.setNameFilters(filters);
    if (!dialog.directory.isEmpty())
        fileDialog.setDirectory(dialog.directory);
    if (!dialog.fileName.isEmpty())
        fileDialog.selectFile(dialog.fileName);
    // The kind chosen decides the extension a name without one gets (and so the file's format);
    // an offered name of one of the kinds starts with that kind chosen.
    const QString offered = QFileInfo(dialog.fileName).suffix();
    for (const QString& filter : filters) {
        if (!offered.isEmpty() && suffixOfNameFilter(filter).compare(offered, Qt::CaseInsensitive) == 0) {
            fileDialog.selectNameFilter(filter);
            fileDialog.setDefaultSuffix(suffixOfNameFilter(filter));
        }
    }
    // Keeps the default suffix in step while the dialog is open. A kind without an extension of
    // its own leaves the last suffix in force.
    QObject::connect(&fileDialog, &QFileDialog::filterSelected, &fileDialog, [&fileDialog](const QString& filter) {
        const QString suffix = suffixOfNameFilter(filter);
        if (!suffix.isEmpty())
            fileDialog.setDefaultSuffix(suffix);
    });

    if (fileDialog.exec() != QDialog::Accepted || fileDialog.selectedFiles().isEmpty())
        return std::nullopt;
    // The index counts the pairs of the filter string from 0. A filter that is not found gives -1,
    // which is raised to 0, the first kind.
    if (kind)
        *kind = std::max(0, int(filters.indexOf(fileDialog.selectedNameFilter())));
    // Read again after the dialog, because the kind finally selected decides the extension, not
    // the one offered at the start; dialog.defaultExt steps in for a kind without one.
    const QString chosenSuffix = suffixOfNameFilter(fileDialog.selectedNameFilter());
    return withDefaultExtension(fileDialog.selectedFiles().constFirst(),
                                chosenSuffix.isEmpty() ? dialog.defaultExt : chosenSuffix);
}

std::optional<quint32> QtPrompts::chooseColor(quint32 initial)
{
    // Only red, green and blue travel in the number, as 0xRRGGBB. The mask takes off the alpha
    // byte that rgb() sets: 0xFF336699 becomes 0x336699. A cancelled dialog returns an invalid
    // colour.
    const QColor chosen = QColorDialog::getColor(QColor::fromRgb(initial & 0xFFFFFFu), parent_);
    if (!chosen.isValid())
        return std::nullopt;
    return static_cast<quint32>(chosen.rgb() & 0xFFFFFFu);
}

QStringList QtPrompts::nameFilters(const QString& filter)
{
    const QStringList parts = filter.split(QLatin1Char('|'));
    QStringList result;
    // Descriptions and patterns alternate, so the loop goes by pairs, and a last description
    // without a pattern is dropped. Qt separates patterns by spaces: "Pictures|*.bmp;*.png"
    // becomes "Pictures (*.bmp *.png)".
    for (int i = 0; i + 1 < parts.size(); i += 2) {
        QString patterns = parts.at(i + 1).trimmed();
        patterns.replace(QLatin1Char(';'), QLatin1Char(' '));
        result.append(QStringLiteral("%1 (%2)").arg(parts.at(i).trimmed(), patterns));
    }
    return result;
}

QString QtPrompts::suffixOf(const QString& defaultExt)
{
    QString suffix = defaultExt.trimmed();
    // The star goes before the dot, since the dot is at the front only once the star is gone:
    // "*.BMP", ".BMP", "BMP".
    if (suffix.startsWith(QLatin1Char('*')))
        suffix.remove(0, 1);
    if (suffix.startsWith(QLatin1Char('.')))
        suffix.remove(0, 1);
    return suffix;
}

QString QtPrompts::withDefaultExtension(const QString& fileName, const QString& defaultExt)
{
    const QString suffix = suffixOf(defaultExt);
    // Whatever follows the last dot counts as an extension: "scan.v2" stays as it is, while "scan"
    // with "png" becomes "scan.png".
    if (fileName.isEmpty() || suffix.isEmpty() || !QFileInfo(fileName).suffix().isEmpty())
        return fileName;
    // "scan." already has its dot; adding another would give "scan..png".
    if (fileName.endsWith(QLatin1Char('.')))
        return fileName + suffix;
    return fileName + QLatin1Char('.') + suffix;
}
