#pragma once

// The enumerations and dispatch identifiers of the command control. Their names are
// Chinese, which moc cannot read, so only .cpp files and command_p.h (which declares no
// QObject and is never given to moc) include this header, never a header that moc
// processes; the Q_MOC_RUN guard keeps it invisible should one ever do so.

#include "buttonctl/CommandEvents.h"

#ifndef Q_MOC_RUN

#include <QtGlobal>

namespace lumisk {

// Where a constant's text is no identifier (⊙, ×), the nearest identifier stands in for
// it; the exact text lives in the type information.
enum 风格type : qint32 {
    天蓝色 = 0,
    橄榄绿 = 1,
    银色 = 2,
};

enum 虚线框type : qint32 {
    有焦点时显示虚线框 = 0,
    有焦点时不显示虚线框 = 1,
};

enum 蓝色框type : qint32 {
    是的一直有蓝色边框 = 1,
    仅当获得焦点时才有 = 0,
};

enum 状态 : qint32 {
    蓝色 = 0,
    黄色 = 1,
    白色 = 2,
};

enum 图标type : qint32 {
    _0x0没有图标 = 0,
    无大小限制图片位于字前 = 5,
    无大小限制图片位于字上面 = 6,
    _32x32图标居上 = 2,
    _16x16图标居左 = 1,
    图片居中 = 3,
    图片平铺 = 4,
};

namespace dispid {
// Properties of _command.
constexpr qint32 Font = 0x6803000E;
constexpr qint32 icon = 0x6803000D;
constexpr qint32 图 = 0x6803000C;
constexpr qint32 风格 = 0x6803000B;
constexpr qint32 虚线框 = 0x6803000A;
constexpr qint32 Enabled = 0x68030009;
constexpr qint32 蓝色框 = 0x68030008;
constexpr qint32 Caption = 0x68030007;
constexpr qint32 FontBold = 0x68030006;
constexpr qint32 FontItalic = 0x68030005;
constexpr qint32 FontName = 0x68030004;
constexpr qint32 FontSize = 0x68030003;
constexpr qint32 FontStrikethru = 0x68030002;
constexpr qint32 FontUnderline = 0x68030001;
constexpr qint32 ForeColor = 0x68030000;
// Methods of _command.
constexpr qint32 changeit = 0x60030021;
constexpr qint32 change风格 = 0x60030024;
constexpr qint32 处理图标 = 0x60030025;
// The events of __command are in CommandEvents.h.
} // namespace dispid

} // namespace lumisk

#endif // Q_MOC_RUN
