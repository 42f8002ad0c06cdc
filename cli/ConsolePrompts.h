#pragma once

#include "link/Prompts.h"

#include <QStringList>

#include <deque>
#include <functional>

// Prompts for the terminal: questions are answered by --yes or --no, else asked on the terminal,
// and answered No when standard input is not a terminal. Message boxes go to stderr, except the
// last one of an operation, its result, which the command takes and prints on stdout. File and
// colour choices come from the command's arguments.
class ConsolePrompts : public Prompts {
public:
    enum class Policy { Ask, AlwaysYes, AlwaysNo };

    explicit ConsolePrompts(Policy policy = Policy::Ask) : policy_(policy) {}
    ~ConsolePrompts() override { flush(); }
    void setPolicy(Policy policy) { policy_ = policy; }

    Answer message(const QString& text, Icon icon, Buttons buttons) override;
    std::optional<QString> openFile(const FileDialog& dialog) override;
    std::optional<QString> saveFile(const FileDialog& dialog) override;
    std::optional<quint32> chooseColor(quint32 initial) override;

    // What the next file dialogs and colour dialogs answer.
    std::deque<QString> files;
    std::deque<quint32> colors;
    // The last message box, not printed yet; empty when there was none.
    QString takeResult();
    // Ends a line left open on the terminal (the progress line) before a text of ours is
    // printed, so that a question starts on a line of its own. Empty: nothing to end.
    void setOpenLine(std::function<void()> endLine) { endOpenLine_ = std::move(endLine); }

private:
    void flush();   // prints a box held back, now that another follows
    void endOpenLine();

    Policy policy_;
    QString held_;
    bool heldIsError_ = false;
    std::function<void()> endOpenLine_;
};
