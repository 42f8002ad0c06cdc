#include "app/QtPrompts.h"

#include <QColorDialog>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMessageBox>

Prompts::Answer QtPrompts::message(const QString& text, Icon icon, Buttons buttons)
{
    QMessageBox::Icon boxIcon = QMessageBox::Information;
    switch (icon) {
    case Icon::Information: boxIcon = QMessageBox::Information; break;
    case Icon::Error:       boxIcon = QMessageBox::Critical; break;
    case Icon::Warning:     boxIcon = QMessageBox::Warning; break;
    case Icon::Question:    boxIcon = QMessageBox::Question; break;
    }
    const auto standardButtons =
        buttons == Buttons::YesNo ? QMessageBox::Yes | QMessageBox::No : QMessageBox::Ok;
    QMessageBox box(boxIcon, QGuiApplication::applicationDisplayName(), text, standardButtons,
                    parent_);
    const int result = box.exec();
    if (buttons == Buttons::Ok)
        return Answer::Ok;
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

std::optional<QString> QtPrompts::runFileDialog(const FileDialog& dialog, bool save)
{
    QFileDialog fileDialog(parent_);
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

    if (fileDialog.exec() != QDialog::Accepted || fileDialog.selectedFiles().isEmpty())
        return std::nullopt;
    return withDefaultExtension(fileDialog.selectedFiles().constFirst(), dialog.defaultExt);
}

std::optional<quint32> QtPrompts::chooseColor(quint32 initial)
{
    const QColor chosen = QColorDialog::getColor(QColor::fromRgb(initial & 0xFFFFFFu), parent_);
    if (!chosen.isValid())
        return std::nullopt;
    return static_cast<quint32>(chosen.rgb() & 0xFFFFFFu);
}

QStringList QtPrompts::nameFilters(const QString& filter)
{
    const QStringList parts = filter.split(QLatin1Char('|'));
    QStringList result;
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
    if (suffix.startsWith(QLatin1Char('*')))
        suffix.remove(0, 1);
    if (suffix.startsWith(QLatin1Char('.')))
        suffix.remove(0, 1);
    return suffix;
}

QString QtPrompts::withDefaultExtension(const QString& fileName, const QString& defaultExt)
{
    const QString suffix = suffixOf(defaultExt);
    if (fileName.isEmpty() || suffix.isEmpty() || !QFileInfo(fileName).suffix().isEmpty())
        return fileName;
    if (fileName.endsWith(QLatin1Char('.')))
        return fileName + suffix;
    return fileName + QLatin1Char('.') + suffix;
}
