#pragma once

#include "framework/Export.h"
#include "framework/TypeInfo.h"
#include "framework/Value.h"

#include <QList>
#include <QString>

namespace fw {

// Late-bound access to an object: members by name or dispatch identifier, with by-reference
// arguments (a callee may change the values in args, and the caller sees the change).
class FW_EXPORT Dispatch {
public:
    virtual ~Dispatch();

    virtual const InterfaceInfo& interfaceInfo() const = 0;
    // Runs one member. Throws fw::Error (MemberNotFound, TypeMismatch, …) on failure.
    virtual Value invoke(qint32 dispid, MemberKind kind, QList<Value>& args) = 0;

    // By-name helpers on top of invoke(); names compare without regard to letter case.
    bool hasMember(const QString& name) const;
    qint32 dispidOf(const QString& name) const;                      // throws MemberNotFound
    Value propertyByName(const QString& name);                       // PropertyGet
    void setPropertyByName(const QString& name, const Value& value); // PropertyPut, else PropertyPutRef
    Value callByName(const QString& name, QList<Value>& args);
    Value callByName(const QString& name);
};

// Receives the events of an object by dispatch identifier. Parameters are by reference:
// a handler may change them and the raising object then sees the changed values.
class FW_EXPORT EventSink {
public:
    virtual ~EventSink();
    virtual void handleEvent(Dispatch* source, qint32 dispid, QList<Value>& args) = 0;
};

} // namespace fw
