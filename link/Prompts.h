#pragma once

#include <QString>
#include <QtGlobal>
#include <optional>

// The only way anything becomes modal: message boxes, questions, and the open, save and colour
// dialogs. The window shows Qt dialogs, the command line writes to stderr and takes its answers
// from options, and the tests script the answers and record what was shown.
class Prompts {
public:
    enum class Icon { Information, Error, Warning, Question };
    // SaveDiscardCancel: the standard question before unsaved work would be lost.
    enum class Buttons { Ok, YesNo, SaveDiscardCancel };
    enum class Answer { Ok, Yes, No, Save, Discard, Cancel };

    // A file dialog's settings. `filter` is written the device tools' way: pairs of
    // "description|pattern" joined by '|', e.g. "Bilddatei *.BMP|*.BMP".
    struct FileDialog {
        QString defaultExt;
        QString filter;
        QString fileName;
        QString directory;
    };

    virtual ~Prompts() = default;

    virtual Answer message(const QString& text, Icon icon, Buttons buttons) = 0;
    virtual std::optional<QString> openFile(const FileDialog& dialog) = 0;
    virtual std::optional<QString> saveFile(const FileDialog& dialog) = 0;
    // Colours are 0xRRGGBB.
    virtual std::optional<quint32> chooseColor(quint32 initial) = 0;

    // Result or information: information icon, one OK button.
    void inform(const QString& text) { message(text, Icon::Information, Buttons::Ok); }
    // Local file problems: error icon, one OK button.
    void error(const QString& text) { message(text, Icon::Error, Buttons::Ok); }
    // A question before a risky step: only Yes goes on.
    bool ask(const QString& text, Icon icon = Icon::Question)
    {
        return message(text, icon, Buttons::YesNo) == Answer::Yes;
    }
};
