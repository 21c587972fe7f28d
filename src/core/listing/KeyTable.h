#pragma once

#include <Qt>

namespace zelk {

// The commands keys call in the file list.
enum ListKeyCommand {
    lkNone,
    lkFolderUp, // Ctrl+U
    lkOpen,     // Enter, any modifiers
    lkDelete,   // Shift+Delete: delete permanently
    lkCopy,     // Ctrl+C: collect the selection for copying
    lkCut,      // Ctrl+X: collect the selection for moving
    lkPaste,    // Ctrl+V
    lkTrash,    // Delete with any other modifiers
    lkRename,   // F2, any modifiers
    lkLaunch,   // F1, any modifiers
    lkUndo,     // Ctrl+Z: take back the last file command
    lkRedo,     // Ctrl+Shift+Z or Ctrl+Y: do it again
};

// First matching line of the key table; the modifiers must be exactly those
// given (Ctrl+Shift+C is not Ctrl+C) unless the line takes any.
ListKeyCommand listKeyCommand(int key, Qt::KeyboardModifiers modifiers);

} // namespace zelk
