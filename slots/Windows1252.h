#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>

// The 8-bit text of a slot name. The device's names are Windows-1252; the table is written out
// here so the result does not depend on which codecs the Qt build carries.

// Every byte maps to one character; the five bytes the code page leaves undefined map to the
// control characters of the same number, as Windows does.
QString fromWindows1252(QByteArrayView bytes);
// One byte per character (a surrogate pair is one character); a character the code page lacks
// becomes '?'.
QByteArray toWindows1252(QStringView text);
// Whether the code page has the character (a code point), so that it survives the trip.
bool inWindows1252(char32_t c);
