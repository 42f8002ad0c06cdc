#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <QStringList>

#include <optional>

// --json: a command's result as one JSON document on stdout, printed when the command ends, with
// nothing else on stdout. Messages stay on stderr. The field names are part of the program's
// interface (README, "Output for programs"): fields may be added, never renamed.

// Prints the document, indented and followed by a line break, and flushes stdout.
void printJson(const QJsonObject& document);

// A number where one is known, null where none is.
QJsonValue jsonNumber(const std::optional<qint64>& value);

// What one recording, text, picture or raw file a conversion or download wrote:
//   path     the file to open (the WAV, the SigMF metadata, ...)
//   files    every file written (SigMF: the metadata and the dataset)
//   format   "wav", "wav16", "sigmf", "txt", "bmp" or "hex"
//   frames   two-channel frames written (recordings only, else null)
//   rate     samples per second per channel (recordings only, else null)
//   centre   centre frequency in Hz, from the list row or the input's name (null when unknown)
//   bits     bits per sample written (recordings only, else null)
//   wav16Shift  the right shift of a 16-bit WAV (wav16 only, else null)
struct WrittenFile {
    QString path;
    QStringList files;
    QString format;
    std::optional<qint64> frames;
    std::optional<qint64> rate;
    std::optional<qint64> centre;
    std::optional<qint64> bits;
    std::optional<qint64> wav16Shift;

    QJsonObject toJson() const;
};
