/*
 * Searches the type library's lists from front to back and returns a pointer to the first match
 * inside the list, so the result holds only while that list stays unchanged; nullptr means no
 * match.
 */
#include "framework/TypeInfo.h"

namespace fw {

namespace {
bool sameName(const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) == 0; }
} // namespace

// The kind must match as well, since a property's get and put can share one name.
const MemberInfo* InterfaceInfo::find(const QString& name, MemberKind kind) const
{
    for (const MemberInfo& m : members) {
        if (m.kind == kind && sameName(m.name, name))
            return &m;
    }
    return nullptr;
}

const MemberInfo* InterfaceInfo::find(qint32 dispid, MemberKind kind) const
{
    for (const MemberInfo& m : members) {
        if (m.kind == kind && m.dispid == dispid)
            return &m;
    }
    return nullptr;
}

const InterfaceInfo* TypeLibInfo::findInterface(const QUuid& iid) const
{
    for (const InterfaceInfo& i : interfaces) {
        if (i.iid == iid)
            return &i;
    }
    return nullptr;
}

const CoClassInfo* TypeLibInfo::findClass(const QUuid& clsid) const
{
    for (const CoClassInfo& c : classes) {
        if (c.clsid == clsid)
            return &c;
    }
    return nullptr;
}

const CoClassInfo* TypeLibInfo::findClass(const QString& progId) const
{
    // Without this test an empty identifier would match the first class that has no progId.
    if (progId.isEmpty())
        return nullptr;
    for (const CoClassInfo& c : classes) {
        if (sameName(c.progId, progId))
            return &c;
    }
    return nullptr;
}

const EnumInfo* TypeLibInfo::findEnum(const QString& name) const
{
    for (const EnumInfo& e : enums) {
        if (sameName(e.name, name))
            return &e;
    }
    return nullptr;
}

} // namespace fw
