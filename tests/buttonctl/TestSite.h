/*
 * Stands in for a control's host in tests and keeps a log of what the control reports. The control
 * calls propertyChanged and handleEvent; each appends to a public list, and handleEvent then runs
 * the optional handler. names() turns the event log into short strings for comparison, and clear()
 * empties both lists but keeps the font and the handler.
 */
#pragma once

#include "framework/Control.h"
#include "framework/Dispatch.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

// A container for one control in tests: records property-changed notifications and the
// events raised, and lets a test react to an event as a host's handler would.
class TestSite : public fw::ControlSite, public fw::EventSink {
public:
    struct Event {
        qint32 dispid;
        QList<fw::Value> args;
    };

    fw::Font font;
    QStringList changed;
    QList<Event> events;
    std::function<void(qint32 dispid, QList<fw::Value>& args)> handler;

    fw::Font ambientFont() const override { return font; }
    void propertyChanged(const QString& name) override { changed << name; }
    QString extenderName() const override { return QStringLiteral("cmdTest"); }
    QRect extenderRect() const override { return {}; }
    // The override is const but has to hand out a sink that can record, hence the cast.
    fw::EventSink* eventSink() const override { return const_cast<TestSite*>(this); }

    void handleEvent(fw::Dispatch*, qint32 dispid, QList<fw::Value>& args) override
    {
        // Logged before the handler runs, so the log keeps the arguments as raised while the
        // handler's changes reach the caller's list.
        events.append({dispid, args});
        if (handler)
            handler(dispid, args);
    }

    // The events by name, "MouseDown(1,0)" style for those with arguments worth seeing.
    QStringList names(bool withMoves = false) const;
    void clear()
    {
        events.clear();
        changed.clear();
    }
};

inline QStringList TestSite::names(bool withMoves) const
{
    // Indexed by dispid; slot 0 is a filler because the ids start at 1.
    static const char* const kNames[] = {"",          "Click",    "MouseGoOut", "mouseIsOver", "MouseDown", "MouseUp",
                                         "MouseMove", "DblClick", "KeyDown",    "KeyPress",    "KeyUp",     "Resize"};
    QStringList out;
    for (const Event& e : events) {
        // A run of moves becomes one entry, since their number depends on how the window system
        // delivers them.
        if (e.dispid == 6 && !withMoves) {
            if (out.isEmpty() || out.last() != QLatin1String("MouseMove"))
                out << QStringLiteral("MouseMove");
            continue;
        }
        // Left out of the names; tests that count resizes read the events list directly.
        if (e.dispid == 11)
            continue;
        QString name = QString::fromLatin1(e.dispid >= 1 && e.dispid <= 11 ? kNames[e.dispid] : "?");
        if (e.dispid == 4 || e.dispid == 5)
            name += QStringLiteral("(%1,%2)").arg(e.args.value(0).toInt16()).arg(e.args.value(1).toInt16());
        if (e.dispid == 8 || e.dispid == 10)
            name += QStringLiteral("(%1)").arg(e.args.value(0).toInt16());
        if (e.dispid == 9)
            name += QStringLiteral("(%1)").arg(e.args.value(0).toInt16());
        out << name;
    }
    return out;
}
