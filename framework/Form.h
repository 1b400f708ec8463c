#pragma once

#include "framework/Control.h"
#include "framework/Dispatch.h"
#include "framework/Export.h"
#include "framework/FormFile.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <memory>

namespace fw {

// A form at run time (or in a designer): builds the widgets of a FormData, creates the
// hosted controls through ObjectFactory, sites them (ambient font, extender, events),
// hands them their bags and shows them.
//
// Every item is reachable by name through a Dispatch, built-in or hosted, so a program
// can set "Enabled" of every control in the form's control order and absorb the failures
// of those that have no such property (the common dialog).
//
// Each built-in kind lists its members in its member table (BuiltinKinds.cpp): Name,
// placement in twips, Enabled, Visible and TabIndex for all but the common dialog, and the
// kind's own (Caption, Text, Value, …). A hosted control's object adds Name, Visible,
// TabIndex, Left, Top, Width and Height to the control's own members. The properties of a
// built-in in the form data are set through these members when it is loaded (Enabled and
// Visible last).
// Enabled of a frame, a picture box and a progress bar blocks their input without greying
// them or their children (a Qt-disabled frame would grey the labels inside it).
// The form's own properties are applied by load(): "Caption" (window title), "BackColor",
// "ClientWidth"/"ClientHeight" (twips, the size of the form), "Icon", "Font" (the ambient
// font), and for a form that is its own window "MaxButton"/"MinButton" (False drops the
// button) and "StartUpPosition" (2: centred on the screen at the first show); the focus
// chain follows the items' tab indexes.
// Built-ins raise Click (dispatch identifier -600) to the event sink: push buttons, check
// boxes and option buttons when clicked, check boxes and option buttons also when their
// Value is changed by code, as a user's click would.
class FW_EXPORT Form : public QWidget {
    Q_OBJECT
public:
    struct Item {
        QString name;
        int index = -1;
        QString kind;
        QPointer<QWidget> widget;   // null for the common dialog
        Dispatch* object = nullptr; // by-name access; owned by the form
        Control* control = nullptr; // hosted controls only
    };

    explicit Form(QWidget* parent = nullptr);
    ~Form() override;

    // Builds every item. A hosted control that cannot be created becomes a plain
    // placeholder (its bag kept for saving) and a warning; loading goes on.
    void load(const FormData& data);
    // The form's data with every hosted control's bag written afresh by the control
    // (extent first), and everything else as it was loaded. Writes no file: FormFile does.
    FormData snapshot() const;

    const QList<Item>& items() const;                            // in the form's control order
    const Item* item(const QString& name, int index = -1) const; // case-insensitive name
    const Item* itemOf(const Dispatch* object) const;
    Dispatch* object(const QString& name, int index = -1) const; // nullptr when absent
    Control* control(const QString& name, int index = -1) const;

    // Receives the events of every hosted control; source is the control.
    void setEventSink(EventSink* sink);
    EventSink* eventSink() const;

    Font ambientFont() const;
    QStringList warnings() const;

protected:
    // The first show centres a form whose StartUpPosition is 2 and puts the focus on the
    // first control in tab order that can take it.
    void showEvent(QShowEvent* event) override;

signals:
    // A hosted control said that one of its properties changed.
    void controlPropertyChanged(const QString& itemName, int index, const QString& property);

private:
    struct Private;
    std::unique_ptr<Private> d;
};

} // namespace fw
