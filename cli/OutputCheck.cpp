/*
 * Judges an output path before a command starts its work: a test either ends the command with an
 * exit code or lets the path go on to the next, and the user is asked last.
 */
#include "cli/OutputCheck.h"

#include "files/PlacedFile.h"
#include "recorder/FileDownload.h"

#include <QFileInfo>

#include <cstdio>

QString replaceQuestion(const QString& fileName)
{
    return FileDownload::overwriteQuestionFor(fileName);
}

std::optional<int> checkOutputFile(CliContext& context, const QString& output, const QStringList& inputs)
{
    // Comes first because the tests below treat the output as a path in the file system.
    if (PlacedFile::isStandardOutput(output)) {
        PlacedFile::divertStandardOutput();
        return std::nullopt;
    }
    // Tested ahead of the question, so that --yes cannot agree to overwriting an input.
    for (const QString& input : inputs) {
        if (isSameFile(output, input)) {
            std::fprintf(stderr, "\"%s\" is the input \"%s\": the output must be another file\n",
                         qPrintable(output), qPrintable(input));
            return ExitUsage;
        }
    }
    const QFileInfo info(output);
    if (info.isDir()) {
        std::fprintf(stderr, "\"%s\" is a folder: give a file name\n", qPrintable(output));
        return ExitUsage;
    }
    // The refusal itself says whether the command line or the system is at fault, and so picks the
    // exit code.
    if (const std::optional<PlacedFile::Refusal> refusal = PlacedFile::refusalFor(output)) {
        std::fprintf(stderr, "%s\n", qPrintable(refusal->text));
        return refusal->usage ? ExitUsage : ExitFailed;
    }
    // A FIFO or a device is written into, not replaced: nothing to ask.
    if (info.exists() && info.isFile() && !context.prompts.ask(replaceQuestion(output), Prompts::Icon::Error))
        return ExitFailed;
    return std::nullopt;
}
