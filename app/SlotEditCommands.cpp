/*
 * Keeps the slot image from before and after one edit and hands one of them to a callback on undo
 * and redo, with helpers for the menu texts and for telling two images apart.
 */
#include "app/SlotEditCommands.h"

SlotImageChange::SlotImageChange(const QString& text, SlotImage before, SlotImage after, Show show, bool madeAlready)
    : QUndoCommand(text)
    , before_(std::move(before))
    , after_(std::move(after))
    , show_(std::move(show))
    , skipNextRedo_(madeAlready)
{
}

void SlotImageChange::undo()
{
    show_(before_);
}

void SlotImageChange::redo()
{
    // QUndoStack::push() calls redo() at once. The flag swallows just that first call, so a redo
    // after an undo shows the state.
    if (skipNextRedo_) {
        skipNextRedo_ = false;
        return;
    }
    show_(after_);
}

QString nameCommitText(int slot)
{
    return QStringLiteral("name of slot %1").arg(slot);
}

QString tagCommitText(int slot)
{
    return QStringLiteral("tag of slot %1").arg(slot);
}

QString moveText(int from, int to)
{
    return QStringLiteral("move of slot %1 to %2").arg(from).arg(to);
}

QString cutText(int slot)
{
    return QStringLiteral("cut of slot %1").arg(slot);
}

QString pasteText(int slot, int count)
{
    // Three records pasted at slot 5 read "5-7", since 5 + 3 - 1 = 7.
    return count == 1 ? QStringLiteral("paste into slot %1").arg(slot)
                      : QStringLiteral("paste into slots %1-%2").arg(slot).arg(slot + count - 1);
}

QString importText(const QString& fileName)
{
    return QStringLiteral("import of %1").arg(fileName);
}

bool slotImagesDiffer(const SlotImage& a, const SlotImage& b)
{
    return a.bytes() != b.bytes() || a.missingSlots() != b.missingSlots();
}
