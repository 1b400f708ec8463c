#pragma once

#include "framework/Export.h"

#include <QList>
#include <QString>
#include <QUuid>

namespace fw {

// Type information as data: what a type library holds, so a host (a property browser, a
// designer, a by-name call) can read a class's members, enumerations and events.

enum class MemberKind { Method, PropertyGet, PropertyPut, PropertyPutRef };

enum MemberFlag : quint32 {
    NoMemberFlags = 0,
    MemberHidden = 1,
    MemberNonBrowsable = 2,
    MemberDefault = 4, // the default member / default event
};

struct ParamInfo {
    QString name;
    QString type; // "Integer", "Long", "Single", "Boolean", "String", or an enumeration name
    bool byRef = false;
    bool optional = false;
};

struct MemberInfo {
    QString name;
    qint32 dispid = 0;
    MemberKind kind = MemberKind::Method;
    QString type; // result / property type ("" for a Sub)
    QList<ParamInfo> params;
    quint32 flags = NoMemberFlags;
    QString description;
};

struct EnumConstant {
    QString name; // exact text, e.g. "⊙32×32图标居上"
    qint32 value = 0;
};

struct EnumInfo {
    QString name;
    QList<EnumConstant> constants; // in the order a property browser lists them
};

enum InterfaceFlag : quint32 {
    NoInterfaceFlags = 0,
    InterfaceDual = 1,
    InterfaceDispatchOnly = 2,
    InterfaceHidden = 4,
    InterfaceSource = 8, // an event interface
};

struct FW_EXPORT InterfaceInfo {
    QString name;
    QUuid iid;
    quint32 flags = NoInterfaceFlags;
    QList<MemberInfo> members; // in interface (vtable) order

    // Case-insensitive lookup; nullptr when absent.
    const MemberInfo* find(const QString& name, MemberKind kind) const;
    const MemberInfo* find(qint32 dispid, MemberKind kind) const;
};

struct CoClassInfo {
    QString name;
    QUuid clsid;
    QString progId;
    QUuid defaultInterface;
    QUuid eventInterface; // null when the class raises no events
    bool isControl = false;
};

struct FW_EXPORT TypeLibInfo {
    QString name;
    QUuid libid;
    quint16 majorVersion = 1;
    quint16 minorVersion = 0;
    quint32 lcid = 0x409;
    QList<EnumInfo> enums;
    QList<InterfaceInfo> interfaces;
    QList<CoClassInfo> classes;

    const InterfaceInfo* findInterface(const QUuid& iid) const;
    const CoClassInfo* findClass(const QUuid& clsid) const;
    const CoClassInfo* findClass(const QString& progId) const; // case-insensitive
    const EnumInfo* findEnum(const QString& name) const;
};

} // namespace fw
