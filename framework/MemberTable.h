#pragma once

#include "framework/Error.h"
#include "framework/TypeInfo.h"
#include "framework/Value.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QUuid>

#include <functional>
#include <type_traits>
#include <utility>
#include <vector>

namespace fw {

// How a property is listed besides its name, identifier and type.
struct PropertyOptions {
    MemberKind put = MemberKind::PropertyPut; // PropertyPutRef for an object held by reference
    quint32 flags = NoMemberFlags;
    QString description;
    bool putListedFirst = false; // an interface whose vtable lists the write ahead of the read
};

// One table per interface: each member is written once, with its name, dispatch identifier,
// type and the code that reads, writes or runs it. The table is both the interface's type
// information and its dispatcher, so the two cannot drift apart.
//
// T is the object the handlers work on. A table is built once (a function-local static) and
// shared by every object of its class.
template <class T>
class MemberTable {
public:
    using Getter = std::function<Value(const T&)>;
    using Setter = std::function<void(T&, const Value&)>;
    using Method = std::function<Value(T&, QList<Value>&)>;
    // The general form: every argument, by reference, as the caller passed it.
    using Handler = std::function<Value(T&, QList<Value>&)>;

    MemberTable() = default;
    MemberTable(const QString& name, const QUuid& iid, quint32 flags)
    {
        m_info.name = name;
        m_info.iid = iid;
        m_info.flags = flags;
    }

    // An interface of that name, identifier and flags; its members are the table's.
    explicit MemberTable(const InterfaceInfo& header) : MemberTable(header.name, header.iid, header.flags) {}

    // A property: its read, and its write unless set is empty (read-only). The write's
    // parameter is "NewValue" of the property's type; a write has no result type.
    MemberTable& property(const QString& name, qint32 dispid, const QString& type, Getter get, Setter set = {},
                          const PropertyOptions& options = {})
    {
        MemberInfo read;
        read.name = name;
        read.dispid = dispid;
        read.kind = MemberKind::PropertyGet;
        read.type = type;
        read.flags = options.flags;
        read.description = options.description;
        MemberInfo write = read;
        write.kind = options.put;
        write.type.clear();
        write.params = {ParamInfo{QStringLiteral("NewValue"), type}};

        Handler readHandler = [get = std::move(get)](T& object, QList<Value>&) { return get(std::as_const(object)); };
        if (!set) {
            member(std::move(read), std::move(readHandler));
            return *this;
        }
        Handler writeHandler = [set = std::move(set)](T& object, QList<Value>& args) {
            set(object, args.last());
            return Value();
        };
        if (options.putListedFirst) {
            member(std::move(write), std::move(writeHandler));
            member(std::move(read), std::move(readHandler));
        } else {
            member(std::move(read), std::move(readHandler));
            member(std::move(write), std::move(writeHandler));
        }
        return *this;
    }

    MemberTable& method(const QString& name, qint32 dispid, QList<ParamInfo> params, Method call,
                        const QString& resultType = {}, quint32 flags = NoMemberFlags)
    {
        MemberInfo m;
        m.name = name;
        m.dispid = dispid;
        m.kind = MemberKind::Method;
        m.type = resultType;
        m.params = std::move(params);
        m.flags = flags;
        return member(std::move(m), std::move(call));
    }

    // Any member, listed exactly as given. A write (PropertyPut, PropertyPutRef) is only
    // called with at least one argument, its value the last; a method only with every
    // parameter that is not optional.
    MemberTable& member(MemberInfo info, Handler handler)
    {
        m_index.insert(key(info.dispid, info.kind), int(m_handlers.size()));
        m_info.members.append(std::move(info));
        m_handlers.push_back(std::move(handler));
        return *this;
    }

    // The members of another table over a base class of T, in their order.
    template <class Base>
    MemberTable& append(const MemberTable<Base>& other)
    {
        static_assert(std::is_base_of_v<Base, T>, "the members must work on a base of T");
        for (int i = 0; i < other.info().members.size(); ++i) {
            member(other.info().members[i], [h = other.handlerAt(i)](T& object, QList<Value>& args) {
                return h(static_cast<Base&>(object), args);
            });
        }
        return *this;
    }

    const InterfaceInfo& info() const { return m_info; }
    bool contains(qint32 dispid, MemberKind kind) const { return m_index.contains(key(dispid, kind)); }
    const Handler& handlerAt(int i) const { return m_handlers[size_t(i)]; }

    // Runs one member on object. Throws MemberNotFound for a member the table lacks and
    // InvalidArgument for a missing argument; what the handler throws passes through.
    Value invoke(T& object, qint32 dispid, MemberKind kind, QList<Value>& args) const
    {
        const auto it = m_index.constFind(key(dispid, kind));
        if (it == m_index.cend())
            throw Error(ErrorCode::MemberNotFound, QStringLiteral("Object doesn't support this property or method"));
        const MemberInfo& m = m_info.members[it.value()];
        const bool write = kind == MemberKind::PropertyPut || kind == MemberKind::PropertyPutRef;
        if ((write && args.isEmpty()) || (kind == MemberKind::Method && args.size() < requiredCount(m)))
            throw Error(ErrorCode::InvalidArgument, QStringLiteral("Argument not optional"));
        return m_handlers[size_t(it.value())](object, args);
    }

private:
    static quint64 key(qint32 dispid, MemberKind kind) { return (quint64(quint32(dispid)) << 8) | quint64(kind); }
    static qsizetype requiredCount(const MemberInfo& m)
    {
        qsizetype n = 0;
        for (const ParamInfo& p : m.params)
            n += p.optional ? 0 : 1;
        return n;
    }

    InterfaceInfo m_info;
    std::vector<Handler> m_handlers; // parallel to m_info.members
    QHash<quint64, int> m_index;     // (dispatch identifier, kind) → member
};

} // namespace fw
