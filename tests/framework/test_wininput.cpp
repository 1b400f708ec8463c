// The Windows codes controls hand their hosts for keys, buttons and modifiers.

#include "framework/WinInput.h"

#include <QKeyEvent>

#include <gtest/gtest.h>

namespace {

// One row of the key table: the Qt key and modifiers that go in, and the Windows code expected
// out.
struct KeyCase {
    int key;
    Qt::KeyboardModifiers modifiers;
    short code;
};

} // namespace

TEST(WinInput, VirtualKeys)
{
    // Letters and digits have their ASCII codes, and Shift does not change them. Keypad digits
    // count from 96, so 7 gives 103, and function keys from 112, so F12 gives 112 + 11 = 123. Qt
    // reports Shift+Tab as Key_Backtab, which must still reach the host as Tab. Plus and Equal
    // share 187 because Windows gives codes to keys and not to characters.
    const KeyCase cases[] = {
        {Qt::Key_A, {}, 65},
        {Qt::Key_Z, Qt::ShiftModifier, 90},
        {Qt::Key_0, {}, 48},
        {Qt::Key_9, {}, 57},
        {Qt::Key_0, Qt::KeypadModifier, 96},
        {Qt::Key_7, Qt::KeypadModifier, 103},
        {Qt::Key_F1, {}, 112},
        {Qt::Key_F12, {}, 123},
        {Qt::Key_F24, {}, 135},
        {Qt::Key_Return, {}, 13},
        {Qt::Key_Enter, Qt::KeypadModifier, 13},
        {Qt::Key_Space, {}, 32},
        {Qt::Key_Backspace, {}, 8},
        {Qt::Key_Tab, {}, 9},
        {Qt::Key_Backtab, Qt::ShiftModifier, 9},
        {Qt::Key_Escape, {}, 27},
        {Qt::Key_Shift, Qt::ShiftModifier, 16},
        {Qt::Key_Control, {}, 17},
        {Qt::Key_Alt, {}, 18},
        {Qt::Key_PageUp, {}, 33},
        {Qt::Key_Home, {}, 36},
        {Qt::Key_Left, {}, 37},
        {Qt::Key_Down, {}, 40},
        {Qt::Key_Insert, {}, 45},
        {Qt::Key_Delete, {}, 46},
        {Qt::Key_Meta, {}, 91},
        {Qt::Key_Menu, {}, 93},
        // The keypad's operators have codes of their own; the main keyboard's are OEM keys.
        {Qt::Key_Asterisk, Qt::KeypadModifier, 106},
        {Qt::Key_Plus, Qt::KeypadModifier, 107},
        {Qt::Key_Minus, Qt::KeypadModifier, 109},
        {Qt::Key_Period, Qt::KeypadModifier, 110},
        {Qt::Key_Slash, Qt::KeypadModifier, 111},
        {Qt::Key_Plus, {}, 187},
        {Qt::Key_Minus, {}, 189},
        {Qt::Key_Period, {}, 190},
        {Qt::Key_Slash, {}, 191},
        {Qt::Key_Semicolon, {}, 186},
        {Qt::Key_Equal, {}, 187},
        {Qt::Key_Comma, {}, 188},
        {Qt::Key_QuoteLeft, {}, 192},
        {Qt::Key_BracketLeft, {}, 219},
        {Qt::Key_Backslash, {}, 220},
        {Qt::Key_BracketRight, {}, 221},
        {Qt::Key_Apostrophe, {}, 222},
        // No code: the host sees 0 rather than a wrong key.
        {Qt::Key_Eacute, {}, 0},
        {Qt::Key_VolumeUp, {}, 0},
        {Qt::Key_unknown, {}, 0},
    };
    for (const KeyCase& c : cases) {
        // Only the modifiers tell a keypad key from its twin on the main keyboard, so they are
        // passed along and printed on failure.
        EXPECT_EQ(fw::virtualKey(c.key, c.modifiers), c.code) << std::hex << c.key << " " << int(c.modifiers);
        // The same row also goes through the overload that takes an event, so the two cannot drift
        // apart.
        const QKeyEvent event(QEvent::KeyPress, c.key, c.modifiers);
        EXPECT_EQ(fw::virtualKey(&event), c.code) << std::hex << c.key;
    }
    // The named constants must agree with the codes in the table, 13 and 32.
    EXPECT_EQ(fw::virtualKey(Qt::Key_Return, {}), fw::kVkReturn);
    EXPECT_EQ(fw::virtualKey(Qt::Key_Space, {}), fw::kVkSpace);
}

TEST(WinInput, ButtonsAndShift)
{
    EXPECT_EQ(fw::winButton(Qt::LeftButton), 1);
    EXPECT_EQ(fw::winButton(Qt::RightButton), 2);
    EXPECT_EQ(fw::winButton(Qt::MiddleButton), 4);
    // A button without a code gives 0, the same as no button.
    EXPECT_EQ(fw::winButton(Qt::BackButton), 0);
    EXPECT_EQ(fw::winButton(Qt::NoButton), 0);

    EXPECT_EQ(fw::winButtons({}), 0);
    // The codes are single bits and add up: left 1 + middle 4 = 5. In the next line the forward
    // button adds nothing to 1 + 2 + 4 = 7.
    EXPECT_EQ(fw::winButtons(Qt::LeftButton | Qt::MiddleButton), 5);
    EXPECT_EQ(fw::winButtons(Qt::LeftButton | Qt::RightButton | Qt::MiddleButton | Qt::ForwardButton), 7);

    EXPECT_EQ(fw::winShift({}), 0);
    EXPECT_EQ(fw::winShift(Qt::ShiftModifier), 1);
    // Control is 2 and Alt is 4, together 6.
    EXPECT_EQ(fw::winShift(Qt::ControlModifier | Qt::AltModifier), 6);
    // The keypad and Meta have no bit: a keypad Enter is a plain Enter to the host.
    EXPECT_EQ(fw::winShift(Qt::ShiftModifier | Qt::KeypadModifier | Qt::MetaModifier), 1);
}
