#pragma once

// The container's side of a hosted control: its site (ambient font, extender, events) and
// the object a program reaches it by, which adds the extender's members to the control's.
// Private to the framework library.

#include "framework/Control.h"
#include "framework/Dispatch.h"
#include "framework/FormFile.h"
#include "framework/Twips.h"

#include <QPointer>

namespace fw {

class Form;
template <class T>
class MemberTable;

class HostedSite final : public ControlSite {
public:
    HostedSite(Form* form, const bool* loading, const FormItem& item);

    Font ambientFont() const override;
    void propertyChanged(const QString& name) override;
    QString extenderName() const override { return m_name; }
    QRect extenderRect() const override;
    EventSink* eventSink() const override;

    Form* m_form;
    const bool* m_loading;
    QString m_name;
    int m_index;
    QPoint m_pos; // twips in the container
    int m_tabIndex;
    QPointer<Control> m_control;
};

class HostedObject final : public Dispatch {
public:
    HostedObject(HostedSite* site, Control* control);

    const InterfaceInfo& interfaceInfo() const override { return m_info; }
    Value invoke(qint32 dispid, MemberKind kind, QList<Value>& args) override;

private:
    static const MemberTable<HostedObject>& extenderMembers();
    Control& control() const;
    void moveTo(const QPoint& twips);

    HostedSite* m_site;
    QPointer<Control> m_control;
    InterfaceInfo m_info; // the extender's members, then the control's own
};

} // namespace fw
