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
    // A save dialog whose kinds of file (the filter's pairs) decide what is written: the name
    // chosen and the place of the kind chosen among the pairs, from 0. The dialog itself asks
    // nothing about an existing file: the caller asks, once the name is complete. By default the
    // kind is the first whose pattern the name's extension fits (the first kind for none).
    struct ChosenFile {
        QString fileName;
        int kind = 0;
    };
    virtual std::optional<ChosenFile> saveFileOfKind(const FileDialog& dialog);
    // The first pair of `filter` whose pattern fits the name's extension; -1 for none.
    static int kindOfName(const QString& filter, const QString& fileName);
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
