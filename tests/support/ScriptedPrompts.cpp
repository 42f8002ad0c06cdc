/*
 * Each prompt is recorded first and then answered from the front of a queue the test filled
 * beforehand, one entry per dialog. Open and save dialogs draw on the same file queue, so a test
 * lists its file names in the order the dialogs will appear.
 */
#include "support/ScriptedPrompts.h"

#include <algorithm>

Prompts::Answer ScriptedPrompts::message(const QString& text, Icon icon, Buttons buttons)
{
    const Shown entry{text, icon, buttons};
    shown.append(entry);
    // Runs before the answer is looked up, so the callback can still queue the answer for this
    // very box.
    if (onMessage)
        onMessage(entry);
    // A plain notice takes nothing from the script, so it cannot shift the answers meant for later
    // questions.
    if (buttons == Buttons::Ok)
        return Answer::Ok;
    if (answers.empty())
        return buttons == Buttons::SaveDiscardCancel ? Answer::Cancel : Answer::No;
    const Answer answer = answers.front();
    answers.pop_front();
    return answer;
}

std::optional<QString> ScriptedPrompts::openFile(const FileDialog& dialog)
{
    openDialogs.append(dialog);
    return nextFile();
}

std::optional<QString> ScriptedPrompts::saveFile(const FileDialog& dialog)
{
    saveDialogs.append(dialog);
    return nextFile();
}

std::optional<Prompts::ChosenFile> ScriptedPrompts::saveFileOfKind(const FileDialog& dialog)
{
    saveDialogs.append(dialog);
    const std::optional<QString> file = nextFile();
    std::optional<int> kind;
    // The kind is used up even if the dialog is then cancelled, which keeps kinds in step with
    // files.
    if (!kinds.empty()) {
        kind = kinds.front();
        kinds.pop_front();
    }
    if (!file)
        return std::nullopt;
    return ChosenFile{*file, kind.value_or(std::max(0, kindOfName(dialog.filter, *file)))};
}

std::optional<QString> ScriptedPrompts::nextFile()
{
    std::optional<QString> file;
    if (!files.empty()) {
        // A queued nullopt and an empty queue look the same to the caller: the dialog was
        // cancelled.
        file.swap(files.front());
        files.pop_front();
    }
    return file;
}

std::optional<quint32> ScriptedPrompts::chooseColor(quint32 initial)
{
    colorDialogs.append(initial);
    if (colors.empty())
        return std::nullopt;
    auto color = colors.front();
    colors.pop_front();
    return color;
}

QStringList ScriptedPrompts::texts() const
{
    QStringList result;
    for (const Shown& entry : shown)
        result.append(entry.text);
    return result;
}

int ScriptedPrompts::count(const QString& text) const
{
    return static_cast<int>(texts().count(text));
}

void ScriptedPrompts::clear()
{
    // Only the record goes; answers still queued stay for the next step of the test.
    shown.clear();
    openDialogs.clear();
    saveDialogs.clear();
    colorDialogs.clear();
}
