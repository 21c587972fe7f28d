/*
 * Looks up key and modifier combinations with listKeyCommand and compares each answer with a fixed
 * table of expected commands. A failed case prints its key in hex together with the modifiers.
 */
#include "core/listing/KeyTable.h"

#include <gtest/gtest.h>

using namespace zelk;

namespace {

TEST(KeyTable, FirstMatchingLineWithExactModifiers)
{
    const auto none = Qt::NoModifier, ctrl = Qt::ControlModifier, shift = Qt::ShiftModifier;
    const Qt::KeyboardModifiers ctrlShift = ctrl | shift;
    struct Case
    {
        int key;
        Qt::KeyboardModifiers mods;
        ListKeyCommand command;
    };
    // U, C and X are commands with Ctrl alone, and Ctrl+Shift turns U and C into lkNone. Return,
    // Delete and F2 put up with extra modifiers. Delete means lkDelete with exactly Shift;
    // Ctrl+Shift+Delete is still lkTrash.
    const Case cases[] = {
        {Qt::Key_U, ctrl, lkFolderUp},
        {Qt::Key_U, ctrlShift, lkNone},
        {Qt::Key_U, none, lkNone},
        {Qt::Key_Return, none, lkOpen},
        {Qt::Key_Enter, Qt::KeypadModifier, lkOpen},
        {Qt::Key_Return, ctrlShift, lkOpen},
        {Qt::Key_Delete, shift, lkDelete},
        {Qt::Key_Delete, none, lkTrash},
        {Qt::Key_Delete, ctrlShift, lkTrash},
        {Qt::Key_Delete, ctrl, lkTrash},
        {Qt::Key_C, ctrl, lkCopy},
        {Qt::Key_C, ctrlShift, lkNone},
        {Qt::Key_X, ctrl, lkCut},
        {Qt::Key_V, ctrl, lkPaste},
        {Qt::Key_V, Qt::AltModifier, lkNone},
        {Qt::Key_F2, none, lkRename},
        {Qt::Key_F2, ctrlShift, lkRename},
        {Qt::Key_F1, shift, lkLaunch},
        {Qt::Key_A, ctrl, lkNone},
        {Qt::Key_Down, none, lkNone},
    };
    for (const Case &c : cases)
        EXPECT_EQ(listKeyCommand(c.key, c.mods), c.command) << std::hex << c.key << " " << int(c.mods);
}

} // namespace
