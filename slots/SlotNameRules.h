#pragma once

#include <QString>

#include <optional>

// Whether a name can go into a slot as it is: every character one of Windows-1252 (the device's
// code page) and no more than the 17 bytes of the name field. Nothing when it can; otherwise the
// reason, naming the first character the code page lacks or the length.
std::optional<QString> slotNameProblem(const QString& name);
