/*
 * Checks a member table from end to end: a small sample object is described by one table, and the
 * tests compare its listing, its dispatch and its refusals with fixed expectations. Calls on a
 * Thing arrive at its invoke override, which hands them to a static table shared between
 * instances, and the table's lambdas then work on the object passed along. State lives in the
 * object rather than in the table, so the tests that call members begin with a fresh Thing.
 */
#include "framework/Dispatch.h"
#include "framework/Error.h"
#include "framework/MemberTable.h"

#include "qt_print.h"

#include <gtest/gtest.h>

#include <optional>

using namespace fw;

namespace {

struct Base {
    QString name = QStringLiteral("base");
};

// An object whose whole interface is one table over a base table.
struct Thing : Base, Dispatch {
    QString caption;
    Font font;
    // Running total kept by Add; still zero after the refusals, it also proves that no rejected
    // call got through to the lambda.
    qint32 count = 0;

    // The table is built on the first call, inside the initializer of a function-local static, so
    // later calls return the same finished object and references into it stay valid.
    static const MemberTable<Thing>& members()
    {
        static const MemberTable<Thing> table = [] {
            // A table typed on Base can be merged into one typed on Thing because a Thing is a
            // Base. Name gets no setter here, so a put on it finds no member.
            MemberTable<Base> shared;
            shared.property(QStringLiteral("Name"), 1, QStringLiteral("String"),
                            [](const Base& b) { return Value(b.name); });
            PropertyOptions defaultMember;
            // The flag lands on both entries of the property, which is why the getter and the
            // setter of Caption list 4.
            defaultMember.flags = MemberDefault;
            PropertyOptions byReference;
            // The setter is entered under this kind instead of PropertyPut, so a direct plain put
            // on identifier 2 is refused.
            byReference.put = MemberKind::PropertyPutRef;
            byReference.putListedFirst = true;
            MemberTable<Thing> t(QStringLiteral("_Thing"), QUuid(), InterfaceDispatchOnly);
            // Listing order follows the order of these calls; appending the base table first puts
            // Name ahead of Caption.
            t.append(shared);
            t.property(
                QStringLiteral("Caption"), 0, QStringLiteral("String"), [](const Thing& o) { return Value(o.caption); },
                [](Thing& o, const Value& v) { o.caption = v.toText(); }, defaultMember);
            t.property(
                QStringLiteral("Font"), 2, QStringLiteral("StdFont"), [](const Thing& o) { return Value(o.font); },
                [](Thing& o, const Value& v) { o.font = v.toFont(); }, byReference);
            // Adds its argument to the count and hands the old count back through it.
            t.method(
                QStringLiteral("Add"), 3,
                {ParamInfo{QStringLiteral("n"), QStringLiteral("Long"), true, false},
                 ParamInfo{QStringLiteral("times"), QStringLiteral("Long"), false, true}},
                [](Thing& o, QList<Value>& args) {
                    const qint32 times = args.size() > 1 ? args[1].toInt32() : 1;
                    // The old count must be saved before the addition, and the argument read
                    // before it is overwritten. With a count of 5 and arguments 2 and 3, the count
                    // becomes 11 and the first argument 5.
                    const qint32 old = o.count;
                    o.count += args[0].toInt32() * times;
                    args[0] = Value(old);
                    return Value(o.count);
                },
                QStringLiteral("Long"));
            return t;
        }();
        return table;
    }
    const InterfaceInfo& interfaceInfo() const override { return members().info(); }
    Value invoke(qint32 dispid, MemberKind kind, QList<Value>& args) override
    {
        return members().invoke(*this, dispid, kind, args);
    }
};

QStringList listing(const InterfaceInfo& info)
{
    QStringList out;
    for (const MemberInfo& m : info.members) {
        const char* kind = m.kind == MemberKind::PropertyGet      ? "get"
                           : m.kind == MemberKind::PropertyPut    ? "put"
                           : m.kind == MemberKind::PropertyPutRef ? "ref"
                                                                  : "call";
        QStringList params;
        for (const ParamInfo& p : m.params)
            params << p.name + u' ' + p.type;
        // Successive arg calls fill the lowest markers still open, so the chain has to follow the
        // order of the format.
        out << QStringLiteral("%1 %2 %3 %4(%5) %6")
                   .arg(m.name, QLatin1String(kind))
                   .arg(m.dispid)
                   .arg(m.type, params.join(u','))
                   .arg(m.flags);
    }
    return out;
}

// The list is taken by value because invoke needs one it may change, while the callers' cases are
// const. An empty result means that nothing was thrown.
std::optional<ErrorCode> failureOf(Thing& t, qint32 dispid, MemberKind kind, QList<Value> args)
{
    try {
        t.invoke(dispid, kind, args);
    } catch (const Error& e) {
        return e.code();
    }
    return std::nullopt;
}

} // namespace

TEST(MemberTable, ListsEachMemberOnceInTableOrder)
{
    const InterfaceInfo& info = Thing::members().info();
    EXPECT_EQ(info.name, QStringLiteral("_Thing"));
    EXPECT_EQ(info.flags, quint32(InterfaceDispatchOnly));
    EXPECT_EQ(listing(info), (QStringList{
                                 "Name get 1 String() 0",
                                 "Caption get 0 String() 4",
                                 "Caption put 0 (NewValue String) 4",
                                 "Font ref 2 (NewValue StdFont) 0",
                                 "Font get 2 StdFont() 0",
                                 "Add call 3 Long(n Long,times Long) 0",
                             }));
}

TEST(MemberTable, DispatchesByIdentifierAndByName)
{
    Thing t;
    t.setPropertyByName(QStringLiteral("caption"), Value(QStringLiteral("Copy")));
    EXPECT_EQ(t.caption, QStringLiteral("Copy"));
    EXPECT_EQ(t.propertyByName(QStringLiteral("Caption")).toText(), QStringLiteral("Copy"));
    EXPECT_EQ(t.propertyByName(QStringLiteral("Name")).toText(), QStringLiteral("base"));

    // A by-reference property falls back to its PropertyPutRef.
    Font f;
    f.name = QStringLiteral("宋体");
    t.setPropertyByName(QStringLiteral("Font"), Value(f));
    EXPECT_EQ(t.font.name, QStringLiteral("宋体"));

    // By-reference arguments come back changed; an optional one may be left out.
    QList<Value> args{Value(qint32(5))};
    EXPECT_EQ(t.callByName(QStringLiteral("Add"), args).toInt32(), 5);
    EXPECT_EQ(args[0].toInt32(), 0);
    // A fresh list is needed, since the first call replaced its argument with the old count, 0.
    args = {Value(qint32(2)), Value(qint32(3))};
    EXPECT_EQ(t.callByName(QStringLiteral("Add"), args).toInt32(), 11);
    EXPECT_EQ(args[0].toInt32(), 5);
}

TEST(MemberTable, RefusesWhatTheTableDoesNotHold)
{
    Thing t;
    // An identifier and kind that match no entry give MemberNotFound; a matching entry called with
    // too few arguments gives InvalidArgument, as in the last two rows.
    const struct {
        qint32 dispid;
        MemberKind kind;
        QList<Value> args;
        ErrorCode expected;
    } cases[] = {
        {99, MemberKind::PropertyGet, {}, ErrorCode::MemberNotFound},
        {1, MemberKind::PropertyPut, {Value(QStringLiteral("x"))}, ErrorCode::MemberNotFound}, // read-only
        {2, MemberKind::PropertyPut, {Value(Font())}, ErrorCode::MemberNotFound},              // only by reference
        {3, MemberKind::PropertyGet, {}, ErrorCode::MemberNotFound},
        {0, MemberKind::PropertyPut, {}, ErrorCode::InvalidArgument},
        {3, MemberKind::Method, {}, ErrorCode::InvalidArgument},
    };
    for (const auto& c : cases)
        EXPECT_EQ(failureOf(t, c.dispid, c.kind, c.args), std::optional(c.expected)) << c.dispid << " " << int(c.kind);
    EXPECT_EQ(t.count, 0);
    EXPECT_TRUE(t.caption.isEmpty());
}
