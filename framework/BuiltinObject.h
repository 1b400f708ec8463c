#pragma once

// The built-in controls of a form (frame, label, text box, …) and their by-name members.
// Private to the framework library: hosts reach them only through fw::Form and Dispatch.
//
// BuiltinObject holds what every built-in shares (name, placement, colours, font, Click);
// each kind is one small class in BuiltinKinds.cpp with its own member table, found once
// by name through findBuiltinKind().

#include "framework/Dispatch.h"
#include "framework/FormFile.h"
#include "framework/InputBlocker.h"
#include "framework/MemberTable.h"
#include "framework/Value.h"

#include <QPalette>
#include <QPointer>
#include <QRect>
#include <QWidget>

#include <memory>

namespace fw {

// What a built-in needs from the form that holds it.
class BuiltinHost {
public:
    virtual ~BuiltinHost() = default;
    virtual EventSink* eventSink() const = 0;
    virtual QWidget* dialogParent() const = 0;
    virtual InputBlocker& inputBlocker() = 0;
    virtual Font ambientFont() const = 0;
    virtual bool isLoading() const = 0;
};

class BuiltinObject;

// The dispatch identifiers of the built-ins' members; Value is the default member,
// identifier 0, as everywhere in automation.
namespace builtin {
enum Dispid : qint32 {
    Value = 0,
    Name = 1,
    Enabled,
    Visible,
    Left,
    Top,
    Width,
    Height,
    TabIndex,
    Caption,
    Text,
    Min = 12,
    Max,
    BackColor,
    ForeColor,
    Font,
    AutoSize,
    BackStyle,
    Alignment,
    WordWrap,
    Locked,
    MaxLength,
    BorderStyle,
    Picture,
    FileName,
    Filter,
    ShowOpen,
};
}

// How a kind of built-in sits in a form.
struct BuiltinKind {
    const char* name; // as in kind:: (lower case)
    bool container;   // holds other controls
    bool takesFocus;  // belongs in the tab order
    std::unique_ptr<BuiltinObject> (*create)(BuiltinHost* host, const FormItem& item, QWidget* parent);
};

// The kind of that name, without regard to letter case; nullptr for a hosted control's kind.
const BuiltinKind* findBuiltinKind(const QString& kind);

class BuiltinObject : public Dispatch {
public:
    static constexpr qint32 DispidClick = -600;

    // The built-in of item's kind (which must be one of findBuiltinKind's), its widget a
    // child of parent (none for the common dialog).
    static std::unique_ptr<BuiltinObject> create(BuiltinHost* host, const FormItem& item, QWidget* parent);
    // A plain box that says which hosted control belongs there, for one that could not be
    // created.
    static std::unique_ptr<BuiltinObject> createPlaceholder(BuiltinHost* host, const FormItem& item, QWidget* parent);

    ~BuiltinObject() override;

    QWidget* widget() const { return m_widget; }

    // False for a placeholder: the bag belongs to the control that is missing.
    virtual bool takesProperties() const { return true; }
    // Properties of a lower rank are loaded first (a progress bar's range before its value).
    virtual int loadRank(const QString& key) const;

    // The ambient font changed; a control without a font of its own follows it.
    void ambientFontChanged();
    // Shows the widget unless its Visible is False (a widget made inside a form that is
    // already on screen stays hidden until shown).
    void applyVisible();

protected:
    BuiltinObject(BuiltinHost* host, const FormItem& item);
    // The kind's constructor hands over its widget, which then takes the name, the font
    // and the geometry.
    void setWidget(QWidget* widget);

    // Dispatch through the kind's table; the failure names the member and the control.
    template <class K>
    static Value invokeTable(K& object, qint32 dispid, MemberKind kind, QList<Value>& args)
    {
        const MemberTable<K>& table = K::members();
        if (!table.contains(dispid, kind))
            object.notSupported(dispid);
        return table.invoke(object, dispid, kind, args);
    }
    [[noreturn]] void notSupported(qint32 dispid) const;

    // Members shared by kinds, in the order the kinds list them.
    static const MemberTable<BuiltinObject>& nameMembers();       // Name
    static const MemberTable<BuiltinObject>& placementMembers();  // Enabled … TabIndex
    static const MemberTable<BuiltinObject>& colourMembers();     // BackColor, ForeColor
    static const MemberTable<BuiltinObject>& foreColourMembers(); // ForeColor
    static const MemberTable<BuiltinObject>& fontMembers();       // Font
    static InterfaceInfo interfaceNamed(const char* kind);
    [[noreturn]] static void invalidValue();
    // A position (or, with size, an extent) in twips from a property value.
    static int twipsArgument(const Value& value, bool size);

    // What differs between kinds in the shared members.
    // Enabled = False of a container blocks input instead of greying (see InputBlocker).
    virtual bool blocksInsteadOfDisabling() const { return false; }
    virtual quint32 defaultBackColor() const { return 0x8000000Fu; }
    virtual quint32 defaultForeColor() const { return 0x80000012u; }
    // Puts BackColor and ForeColor on the widget; the default suits labels, check boxes
    // and option buttons.
    virtual void applyColors();
    // Applies the colours set so far to p: the back colour to the widget's background role
    // (and to Window unless backToWindow is false), the fore colour to foreRole (none for
    // NoRole) outside the disabled look, which keeps its grey.
    void applyPalette(QPalette& p, bool backToWindow, QPalette::ColorRole foreRole) const;
    virtual void autoSize() {}
    void applyGeometry();
    // Raises Click to the form's sink. From Qt's signal (fromUser) nothing is thrown back
    // into the event loop; from code, the handler's failure is the caller's.
    void raiseClick(bool fromUser);

    BuiltinHost* m_host;
    QString m_name;
    QRect m_twips;
    int m_tabIndex = -1;
    bool m_enabled = true;
    bool m_visible = true;
    quint32 m_back = 0;
    quint32 m_fore = 0;
    bool m_backSet = false;
    bool m_foreSet = false;
    Font m_font;
    bool m_fontSet = false;

private:
    QPointer<QWidget> m_widget;
};

// The one dispatch of every kind: its table, named by the kind's static members().
template <class K>
class BuiltinOf : public BuiltinObject {
public:
    const InterfaceInfo& interfaceInfo() const override { return K::members().info(); }
    Value invoke(qint32 dispid, MemberKind kind, QList<Value>& args) override
    {
        return invokeTable(static_cast<K&>(*this), dispid, kind, args);
    }

protected:
    using BuiltinObject::BuiltinObject;
};

} // namespace fw
