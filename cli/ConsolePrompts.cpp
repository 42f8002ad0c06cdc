/*
 * Answers an operation's prompts without windows. The latest OK box is held back rather than
 * printed, since it may turn out to be the result; the next message or the destructor prints it
 * unless takeResult() took it first. Questions are settled at once, and file and colour dialogs
 * use up queues the command fills beforehand.
 */
#include "cli/ConsolePrompts.h"

#include <cstdio>
#include <iostream>
#include <string>
#include <unistd.h>

Prompts::Answer ConsolePrompts::message(const QString& text, Icon icon, Buttons buttons)
{
    flush();
    const QByteArray line = text.toLocal8Bit();
    if (buttons == Buttons::Ok) {
        held_ = text;
        heldIsError_ = icon == Icon::Error;
        return Answer::Ok;
    }
    endOpenLine();
    switch (policy_) {
    case Policy::AlwaysYes:
        std::fprintf(stderr, "%s [y/N] yes (--yes)\n", line.constData());
        return Answer::Yes;
    case Policy::AlwaysNo:
        std::fprintf(stderr, "%s [y/N] no (--no)\n", line.constData());
        return Answer::No;
    case Policy::Ask:
        break;
    }
    if (!isatty(STDIN_FILENO)) {
        std::fprintf(stderr, "%s [y/N] no (not a terminal; use --yes to agree)\n", line.constData());
        return Answer::No;
    }
    std::fprintf(stderr, "%s [y/N] ", line.constData());
    std::fflush(stderr);
    std::string reply;
    // End of input counts as No, as does a reply other than the four spellings below, an empty
    // line included.
    if (!std::getline(std::cin, reply))
        return Answer::No;
    return (reply == "y" || reply == "Y" || reply == "yes" || reply == "Yes") ? Answer::Yes : Answer::No;
}

void ConsolePrompts::flush()
{
    if (held_.isEmpty())
        return;
    endOpenLine();
    std::fprintf(stderr, "%s%s\n", heldIsError_ ? "Error: " : "", held_.toLocal8Bit().constData());
    held_.clear();
}

void ConsolePrompts::endOpenLine()
{
    if (endOpenLine_)
        endOpenLine_();
}

QString ConsolePrompts::takeResult()
{
    QString result;
    // The swap leaves held_ empty, so a later flush() does not print the same text again.
    result.swap(held_);
    return result;
}

std::optional<QString> ConsolePrompts::openFile(const FileDialog&)
{
    if (files.empty())
        return std::nullopt;
    // Each queued name answers one dialog; once the queue is empty, a dialog gets no file.
    QString file = files.front();
    files.pop_front();
    return file;
}

std::optional<QString> ConsolePrompts::saveFile(const FileDialog& dialog)
{
    return openFile(dialog);
}

std::optional<quint32> ConsolePrompts::chooseColor(quint32)
{
    if (colors.empty())
        return std::nullopt;
    const quint32 color = colors.front();
    colors.pop_front();
    return color;
}
