#pragma once

#include "slots/SlotImage.h"

#include <QString>
#include <QUndoCommand>

#include <functional>

// One change to the slot image on the slot page's undo stack (a name or tag commit, a move, a
// cut, a paste, an import): the image before and after it. The two share their bytes with the
// image and with the neighbouring commands, so each change costs about one copy of the image.
// The page clears the stack whenever the image is replaced another way (a file load, a record
// from the device), so a state put back is never older than the image it replaces.
class SlotImageChange : public QUndoCommand {
public:
    // `show` makes the page's image and table show a state.
    using Show = std::function<void(const SlotImage&)>;

    // `madeAlready`: the change is in the image and on the screen when the command is pushed (a
    // committed cell shows what the user typed), so the push must not show it again.
    SlotImageChange(const QString& text, SlotImage before, SlotImage after, Show show, bool madeAlready);

    void undo() override;
    void redo() override;

    const SlotImage& before() const { return before_; }
    const SlotImage& after() const { return after_; }

private:
    SlotImage before_;
    SlotImage after_;
    Show show_;
    bool skipNextRedo_;
};

// The texts the Edit menu shows after "Undo" and "Redo".
QString nameCommitText(int slot);
QString tagCommitText(int slot);
QString moveText(int from, int to);
QString cutText(int slot);
QString pasteText(int slot, int count);
QString importText(const QString& fileName);

// Whether two states differ in any byte or in which slots hold a record.
bool slotImagesDiffer(const SlotImage& a, const SlotImage& b);
