#pragma once

#include "framework/Export.h"

#include <Qt>

class QKeyEvent;

namespace fw {

// Controls hand their hosts key and mouse arguments in the Windows conventions the
// hosts' handlers test for: virtual-key codes, Shift 1/2/4, Button 1/2/4.

constexpr short kVkReturn = 13;
constexpr short kLeftButton = 1;
constexpr short kVkSpace = 32;

// The virtual-key code of a key event (letters 65–90, digits 48–57, keypad digits 96–105,
// F1 112, …); 0 for a key with no such code.
FW_EXPORT short virtualKey(const QKeyEvent* event);
// The virtual-key code of a Qt key with these modifiers (only the keypad one matters).
FW_EXPORT short virtualKey(int key, Qt::KeyboardModifiers modifiers);

// The button that changed (press, release): 1 left, 2 right, 4 middle, 0 any other.
FW_EXPORT short winButton(Qt::MouseButton button);
// The buttons held (a move): the same bits, or-ed.
FW_EXPORT short winButtons(Qt::MouseButtons buttons);
// Shift 1, Ctrl 2, Alt 4, or-ed.
FW_EXPORT short winShift(Qt::KeyboardModifiers modifiers);

} // namespace fw
