/*
 * Checks the Control base class without a form: twips and pixel sizes, focus and show callbacks,
 * access to members by name, and the calls that go out to the site. MinHeightControl logs each
 * callback it receives, and RecordingSite stands in for the container, storing notifications and
 * events and answering each event by changing its argument. The tests clear the log, act on the
 * control, then compare the whole log, so an extra callback fails them as surely as a missing one.
 */
#include "framework/Control.h"
#include "framework/Error.h"
#include "framework/Twips.h"

#include <QApplication>
#include <QFocusEvent>

#include "qt_print.h"

#include <gtest/gtest.h>

using namespace fw;

namespace {

// A control that will not be lower than 135 twips, correcting itself from resized()
// as skinned controls do, and logging what it is told.
class MinHeightControl : public Control {
public:
    QStringList log;
    InterfaceInfo info;

    MinHeightControl()
    {
        // Font has no plain PropertyPut and Twice is only a method; the by-name test depends on
        // both gaps.
        info.name = QStringLiteral("_test");
        auto member = [](const char* name, qint32 dispid, MemberKind kind) {
            MemberInfo m;
            m.name = QString::fromUtf8(name);
            m.dispid = dispid;
            m.kind = kind;
            return m;
        };
        info.members = {
            member("Caption", 1, MemberKind::PropertyGet),
            member("Caption", 1, MemberKind::PropertyPut),
            member("Font", 2, MemberKind::PropertyPutRef),
            member("Twice", 3, MemberKind::Method),
        };
    }
    const InterfaceInfo& interfaceInfo() const override { return info; }
    Value invoke(qint32 dispid, MemberKind kind, QList<Value>& args) override
    {
        // Logged before any branch, so even Font, which falls through to the empty Value at the
        // end, leaves a trace of the kind it was called with.
        log << QStringLiteral("invoke %1 %2").arg(dispid).arg(int(kind));
        if (dispid == 1 && kind == MemberKind::PropertyGet)
            return Value(caption);
        if (dispid == 1) {
            caption = args.value(0).toText();
            notifyPropertyChanged(QStringLiteral("Caption"));
            return Value();
        }
        if (dispid == 3) {
            // Copied before args[0] is overwritten, so the result does not depend on the handler.
            // With 20 the event carries 21, the handler leaves 100 in args[0], and the call
            // returns 40.
            const qint32 v = args.value(0).toInt32();
            args[0] = Value(qint32(v + 1)); // by reference
            raiseEvent(11, args);
            return Value(qint32(2 * v));
        }
        return Value();
    }
    void readProperties(const PropertyBag&) override {}
    void writeProperties(PropertyBag&) override {}
    void showNotify() override { log << QStringLiteral("show"); }
    void enterFocus() override { log << QStringLiteral("enter"); }
    void exitFocus() override { log << QStringLiteral("exit"); }
    void lostFocus() override { log << QStringLiteral("lost"); }

    QString caption;

protected:
    void resized() override
    {
        log << QStringLiteral("resized %1x%2 (%3x%4 px)")
                   .arg(twipsWidth())
                   .arg(twipsHeight())
                   .arg(width())
                   .arg(height());
        // setTwipsSize() runs resized() again before it returns. The nested run finds 135, which
        // is not below the limit, so the recursion ends there.
        if (twipsHeight() < 135)
            setTwipsSize(twipsWidth(), 135);
        // Reads the size anew, so after a correction the outer run reports 135 as well.
        log << QStringLiteral("end %1x%2").arg(twipsWidth()).arg(twipsHeight());
    }
};

class RecordingSite : public ControlSite, public EventSink {
public:
    QStringList changes;
    QList<QPair<qint32, QList<Value>>> events;
    Font ambient;
    Font ambientFont() const override { return ambient; }
    void propertyChanged(const QString& name) override { changes << name; }
    QString extenderName() const override { return QStringLiteral("cmdTest"); }
    QRect extenderRect() const override { return QRect(0, 0, 2355, 405); }
    // The interface wants a mutable sink from a const method, hence the cast.
    EventSink* eventSink() const override { return const_cast<RecordingSite*>(this); }
    void handleEvent(Dispatch*, qint32 dispid, QList<Value>& args) override
    {
        // The arguments are stored before args[0] changes, so the test sees what the control sent
        // (21) and not the handler's 100.
        events.append({dispid, args});
        if (!args.isEmpty())
            args[0] = Value(qint32(100)); // a handler changes a by-reference argument
    }
};

} // namespace

TEST(Control, NestedResizeFinishesInsideTheOuterOne)
{
    for (bool visible : {false, true}) {
        SCOPED_TRACE(visible ? "visible" : "hidden");
        MinHeightControl c;
        if (visible)
            c.show();
        // Drops what construction and showing logged, so both rounds compare the same four lines.
        c.log.clear();
        c.setTwipsSize(2355, 100);
        // 100 twips are 6.67 pixels, rounded to 7; 135 are exactly 9. The two "end" lines come
        // last because the nested run completes before the outer one goes on.
        const QStringList expected = {
            QStringLiteral("resized 2355x100 (157x7 px)"),
            QStringLiteral("resized 2355x135 (157x9 px)"),
            QStringLiteral("end 2355x135"),
            QStringLiteral("end 2355x135"),
        };
        EXPECT_EQ(c.log, expected);
        EXPECT_EQ(c.size(), QSize(157, 9));

        // Showing later (the deferred resize event) and an unchanged size add no run.
        c.show();
        c.log.clear();
        c.setTwipsSize(2355, 135);
        QApplication::processEvents();
        EXPECT_EQ(c.log, QStringList());

        // Twips that are not whole pixels stay as given.
        c.setTwipsSize(1000, 400);
        // 1000 twips round to 67 pixels and 400 to 27. Sizes worked back from pixels would be 1005
        // and 405, so the control has to keep the twips themselves.
        EXPECT_EQ(c.twipsWidth(), 1000);
        EXPECT_EQ(c.twipsHeight(), 400);
        EXPECT_EQ(c.size(), QSize(67, 27));
    }
}

TEST(Control, PixelResizeByTheHostMapsToTwips)
{
    MinHeightControl c;
    c.show();
    c.setTwipsSize(2355, 405);
    c.log.clear();
    c.resize(100, 5); // 75 twips high: the control corrects itself to 135
    EXPECT_EQ(c.twipsWidth(), 1500);
    EXPECT_EQ(c.twipsHeight(), 135);
    EXPECT_EQ(c.height(), 9);
    // The first entry shows the size as the host set it, 100 by 5 pixels at 15 twips each, before
    // the correction.
    EXPECT_EQ(c.log.first(), QStringLiteral("resized 1500x75 (100x5 px)"));
}

TEST(Control, FocusShowAndNotifications)
{
    MinHeightControl c;
    RecordingSite site;
    c.setSite(&site);
    c.setTwipsSize(2355, 405);
    c.log.clear();
    c.show();
    // The size was set while the control was hidden, so showing it adds no resize entry.
    EXPECT_EQ(c.log, QStringList{QStringLiteral("show")});
    c.log.clear();

    QFocusEvent in(QEvent::FocusIn, Qt::TabFocusReason);
    QApplication::sendEvent(&c, &in);
    QFocusEvent out(QEvent::FocusOut, Qt::MouseFocusReason);
    QApplication::sendEvent(&c, &out);
    // Another window taking the activation leaves the focus where it is inside the form.
    QFocusEvent away(QEvent::FocusOut, Qt::ActiveWindowFocusReason);
    QApplication::sendEvent(&c, &away);
    // One FocusIn gives "enter", the mouse FocusOut gives "exit" and then "lost", and the FocusOut
    // for window activation gives nothing.
    EXPECT_EQ(c.log, (QStringList{QStringLiteral("enter"), QStringLiteral("exit"), QStringLiteral("lost")}));

    // The focus a window hands its first control on activation is focus gained; leaving
    // for another window and coming back is not a second one.
    c.log.clear();
    QFocusEvent activated(QEvent::FocusIn, Qt::ActiveWindowFocusReason);
    QApplication::sendEvent(&c, &activated);
    QApplication::sendEvent(&c, &away);
    QApplication::sendEvent(&c, &activated);
    // The second activation is silent because the control still counts as focused; the same event
    // entered it the first time.
    EXPECT_EQ(c.log, QStringList{QStringLiteral("enter")});
    QApplication::sendEvent(&c, &out);
    EXPECT_EQ(c.log, (QStringList{QStringLiteral("enter"), QStringLiteral("exit"), QStringLiteral("lost")}));

    site.ambient.name = QStringLiteral("宋体");
    // The font is asked of the site at the time of the call: it was changed after setSite() and
    // still arrives. Without a site the default Font comes back.
    EXPECT_EQ(c.ambientFont().name, QStringLiteral("宋体"));
    c.setSite(nullptr);
    EXPECT_EQ(c.ambientFont(), Font());
    c.setSite(&site);

    // By-name access, letter case ignored; the property-changed notification and events
    // with by-reference arguments reach the site.
    c.setPropertyByName(QStringLiteral("caption"), Value("Copy"));
    EXPECT_EQ(c.propertyByName(QStringLiteral("CAPTION")).toText(), QStringLiteral("Copy"));
    // The site gets the name as the control spells it, not the lower-case one the caller used.
    EXPECT_EQ(site.changes, QStringList{QStringLiteral("Caption")});
    c.setPropertyByName(QStringLiteral("Font"), Value(Font())); // only a set-by-reference exists
    EXPECT_EQ(c.log.last(), QStringLiteral("invoke 2 %1").arg(int(MemberKind::PropertyPutRef)));

    QList<Value> args{Value(qint32(20))};
    EXPECT_EQ(c.callByName(QStringLiteral("twice"), args).toInt32(), 40);
    ASSERT_EQ(site.events.size(), 1);
    EXPECT_EQ(site.events[0].first, 11);
    EXPECT_EQ(site.events[0].second.value(0).toInt32(), 21);
    EXPECT_EQ(args[0].toInt32(), 100); // the handler's change came back

    EXPECT_TRUE(c.hasMember(QStringLiteral("TWICE")));
    EXPECT_FALSE(c.hasMember(QStringLiteral("Value")));
    EXPECT_EQ(c.dispidOf(QStringLiteral("font")), 2);
    // Four ways to miss: a name the interface lacks, a method assigned like a property, a property
    // called like a method, and a dispid asked for an unknown name. All must give the same error
    // code.
    for (const auto& call : std::initializer_list<std::function<void()>>{
             [&] { c.propertyByName(QStringLiteral("Enabled")); },
             [&] { c.setPropertyByName(QStringLiteral("Twice"), Value()); },
             [&] { c.callByName(QStringLiteral("Caption")); }, [&] { c.dispidOf(QStringLiteral("nothing")); }}) {
        try {
            call();
            ADD_FAILURE() << "no error";
        } catch (const Error& e) {
            EXPECT_EQ(e.code(), ErrorCode::MemberNotFound);
        }
    }
}
