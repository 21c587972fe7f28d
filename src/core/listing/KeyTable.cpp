/*
 * Maps a key and its modifiers to a list command through a chain of tests in which the first match
 * wins, so exact combinations must stand before tests that take any modifiers.
 */
#include "core/listing/KeyTable.h"

namespace zelk {

ListKeyCommand listKeyCommand(int key, Qt::KeyboardModifiers modifiers)
{
    // The keypad flag says where a key sits, not what the user held.
    const Qt::KeyboardModifiers mods =
        modifiers & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
    const bool ctrlOnly = mods == Qt::ControlModifier;

    if (key == Qt::Key_U && ctrlOnly)
        return lkFolderUp;
    if (key == Qt::Key_Return || key == Qt::Key_Enter)
        return lkOpen;
    // Must come before the plain Delete test below, which ignores modifiers and would turn this
    // into lkTrash.
    if (key == Qt::Key_Delete && mods == Qt::ShiftModifier)
        return lkDelete;
    if (key == Qt::Key_C && ctrlOnly)
        return lkCopy;
    if (key == Qt::Key_X && ctrlOnly)
        return lkCut;
    if (key == Qt::Key_V && ctrlOnly)
        return lkPaste;
    if (key == Qt::Key_Delete)
        return lkTrash;
    // Ctrl+Shift+Z fails this exact comparison and so reaches the redo test.
    if (key == Qt::Key_Z && ctrlOnly)
        return lkUndo;
    if ((key == Qt::Key_Z && mods == (Qt::ControlModifier | Qt::ShiftModifier)) || (key == Qt::Key_Y && ctrlOnly))
        return lkRedo;
    if (key == Qt::Key_F2)
        return lkRename;
    if (key == Qt::Key_F1)
        return lkLaunch;
    return lkNone;
}

} // namespace zelk
