#pragma once

#include "link/Prompts.h"

#include <QPointer>
#include <QWidget>

// Prompts for the desktop program: Qt message boxes, file dialogs and the colour dialog, each
// modal over the parent widget (usually the main window).
class QtPrompts : public Prompts {
public:
    explicit QtPrompts(QWidget* parent = nullptr) : parent_(parent) {}

    void setParentWidget(QWidget* parent) { parent_ = parent; }
    QWidget* parentWidget() const { return parent_; }

    Answer message(const QString& text, Icon icon, Buttons buttons) override;
    std::optional<QString> openFile(const FileDialog& dialog) override;
    std::optional<QString> saveFile(const FileDialog& dialog) override;
    std::optional<ChosenFile> saveFileOfKind(const FileDialog& dialog) override;
    std::optional<quint32> chooseColor(quint32 initial) override;

    // "Bitmap *.BMP|*.BMP|Memory file *.Mem|*.Mem" -> {"Bitmap *.BMP (*.BMP)", "Memory file *.Mem (*.Mem)"}
    static QStringList nameFilters(const QString& filter);
    // Whether a question is put in German, so that its buttons say "Ja" and "Nein".
    static bool speaksGerman(const QString& text);
    // "*.BMP", ".BMP" or "BMP" -> "BMP"
    static QString suffixOf(const QString& defaultExt);
    // "PNG *.png (*.png)" -> "png"; empty for a filter without a single extension.
    static QString suffixOfNameFilter(const QString& nameFilter);
    // Appends the default extension when the chosen name has none.
    static QString withDefaultExtension(const QString& fileName, const QString& defaultExt);

private:
    // `kind`, where given, receives the place of the filter chosen; `askBeforeReplacing` is the
    // dialog's own question before an existing file is chosen for a save.
    std::optional<QString> runFileDialog(const FileDialog& dialog, bool save, int* kind = nullptr,
                                         bool askBeforeReplacing = true);

    QPointer<QWidget> parent_;
};
