/*
 * Tests a name by converting it one character at a time, then compares its length. A name that
 * fails both ways is reported for the character.
 */
#include "slots/SlotNameRules.h"

#include "slots/SlotRecord.h"
#include "slots/Windows1252.h"

#include <QList>

std::optional<QString> slotNameProblem(const QString& name)
{
    // Whole code points, so a character that takes two QChars is tested and counted as one.
    const QList<uint> characters = name.toUcs4();
    for (const uint c : characters) {
        const QString character = QString::fromUcs4(reinterpret_cast<const char32_t*>(&c), 1);
        // Windows-1252 marks what it lacks with '?'; a '?' typed is one of its own.
        if (c != '?' && toWindows1252(character) == "?")
            return QStringLiteral("\"%1\" cannot be stored in a slot name (Windows-1252 only)").arg(character);
    }
    if (characters.size() > SlotRecord::SlotNameLength)
        return QStringLiteral("the name has %1 characters; a slot holds %2")
            .arg(characters.size())
            .arg(SlotRecord::SlotNameLength);
    return std::nullopt;
}
