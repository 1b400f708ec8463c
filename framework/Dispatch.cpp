/*
 * Turns member names into dispatch identifiers through interfaceInfo() and leaves the work itself
 * to the virtual invoke(). Reading, writing and calling look for a member of the matching kind, so
 * a name known only as another kind ends in MemberNotFound before invoke() runs.
 */
#include "framework/Dispatch.h"

#include "framework/Error.h"

namespace fw {

Dispatch::~Dispatch() = default;
EventSink::~EventSink() = default;

namespace {

// Takes the first entry of that name whatever its kind, so hasMember() and dispidOf() also accept
// a method or a property that can only be written.
const MemberInfo* anyMember(const InterfaceInfo& info, const QString& name)
{
    for (const MemberInfo& m : info.members) {
        if (m.name.compare(name, Qt::CaseInsensitive) == 0)
            return &m;
    }
    return nullptr;
}

[[noreturn]] void notFound(const QString& name)
{
    throw Error(ErrorCode::MemberNotFound,
                QStringLiteral("Object doesn't support this property or method: %1").arg(name));
}

} // namespace

bool Dispatch::hasMember(const QString& name) const { return anyMember(interfaceInfo(), name) != nullptr; }

qint32 Dispatch::dispidOf(const QString& name) const
{
    const MemberInfo* m = anyMember(interfaceInfo(), name);
    if (!m)
        notFound(name);
    return m->dispid;
}

Value Dispatch::propertyByName(const QString& name)
{
    const MemberInfo* m = interfaceInfo().find(name, MemberKind::PropertyGet);
    if (!m)
        notFound(name);
    QList<Value> args;
    return invoke(m->dispid, MemberKind::PropertyGet, args);
}

void Dispatch::setPropertyByName(const QString& name, const Value& value)
{
    const InterfaceInfo& info = interfaceInfo();
    MemberKind kind = MemberKind::PropertyPut;
    const MemberInfo* m = info.find(name, kind);
    // The kind that matched is passed on to invoke(), so an ordinary put wins when both are
    // listed.
    if (!m) {
        kind = MemberKind::PropertyPutRef;
        m = info.find(name, kind);
    }
    if (!m)
        notFound(name);
    QList<Value> args{value};
    invoke(m->dispid, kind, args);
}

Value Dispatch::callByName(const QString& name, QList<Value>& args)
{
    const MemberInfo* m = interfaceInfo().find(name, MemberKind::Method);
    if (!m)
        notFound(name);
    return invoke(m->dispid, MemberKind::Method, args);
}

Value Dispatch::callByName(const QString& name)
{
    // Changes the callee makes to its arguments are lost with this list.
    QList<Value> args;
    return callByName(name, args);
}

} // namespace fw
