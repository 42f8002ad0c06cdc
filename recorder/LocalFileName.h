#pragma once

#include "recorder/FileListRow.h"

#include <QString>

// The name a downloaded file gets in the chosen folder:
//   File<r + 1>_<rate part><frequency text>Hz<extension>
// with r the grid row counted from 0, the rate part "40960Spls_" .. "327680Spls_" for the
// recording kind codes and nothing for any other, and the frequency text with every comma and
// every character a file name cannot hold removed. The device's text can add characters to the
// name but never a folder: the result is always one plain name directly inside the folder.

// The frequency text as it goes into a name: leading blanks, commas, \ / : * ? " < > | and
// control characters removed.
QString fileNameFrequency(const FileListRow& row);

// ".TXT" for kind code "T " and ".WAV" for any other when converting; ".HEX" otherwise.
QString localFileExtension(const FileListRow& row, bool convert);

// The name without folder, with the given extension (".BMP" where a picture becomes a file).
QString localFileBaseName(int rowIndex, const FileListRow& row, const QString& extension);

// The full path inside `folder`, extension by localFileExtension().
QString buildLocalFileName(const QString& folder, int rowIndex, const FileListRow& row,
                           bool convert);
