#pragma once

// The events the command control raises, by dispatch identifier: what a host's event sink is
// handed. Defined here once for the control, the Qt widget over it and the hosts. The names are
// ASCII, so any file may include this header, those that moc reads too.

#include <QtGlobal>

namespace lumisk::dispid {

constexpr qint32 Click = 1;
constexpr qint32 MouseGoOut = 2;
constexpr qint32 mouseIsOver = 3;
constexpr qint32 MouseDown = 4;
constexpr qint32 MouseUp = 5;
constexpr qint32 MouseMove = 6;
constexpr qint32 DblClick = 7;
constexpr qint32 KeyDown = 8;
constexpr qint32 KeyPress = 9;
constexpr qint32 KeyUp = 10;
constexpr qint32 Resize = 11;

} // namespace lumisk::dispid
