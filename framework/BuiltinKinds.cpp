// One small class per built-in kind: its widget, its own members and what it does
// differently in the shared ones.

#include "framework/BuiltinObject.h"
#include "framework/BuiltinWidgets.h"
#include "framework/Error.h"
#include "framework/Services.h"
#include "framework/Twips.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

#include <iterator>
#include <limits>

namespace fw {

namespace {

// Supplies the built-in control kinds of a form as objects whose members are found by dispid in a
// table. The visible kinds create their Qt widget in the constructor and pass it to setWidget,
// while the common dialog has none. A kind's static members() joins shared member groups with its
// own properties, and ButtonOf shows how a call is routed into that table. A kind is looked up by
// name with findBuiltinKind, whose result carries the make function that constructs the object.
// Captions, texts and check states live in the widget itself, so accessors that need it test
// widget() first: reads then report the member as not supported, and writes do nothing.
const QString String = QStringLiteral("String");
const QString Boolean = QStringLiteral("Boolean");
const QString Integer = QStringLiteral("Integer");
const QString Single = QStringLiteral("Single");
const QString Long = QStringLiteral("Long");

// Gives the constructors of all kinds one common signature, so that a plain function pointer to
// make<K> can sit in the kKinds table. The caller owns the returned object.
template <class K>
std::unique_ptr<BuiltinObject> make(BuiltinHost* host, const FormItem& item, QWidget* parent)
{
    return std::make_unique<K>(host, item, parent);
}

} // namespace

// ---------------------------------------------------------------------------------------
// Frame

class FrameObject final : public BuiltinOf<FrameObject> {
public:
    FrameObject(BuiltinHost* host, const FormItem& item, QWidget* parent) : BuiltinOf(host, item)
    {
        // The widget is created as a Qt child of parent, so Qt deletes it together with parent,
        // whatever the lifetime of this object. That is why the accessors below test the widget
        // instead of taking it for granted.
        setWidget(new FrameWidget(parent));
    }

    static const MemberTable<FrameObject>& members()
    {
        using O = FrameObject;
        // Built once, on the first call, and then shared by all frames for the rest of the
        // program. This works because the accessors capture nothing and receive the object as an
        // argument; a lambda that captured an object's state would tie the shared table to that
        // one object. The String and Boolean constants above must be constructed by then, so
        // members() must not be called from another source file's static initialisation.
        static const MemberTable<O> table = [] {
            MemberTable<O> t(interfaceNamed(kind::Frame));
            t.append(nameMembers());
            t.append(placementMembers());
            t.property(
                QStringLiteral("Caption"), builtin::Caption, String,
                [](const O& o) {
                    // The line after this one dereferences the widget, so the getter depends on
                    // notSupported not returning. The setter has no result to deliver and simply
                    // does nothing without a widget.
                    if (!o.frame())
                        o.notSupported(builtin::Caption);
                    return Value(o.frame()->caption());
                },
                [](O& o, const Value& v) {
                    if (o.frame())
                        o.frame()->setCaption(v.toText());
                });
            t.append(colourMembers());
            t.append(fontMembers());
            return t;
        }();
        return table;
    }

protected:
    bool blocksInsteadOfDisabling() const override { return true; }
    void applyColors() override
    {
        // A frame's ForeColor is its caption's alone: a palette colour would pass on to
        // every label inside.
        if (!frame())
            return;
        QPalette p = frame()->palette();
        // NoRole keeps the fore colour out of the palette; it goes to setCaptionColor below
        // instead.
        applyPalette(p, true, QPalette::NoRole);
        // Without a ForeColor of its own the frame leaves the caption colour alone, and the widget
        // draws with its palette's text colour. The colour is resolved against the application's
        // palette, not the frame's own, which may already carry a changed back colour.
        if (m_foreSet)
            frame()->setCaptionColor(oleToColor(m_fore, QApplication::palette()));
        frame()->setPalette(p);
        // Qt's automatic background fill is on only once a back colour has been set; before that
        // the frame leaves the fill off.
        frame()->setAutoFillBackground(m_backSet);
    }

private:
    FrameWidget* frame() const { return static_cast<FrameWidget*>(widget()); }
};

// ---------------------------------------------------------------------------------------
// Label

class LabelObject final : public BuiltinOf<LabelObject> {
public:
    LabelObject(BuiltinHost* host, const FormItem& item, QWidget* parent) : BuiltinOf(host, item)
    {
        auto* label = new QLabel(parent);
        label->setTextFormat(Qt::PlainText); // captions and status texts are never markup
        // These starting values match m_alignment 0 and m_backStyle 1 below, so the getters agree
        // with the widget before any property is set. Qt's own default would centre the text
        // vertically.
        label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        label->setAutoFillBackground(true);
        setWidget(label);
    }

    static const MemberTable<LabelObject>& members()
    {
        using O = LabelObject;
        static const MemberTable<O> table = [] {
            MemberTable<O> t(interfaceNamed(kind::Label));
            t.append(nameMembers());
            t.append(placementMembers());
            t.property(
                QStringLiteral("Caption"), builtin::Caption, String,
                [](const O& o) {
                    if (!o.label())
                        o.notSupported(builtin::Caption);
                    return Value(o.label()->text());
                },
                [](O& o, const Value& v) {
                    QLabel* l = o.label();
                    const QString text = v.toText();
                    // Status labels are set after every block; an unchanged text costs nothing.
                    if (l && l->text() != text) {
                        l->setText(text);
                        // Must follow setText, because the new size is measured from the text the
                        // label now holds.
                        o.autoSize();
                    }
                });
            t.property(
                QStringLiteral("AutoSize"), builtin::AutoSize, Boolean, [](const O& o) { return Value(o.m_autoSize); },
                [](O& o, const Value& v) {
                    o.m_autoSize = v.toBool();
                    // Switching AutoSize on fits the label at once. Switching it off leaves the
                    // last fitted size, since autoSize returns early.
                    o.autoSize();
                });
            t.property(
                QStringLiteral("BackStyle"), builtin::BackStyle, Integer,
                [](const O& o) { return Value(qint16(o.m_backStyle)); },
                [](O& o, const Value& v) {
                    const qint16 style = v.toInt16();
                    // Checked before anything is stored, so a refused value leaves the previous
                    // style and the painted label as they were. This depends on invalidValue not
                    // returning.
                    if (style != 0 && style != 1)
                        invalidValue();
                    o.m_backStyle = style;
                    o.applyColors();
                });
            t.property(
                QStringLiteral("Alignment"), builtin::Alignment, Integer,
                [](const O& o) { return Value(qint16(o.m_alignment)); },
                [](O& o, const Value& v) {
                    const qint16 a = v.toInt16();
                    if (a < 0 || a > 2)
                        invalidValue();
                    o.m_alignment = a;
                    // The numbers do not run from left to right: 0 is left, 1 is right and 2 is
                    // centred. The text stays at the top in all three cases, so Qt::AlignTop has
                    // to be added each time, as setAlignment replaces both directions.
                    if (QLabel* l = o.label())
                        l->setAlignment((a == 1   ? Qt::AlignRight
                                         : a == 2 ? Qt::AlignHCenter
                                                  : Qt::AlignLeft)
                                        | Qt::AlignTop);
                });
            t.property(
                QStringLiteral("WordWrap"), builtin::WordWrap, Boolean, [](const O& o) { return Value(o.m_wordWrap); },
                [](O& o, const Value& v) {
                    o.m_wordWrap = v.toBool();
                    if (QLabel* l = o.label())
                        l->setWordWrap(o.m_wordWrap);
                    // Runs after setWordWrap, because the height autoSize measures depends on
                    // whether the label wraps.
                    o.autoSize();
                });
            t.append(colourMembers());
            t.append(fontMembers());
            return t;
        }();
        return table;
    }

protected:
    // Fits the label to its text while AutoSize is on. It is called after each change made here to
    // the text, the wrapping or AutoSize itself; a new property that affects the text's extent has
    // to call it too.
    void autoSize() override
    {
        QLabel* l = label();
        if (!l || !m_autoSize)
            return;
        QSize size = l->sizeHint();
        // A wrapping label keeps its width and changes only its height. One that is 200 pixels
        // wide and whose text needs three lines stays 200 wide and becomes as tall as three lines
        // need, whereas sizeHint could choose another width and so other line breaks.
        if (m_wordWrap)
            size = QSize(l->width(), l->heightForWidth(l->width()));
        l->resize(size);
        // Keeps the stored rectangle in twips in step with the widget, which was just resized in
        // pixels. Only the size is replaced; the position stays.
        m_twips.setSize(QSize(pixelsToTwips(size.width()), pixelsToTwips(size.height())));
    }
    void applyColors() override
    {
        if (!label())
            return;
        QPalette p = label()->palette();
        applyPalette(p, true, QPalette::WindowText);
        label()->setPalette(p);
        // BackStyle 0 turns the fill off, so whatever lies behind the label shows through, even
        // when a back colour is set. The colour remains in the palette and appears again with
        // BackStyle 1.
        label()->setAutoFillBackground(m_backStyle != 0);
    }

private:
    QLabel* label() const { return static_cast<QLabel*>(widget()); }

    bool m_autoSize = false;
    int m_backStyle = 1;
    int m_alignment = 0;
    bool m_wordWrap = false;
};

// ---------------------------------------------------------------------------------------
// Text box

class TextBoxObject final : public BuiltinOf<TextBoxObject> {
public:
    TextBoxObject(BuiltinHost* host, const FormItem& item, QWidget* parent) : BuiltinOf(host, item)
    {
        // MaxLength 0 is "no limit": Qt's default of 32767 would cut a long path in silence.
        auto* edit = new QLineEdit(parent);
        edit->setMaxLength(kNoLimit);
        setWidget(edit);
    }

    static const MemberTable<TextBoxObject>& members()
    {
        using O = TextBoxObject;
        static const MemberTable<O> table = [] {
            MemberTable<O> t(interfaceNamed(kind::TextBox));
            t.append(nameMembers());
            t.append(placementMembers());
            t.property(
                QStringLiteral("Text"), builtin::Text, String,
                [](const O& o) { return Value(o.edit(builtin::Text).text()); },
                [](O& o, const Value& v) {
                    const QString text = v.toText();
                    // QLineEdit::setText moves the cursor to the end and drops the selection and
                    // the undo history. Skipping an equal text spares a user who is typing when
                    // the program writes the same value back.
                    if (QLineEdit* e = o.editor(); e && e->text() != text)
                        e->setText(text);
                });
            t.property(
                QStringLiteral("Locked"), builtin::Locked, Boolean,
                [](const O& o) { return Value(o.edit(builtin::Locked).isReadOnly()); },
                [](O& o, const Value& v) {
                    if (QLineEdit* e = o.editor())
                        e->setReadOnly(v.toBool());
                });
            t.property(
                QStringLiteral("MaxLength"), builtin::MaxLength, Long,
                [](const O& o) {
                    const int max = o.edit(builtin::MaxLength).maxLength();
                    // Turns the internal limit back into the value callers know. Setting MaxLength
                    // to 0 stores 2147483647 in the widget and reads back as 0, while a limit of
                    // 40 is stored and read as 40.
                    return Value(qint32(max == kNoLimit ? 0 : max));
                },
                [](O& o, const Value& v) {
                    if (QLineEdit* e = o.editor()) {
                        const qint32 max = v.toInt32();
                        if (max < 0)
                            invalidValue();
                        // Qt cuts a text that is already longer than the new limit, so lowering
                        // MaxLength can change Text as well.
                        e->setMaxLength(max == 0 ? kNoLimit : max);
                    }
                });
            t.append(colourMembers());
            t.append(fontMembers());
            return t;
        }();
        return table;
    }

protected:
    quint32 defaultBackColor() const override { return 0x80000005u; }
    quint32 defaultForeColor() const override { return 0x80000008u; }
    void applyColors() override
    {
        if (!editor())
            return;
        QPalette p = editor()->palette();
        applyPalette(p, false, QPalette::Text);
        editor()->setPalette(p);
    }

private:
    static constexpr int kNoLimit = std::numeric_limits<int>::max();
    QLineEdit* editor() const { return static_cast<QLineEdit*>(widget()); }
    // Used by the getters, which must have a widget to answer; the dispid only tells notSupported
    // which member was asked for. The setters use editor() instead and skip a missing widget.
    const QLineEdit& edit(qint32 dispid) const
    {
        if (!editor())
            notSupported(dispid);
        return *editor();
    }
};

// ---------------------------------------------------------------------------------------
// Check box, option button, push button: a Qt button that raises Click when clicked

class ButtonObject : public BuiltinObject {
protected:
    ButtonObject(BuiltinHost* host, const FormItem& item, QAbstractButton* button) : BuiltinObject(host, item)
    {
        // The clicked signal comes from the user's clicks but not from setChecked or
        // setCheckState, so the Value setters below raise Click themselves and nothing is raised
        // twice. With the button as context, the connection ends when the button is destroyed. The
        // lambda holds this, so the button must not emit after this object is gone.
        QObject::connect(button, &QAbstractButton::clicked, button, [this] { raiseClick(true); });
        // Runs before the derived class's own part is constructed. A virtual function called from
        // here would resolve to ButtonObject's version, not to an override in a class such as
        // CheckBoxObject.
        setWidget(button);
    }
    QAbstractButton* button() const { return static_cast<QAbstractButton*>(widget()); }

    // A group without an interface of its own, written against ButtonObject so that the three
    // button kinds can append it to their tables. The text goes to Qt unchanged, and Qt reads an
    // ampersand in it as the mark of the shortcut letter.
    static const MemberTable<ButtonObject>& captionMembers()
    {
        using O = ButtonObject;
        static const MemberTable<O> table = [] {
            MemberTable<O> t;
            t.property(
                QStringLiteral("Caption"), builtin::Caption, String,
                [](const O& o) {
                    if (!o.button())
                        o.notSupported(builtin::Caption);
                    return Value(o.button()->text());
                },
                [](O& o, const Value& v) {
                    const QString text = v.toText();
                    if (QAbstractButton* b = o.button(); b && b->text() != text)
                        b->setText(text);
                });
            return t;
        }();
        return table;
    }
};

// Gives a button kind its interface and its dispatch from K::members(), found at compile time. K
// must be the class that derives from ButtonOf<K>, as in ButtonOf<CheckBoxObject>, otherwise the
// static_cast in invoke is undefined behaviour.
template <class K>
class ButtonOf : public ButtonObject {
public:
    const InterfaceInfo& interfaceInfo() const override { return K::members().info(); }
    Value invoke(qint32 dispid, MemberKind kind, QList<Value>& args) override
    {
        return invokeTable(static_cast<K&>(*this), dispid, kind, args);
    }

protected:
    using ButtonObject::ButtonObject;
};

class CheckBoxObject final : public ButtonOf<CheckBoxObject> {
public:
    CheckBoxObject(BuiltinHost* host, const FormItem& item, QWidget* parent)
        : ButtonOf(host, item, new QCheckBox(parent))
    {}

    static const MemberTable<CheckBoxObject>& members()
    {
        using O = CheckBoxObject;
        static const MemberTable<O> table = [] {
            // Marks Value as the default member, the one meant when the control is used without
            // naming a member.
            PropertyOptions byDefault;
            byDefault.flags = MemberDefault;
            MemberTable<O> t(interfaceNamed(kind::CheckBox));
            t.append(nameMembers());
            t.append(placementMembers());
            t.append(captionMembers());
            t.property(
                QStringLiteral("Value"), builtin::Value, Integer,
                [](const O& o) {
                    if (!o.box())
                        o.notSupported(builtin::Value);
                    const Qt::CheckState s = o.box()->checkState();
                    return Value(qint16(s == Qt::Checked ? 1 : s == Qt::PartiallyChecked ? 2 : 0));
                },
                [](O& o, const Value& v) {
                    QCheckBox* c = o.box();
                    // Tested before the value is converted, so without a widget even a value
                    // outside 0 to 2 is ignored and not refused.
                    if (!c)
                        return;
                    const qint16 value = v.toInt16();
                    if (value < 0 || value > 2)
                        invalidValue();
                    const Qt::CheckState state = value == 1   ? Qt::Checked
                                                 : value == 2 ? Qt::PartiallyChecked
                                                              : Qt::Unchecked;
                    // Only a real change counts. Writing 2 to an unchecked box sets the partial
                    // state and raises Click once; writing 2 again does neither. This also ends
                    // the recursion when a Click handler writes back the value it has just read.
                    if (c->checkState() != state) {
                        c->setCheckState(state);
                        // Raised after the state is set, so a handler that reads Value sees the
                        // new one. The argument false tells raiseClick that the change came from
                        // the program and not from the user.
                        o.raiseClick(false); // as a user's click would
                    }
                },
                byDefault);
            t.append(colourMembers());
            t.append(fontMembers());
            return t;
        }();
        return table;
    }

private:
    QCheckBox* box() const { return static_cast<QCheckBox*>(widget()); }
};

class OptionButtonObject final : public ButtonOf<OptionButtonObject> {
public:
    OptionButtonObject(BuiltinHost* host, const FormItem& item, QWidget* parent)
        : ButtonOf(host, item, new QRadioButton(parent))
    {}

    static const MemberTable<OptionButtonObject>& members()
    {
        using O = OptionButtonObject;
        static const MemberTable<O> table = [] {
            PropertyOptions byDefault;
            byDefault.flags = MemberDefault;
            MemberTable<O> t(interfaceNamed(kind::OptionButton));
            t.append(nameMembers());
            t.append(placementMembers());
            t.append(captionMembers());
            t.property(
                QStringLiteral("Value"), builtin::Value, Boolean,
                [](const O& o) {
                    if (!o.option())
                        o.notSupported(builtin::Value);
                    return Value(o.option()->isChecked());
                },
                [](O& o, const Value& v) {
                    QRadioButton* r = o.option();
                    if (!r)
                        return;
                    const bool on = v.toBool();
                    if (on && !r->isChecked()) {
                        r->setChecked(true); // clears the other options of its container
                        // Only the option that was switched on raises Click from here. The one
                        // that Qt clears in turn emits no clicked signal and so raises none.
                        o.raiseClick(false);
                    } else if (!on && r->isChecked()) {
                        // Qt refuses to uncheck the checked button of an auto-exclusive group, so
                        // setChecked(false) alone would have no effect. Exclusivity is lifted for
                        // that one call and must be restored, or this option would no longer clear
                        // its neighbours. Afterwards no option of the container need be checked,
                        // and no Click is raised.
                        r->setAutoExclusive(false);
                        r->setChecked(false);
                        r->setAutoExclusive(true);
                    }
                },
                byDefault);
            t.append(colourMembers());
            t.append(fontMembers());
            return t;
        }();
        return table;
    }

private:
    QRadioButton* option() const { return static_cast<QRadioButton*>(widget()); }
};

class PushButtonObject final : public ButtonOf<PushButtonObject> {
public:
    PushButtonObject(BuiltinHost* host, const FormItem& item, QWidget* parent)
        : ButtonOf(host, item, new QPushButton(parent))
    {}

    static const MemberTable<PushButtonObject>& members()
    {
        using O = PushButtonObject;
        static const MemberTable<O> table = [] {
            MemberTable<O> t(interfaceNamed(kind::PushButton));
            t.append(nameMembers());
            t.append(placementMembers());
            t.append(captionMembers());
            // A push button offers the font members but not the colour members, so BackColor and
            // ForeColor are not added to its table here.
            t.append(fontMembers());
            return t;
        }();
        return table;
    }
};

// ---------------------------------------------------------------------------------------
// Picture box

class PictureBoxObject final : public BuiltinOf<PictureBoxObject> {
public:
    PictureBoxObject(BuiltinHost* host, const FormItem& item, QWidget* parent) : BuiltinOf(host, item)
    {
        setWidget(new PictureBoxWidget(parent));
    }

    static const MemberTable<PictureBoxObject>& members()
    {
        using O = PictureBoxObject;
        static const MemberTable<O> table = [] {
            MemberTable<O> t(interfaceNamed(kind::PictureBox));
            t.append(nameMembers());
            t.append(placementMembers());
            t.property(
                QStringLiteral("BorderStyle"), builtin::BorderStyle, Integer,
                [](const O& o) { return Value(qint16(o.box(builtin::BorderStyle).borderStyle())); },
                [](O& o, const Value& v) {
                    if (PictureBoxWidget* p = o.picture()) {
                        const qint16 style = v.toInt16();
                        if (style != 0 && style != 1)
                            invalidValue();
                        p->setBorderStyle(style);
                    }
                });
            t.property(
                QStringLiteral("Picture"), builtin::Picture, QStringLiteral("Picture"),
                [](const O& o) { return Value(o.box(builtin::Picture).picture()); },
                [](O& o, const Value& v) {
                    if (PictureBoxWidget* p = o.picture())
                        p->setPicture(v.toPicture());
                });
            // The back colour is the box's own fill (the status light), not a palette's.
            t.property(
                QStringLiteral("BackColor"), builtin::BackColor, QStringLiteral("OLE_COLOR"),
                [](const O& o) {
                    // The widget holds the current colour. Unlike the Picture and BorderStyle
                    // getters, this one can answer without a widget, from the stored colour or the
                    // default.
                    if (const PictureBoxWidget* p = o.picture())
                        return Value::oleColor(p->backColor());
                    return Value::oleColor(o.m_backSet ? o.m_back : o.defaultBackColor());
                },
                [](O& o, const Value& v) {
                    if (PictureBoxWidget* p = o.picture())
                        p->setBackColor(v.toOleColor());
                });
            // Only the fore colour part of the shared colour members is taken, because BackColor
            // is defined just above with accessors of its own.
            t.append(foreColourMembers());
            return t;
        }();
        return table;
    }

protected:
    bool blocksInsteadOfDisabling() const override { return true; }
    // Deliberately empty: BackColor goes straight to the widget through setBackColor, so there is
    // no palette to update.
    void applyColors() override {}

private:
    PictureBoxWidget* picture() const { return static_cast<PictureBoxWidget*>(widget()); }
    const PictureBoxWidget& box(qint32 dispid) const
    {
        if (!picture())
            notSupported(dispid);
        return *picture();
    }
};

// ---------------------------------------------------------------------------------------
// Progress bar

class ProgressBarObject final : public BuiltinOf<ProgressBarObject> {
public:
    ProgressBarObject(BuiltinHost* host, const FormItem& item, QWidget* parent) : BuiltinOf(host, item)
    {
        setWidget(new ProgressBarWidget(parent));
    }

    static const MemberTable<ProgressBarObject>& members()
    {
        using O = ProgressBarObject;
        static const MemberTable<O> table = [] {
            PropertyOptions byDefault;
            byDefault.flags = MemberDefault;
            MemberTable<O> t(interfaceNamed(kind::ProgressBar));
            t.append(nameMembers());
            t.append(placementMembers());
            t.property(
                QStringLiteral("Value"), builtin::Value, Single,
                [](const O& o) { return Value(o.progress(builtin::Value).exactValue()); },
                [](O& o, const Value& v) {
                    if (ProgressBarWidget* p = o.bar())
                        p->setExactValue(v.toSingle());
                },
                byDefault);
            t.property(
                QStringLiteral("Min"), builtin::Min, Single,
                [](const O& o) { return Value(o.progress(builtin::Min).exactMinimum()); },
                [](O& o, const Value& v) {
                    // Min and Max are set one at a time, each checked against the current value of
                    // the other, and setExactRange refuses Min ≥ Max. To move a bar from 0–100 to
                    // 200–300, Max has to be set first: Min = 200 would be refused against the old
                    // Max of 100.
                    if (ProgressBarWidget* p = o.bar())
                        p->setExactRange(v.toSingle(), p->exactMaximum());
                });
            t.property(
                QStringLiteral("Max"), builtin::Max, Single,
                [](const O& o) { return Value(o.progress(builtin::Max).exactMaximum()); },
                [](O& o, const Value& v) {
                    if (ProgressBarWidget* p = o.bar())
                        p->setExactRange(p->exactMinimum(), v.toSingle());
                });
            return t;
        }();
        return table;
    }

    // Ranks Min and Max ahead of the other properties of a loaded form, because Value is checked
    // against the range in force. With Min 0, Max 200 and Value 150, setting Value first would be
    // refused against the initial maximum of 100. The names are compared without regard to case.
    int loadRank(const QString& key) const override
    {
        const auto is = [&](const char* name) { return key.compare(QLatin1String(name), Qt::CaseInsensitive) == 0; };
        return is("Min") || is("Max") ? 0 : 1;
    }

protected:
    bool blocksInsteadOfDisabling() const override { return true; }

private:
    ProgressBarWidget* bar() const { return static_cast<ProgressBarWidget*>(widget()); }
    const ProgressBarWidget& progress(qint32 dispid) const
    {
        if (!bar())
            notSupported(dispid);
        return *bar();
    }
};

// ---------------------------------------------------------------------------------------
// Common dialog: no visible part, only the open-file box

class CommonDialogObject final : public BuiltinOf<CommonDialogObject> {
public:
    // The parent goes unused and setWidget is never called, so widget() stays null. For the same
    // reason the table has no placement, colour or font members.
    CommonDialogObject(BuiltinHost* host, const FormItem& item, QWidget*) : BuiltinOf(host, item) {}

    static const MemberTable<CommonDialogObject>& members()
    {
        using O = CommonDialogObject;
        static const MemberTable<O> table = [] {
            MemberTable<O> t(interfaceNamed(kind::CommonDialog));
            t.append(nameMembers());
            t.property(
                QStringLiteral("FileName"), builtin::FileName, String, [](const O& o) { return Value(o.m_fileName); },
                [](O& o, const Value& v) { o.m_fileName = v.toText(); });
            t.property(
                QStringLiteral("Filter"), builtin::Filter, String, [](const O& o) { return Value(o.m_filter); },
                [](O& o, const Value& v) { o.m_filter = v.toText(); });
            t.method(QStringLiteral("ShowOpen"), builtin::ShowOpen, {}, [](O& o, QList<Value>&) {
                // The box works on a copy that starts with the current FileName. On Cancel the
                // copy is dropped and the error is thrown before the assignment, so FileName keeps
                // its earlier value; callers have to expect the Cancelled error as an ordinary
                // outcome.
                QString name = o.m_fileName;
                if (!Services::current().openFileBox(o.m_host->dialogParent(), o.m_filter, &name))
                    throw Error(ErrorCode::Cancelled, QStringLiteral("Cancel was selected."));
                o.m_fileName = name;
                return Value();
            });
            return t;
        }();
        return table;
    }

private:
    QString m_fileName;
    QString m_filter;
};

// ---------------------------------------------------------------------------------------
// Placeholder of a hosted control that could not be created

class PlaceholderObject final : public BuiltinOf<PlaceholderObject> {
public:
    PlaceholderObject(BuiltinHost* host, const FormItem& item, QWidget* parent) : BuiltinOf(host, item)
    {
        auto* box = new QLabel(parent);
        box->setTextFormat(Qt::PlainText);
        box->setFrameStyle(QFrame::Box | QFrame::Plain);
        box->setAlignment(Qt::AlignCenter);
        box->setWordWrap(true);
        // Shows the control's name with its kind below it, so that the form itself tells which
        // control could not be created. Plain text format keeps either string from being read as
        // markup.
        box->setText(item.name + u'\n' + item.kind);
        QPalette p = box->palette();
        p.setColor(QPalette::WindowText, Qt::darkGray);
        box->setPalette(p);
        setWidget(box);
    }

    static const MemberTable<PlaceholderObject>& members()
    {
        using O = PlaceholderObject;
        static const MemberTable<O> table = [] {
            MemberTable<O> t(interfaceNamed("placeholder"));
            t.append(nameMembers());
            t.append(placementMembers());
            return t;
        }();
        return table;
    }

    // The object knows only the name and placement members, so properties stored for the hosted
    // control would find no counterpart here.
    bool takesProperties() const override { return false; }
};

// Defined in this file because PlaceholderObject is declared nowhere else. The placeholder has no
// row in kKinds, so this function is the way to create one and findBuiltinKind does not offer it.
std::unique_ptr<BuiltinObject> BuiltinObject::createPlaceholder(BuiltinHost* host, const FormItem& item,
                                                                QWidget* parent)
{
    return std::make_unique<PlaceholderObject>(host, item, parent);
}

// ---------------------------------------------------------------------------------------
// The kinds by name

namespace {
// A new kind needs a row here to be found by name. The two flags are given by position, in the
// order BuiltinKind declares them; as both are bool, swapping them would still compile. The rows
// store the address of make<K>, so no object or member table is built until a kind is used.
const BuiltinKind kKinds[] = {
    {kind::Frame, true, false, make<FrameObject>},
    {kind::Label, false, false, make<LabelObject>},
    {kind::TextBox, false, true, make<TextBoxObject>},
    {kind::CheckBox, false, true, make<CheckBoxObject>},
    {kind::OptionButton, false, true, make<OptionButtonObject>},
    {kind::PushButton, false, true, make<PushButtonObject>},
    {kind::PictureBox, true, false, make<PictureBoxObject>},
    {kind::ProgressBar, false, false, make<ProgressBarObject>},
    {kind::CommonDialog, false, false, make<CommonDialogObject>},
};
} // namespace

// Compares names without regard to case and returns null for a name that is not in the table,
// which the caller must test. The pointer refers to a static array, so it stays valid while the
// program runs and must not be deleted.
const BuiltinKind* findBuiltinKind(const QString& name)
{
    for (const BuiltinKind& k : kKinds) {
        if (name.compare(QLatin1String(k.name), Qt::CaseInsensitive) == 0)
            return &k;
    }
    return nullptr;
}

} // namespace fw
