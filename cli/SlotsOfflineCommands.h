#pragma once

#include <QLocale>
#include <QString>
#include <QTextStream>

#include <optional>

// The slot commands that work on a slot file alone, without the device.

// slots show FILE [--csv | --json]: the table's texts, one line per slot, or one JSON document.
struct SlotsShowOptions {
    QString file;
    bool csv = false;
    QLocale locale;   // the user's number format
    bool json = false;
};
int runSlotsShow(const SlotsShowOptions& options, QTextStream& out, QTextStream& err);

// slots edit FILE --slot N [--name TEXT] [--tag T] [--truncate]: the table's commit rules for
// the name and the tag, applied to the file in place. A name that cannot be stored as given
// (characters outside Windows-1252, more than 17 characters) is refused unless `truncate`.
struct SlotsEditOptions {
    QString file;
    int slot = 0;
    std::optional<QString> name;
    std::optional<QString> tag;
    QLocale locale;
    bool truncate = false;
};
int runSlotsEdit(const SlotsEditOptions& options, QTextStream& out, QTextStream& err);
