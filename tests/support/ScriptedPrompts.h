#pragma once

#include "link/Prompts.h"

#include <QList>
#include <QString>
#include <deque>
#include <functional>

// Prompts for tests: records everything shown and answers from a script. Questions without a
// scripted answer are answered No (Cancel where that is a button); dialogs without one are
// cancelled.
class ScriptedPrompts : public Prompts {
public:
    struct Shown {
        QString text;
        Icon icon;
        Buttons buttons;
    };

    Answer message(const QString& text, Icon icon, Buttons buttons) override;
    std::optional<QString> openFile(const FileDialog& dialog) override;
    std::optional<QString> saveFile(const FileDialog& dialog) override;
    std::optional<ChosenFile> saveFileOfKind(const FileDialog& dialog) override;
    std::optional<quint32> chooseColor(quint32 initial) override;

    // Script
    std::deque<Answer> answers;                  // for questions, in order
    std::deque<std::optional<QString>> files;    // for open and save dialogs, in order
    // The kinds chosen in save dialogs of kinds, in order; without one, the name's extension decides.
    std::deque<int> kinds;
    std::deque<std::optional<quint32>> colors;   // for colour dialogs, in order
    // Runs while a box is "open" (e.g. to check that events are still handled meanwhile).
    std::function<void(const Shown&)> onMessage;

    // Record
    QList<Shown> shown;
    QList<FileDialog> openDialogs;
    QList<FileDialog> saveDialogs;
    QList<quint32> colorDialogs;

    QStringList texts() const;
    int count(const QString& text) const;
    void clear();

private:
    std::optional<QString> nextFile();
};
