#pragma once

#include "framework/Dispatch.h"
#include "framework/Export.h"
#include "framework/PropertyBag.h"
#include "framework/Value.h"

#include <QList>
#include <QRect>
#include <QUuid>
#include <QWidget>

namespace fw {

// What a container offers each control it hosts.
class FW_EXPORT ControlSite {
public:
    virtual ~ControlSite();
    virtual Font ambientFont() const = 0;
    // The control tells its container that a property changed (by the property's name).
    virtual void propertyChanged(const QString& name) = 0;
    // The extender: the name the host gave the control, and its position and size in the
    // container, in twips.
    virtual QString extenderName() const = 0;
    virtual QRect extenderRect() const = 0;
    // Where the control's events go; nullptr when nobody listens.
    virtual EventSink* eventSink() const = 0;
};

// Base of every hosted control: a widget with late-bound members, a site, and the
// notifications a container sends. Sizes are kept in twips; the widget follows in pixels.
class FW_EXPORT Control : public QWidget, public Dispatch {
    Q_OBJECT
public:
    explicit Control(QWidget* parent = nullptr);
    ~Control() override;

    void setSite(ControlSite* site) { m_site = site; }
    ControlSite* site() const { return m_site; }

    // Container → control notifications.
    virtual void readProperties(const PropertyBag& bag) = 0; // bag load
    virtual void writeProperties(PropertyBag& bag) = 0;      // bag save
    virtual void showNotify() {}                             // the control becomes visible
    virtual void enterFocus() {}
    virtual void exitFocus() {}
    virtual void lostFocus() {}

    // Property pages the control lists (class identifiers), for a designer.
    virtual QList<QUuid> propertyPages() const { return {}; }

    // Size in twips. setTwipsSize resizes the widget and calls resized() before it returns,
    // also when the widget is hidden, so a control that corrects its own size from inside
    // resized() gets a nested run that finishes first. A size equal to the current one is
    // no resize and calls nothing.
    int twipsWidth() const { return m_twipsWidth; }
    int twipsHeight() const { return m_twipsHeight; }
    void setTwipsSize(int width, int height);
    // The container's resize after the bag load, at the size the control already has:
    // calls resized() even though the size did not change, because what the bag set (a
    // font, a picture, a layout) changes what the size holds.
    void relayout();

    Font ambientFont() const; // the site's, or MS Sans Serif 8.25 without a site

protected:
    virtual void resized() {}

    // Raises an event to the site's sink (if any). args are by reference.
    void raiseEvent(qint32 dispid, QList<Value>& args);
    void raiseEvent(qint32 dispid);
    void notifyPropertyChanged(const QString& name);

    // A host that resizes the widget in pixels is mapped back to twips (unless the
    // size came from setTwipsSize), and focus changes become the container's focus
    // notifications: focusIn → enterFocus, focusOut → exitFocus then lostFocus. A change
    // of the active window (another program, a message box) keeps the focus where it is
    // inside the form and is no notification.
    void resizeEvent(QResizeEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void showEvent(QShowEvent* event) override; // calls showNotify()
    // A press in a window that is not the active one gives the control Qt's focus with no
    // focus event (without a window manager the window may turn active much later, or
    // never): a control that acts on the press at once calls this first, and is told
    // enterFocus when the window has made it its focus widget; the control of the window
    // that was told of the focus before is told that it lost it.
    void catchUpFocus();

private:
    ControlSite* m_site = nullptr;
    int m_twipsWidth = 0;
    int m_twipsHeight = 0;
    bool m_inSetTwipsSize = false;
    bool m_focusNotified = false; // enterFocus sent, exitFocus not yet
};

} // namespace fw
