// The command control: creation, its members (properties and methods, one table),
// persistence and Show, and the events it raises to its host.

#include "buttonctl/command_p.h"

#include "buttonctl/Guids.h"
#include "framework/Error.h"

#include <QPainter>
#include <QPointer>

#include <cmath>

namespace lumisk {

namespace {

constexpr quint32 kWindowColor = 0x80000005u;
constexpr quint32 kButtonTextColor = 0x80000012u;
const QColor kDisabledCaption(161, 161, 146);

fw::Error invalidValue() { return fw::Error(fw::ErrorCode::InvalidArgument, QStringLiteral("Invalid property value")); }

// A font of no size (or of an absurd one) cannot be drawn.
bool drawableSize(float points) { return std::isfinite(points) && points > 0 && points <= 2160; }

fw::MemberTable<command> buildMembers()
{
    using fw::Value;
    using K = fw::MemberKind;
    fw::MemberTable<command> t(QStringLiteral("_command"), kIidCommand, fw::InterfaceDual | fw::InterfaceHidden);
    fw::PropertyOptions object;
    object.put = K::PropertyPutRef;
    fw::PropertyOptions notBrowsed;
    notBrowsed.flags = fw::MemberNonBrowsable;
    auto name = [](const char* text) { return QString::fromUtf8(text); };

    t.property(
        name("Font"), dispid::Font, name("StdFont"), [](const command& c) { return Value(c.captionFont()); },
        [](command& c, const Value& v) { c.setCaptionFont(v.toFont()); }, object);
    t.property(
        name("icon"), dispid::icon, name("StdPicture"), [](const command& c) { return Value(c.icon()); },
        [](command& c, const Value& v) { c.setIcon(v.toPicture()); }, object);
    t.property(
        name("图"), dispid::图, name("图标type"), [](const command& c) { return Value(c.图()); },
        [](command& c, const Value& v) { c.set图(v.toInt32()); });
    t.property(
        name("风格"), dispid::风格, name("风格type"), [](const command& c) { return Value(c.风格()); },
        [](command& c, const Value& v) { c.set风格(v.toInt32()); });
    t.property(
        name("虚线框"), dispid::虚线框, name("虚线框type"), [](const command& c) { return Value(c.虚线框()); },
        [](command& c, const Value& v) { c.set虚线框(v.toInt32()); },
        {K::PropertyPut, fw::NoMemberFlags, name("一般windows里面在点击按钮时都有虚线框，如果嫌它不好看，可以去掉。")});
    // Enabled lists its write ahead of its read; hosts bound to the vtable rely on it.
    t.property(
        name("Enabled"), dispid::Enabled, name("Boolean"), [](const command& c) { return Value(c.enabledProperty()); },
        [](command& c, const Value& v) { c.setEnabledProperty(v.toBool()); },
        {K::PropertyPut, fw::NoMemberFlags, QString(), /*putListedFirst=*/true});
    // Reading 蓝色框 applies the resting-face rule: a read that changes the face.
    t.property(
        name("蓝色框"), dispid::蓝色框, name("蓝色框type"),
        [](const command& c) { return Value(const_cast<command&>(c).蓝色框()); },
        [](command& c, const Value& v) { c.set蓝色框(v.toInt32()); },
        {K::PropertyPut, fw::NoMemberFlags, name("一直有蓝色边框的，适用于 默认 的按钮，即按下 回车 即确定 的按钮")});
    t.property(
        name("Caption"), dispid::Caption, name("String"), [](const command& c) { return Value(c.caption()); },
        [](command& c, const Value& v) { c.setCaption(v.toText()); });
    t.property(
        name("FontBold"), dispid::FontBold, name("Boolean"), [](const command& c) { return Value(c.fontBold()); },
        [](command& c, const Value& v) { c.setFontBold(v.toBool()); }, notBrowsed);
    t.property(
        name("FontItalic"), dispid::FontItalic, name("Boolean"), [](const command& c) { return Value(c.fontItalic()); },
        [](command& c, const Value& v) { c.setFontItalic(v.toBool()); }, notBrowsed);
    t.property(
        name("FontName"), dispid::FontName, name("String"), [](const command& c) { return Value(c.fontName()); },
        [](command& c, const Value& v) { c.setFontName(v.toText()); }, notBrowsed);
    t.property(
        name("FontSize"), dispid::FontSize, name("Single"), [](const command& c) { return Value(c.fontSize()); },
        [](command& c, const Value& v) { c.setFontSize(v.toSingle()); }, notBrowsed);
    t.property(
        name("FontStrikethru"), dispid::FontStrikethru, name("Boolean"),
        [](const command& c) { return Value(c.fontStrikethru()); },
        [](command& c, const Value& v) { c.setFontStrikethru(v.toBool()); }, notBrowsed);
    t.property(
        name("FontUnderline"), dispid::FontUnderline, name("Boolean"),
        [](const command& c) { return Value(c.fontUnderline()); },
        [](command& c, const Value& v) { c.setFontUnderline(v.toBool()); }, notBrowsed);
    t.property(
        name("ForeColor"), dispid::ForeColor, name("OLE_COLOR"),
        [](const command& c) { return Value::oleColor(c.foreColor()); },
        [](command& c, const Value& v) { c.setForeColor(v.toOleColor()); });

    t.method(name("changeit"), dispid::changeit, {fw::ParamInfo{name("num"), name("状态"), true, false}},
             [](command& c, QList<Value>& args) {
                 qint32 num = args[0].toInt32();
                 c.changeit(num);
                 return Value();
             });
    t.method(name("change风格"), dispid::change风格, {fw::ParamInfo{name("NewValue"), name("风格type"), true, false}},
             [](command& c, QList<Value>& args) {
                 qint32 style = args[0].toInt32();
                 c.change风格(style);
                 return Value();
             });
    t.method(name("处理图标"), dispid::处理图标, {}, [](command& c, QList<Value>&) {
        c.处理图标();
        return Value();
    });
    return t;
}

} // namespace

const fw::MemberTable<command>& commandMembers()
{
    static const fw::MemberTable<command> table = buildMembers();
    return table;
}

// ---------------------------------------------------------------------------------------
// Creation

commandPrivate::commandPrivate(command* owner) : q(owner), foreColor(kButtonTextColor) {}

command::command(QWidget* parent) : fw::Control(parent), d(std::make_unique<commandPrivate>(this))
{
    fw::installFontSubstitutions();
    setFocusPolicy(Qt::StrongFocus);
    setMouseTracking(true);
    setAttribute(Qt::WA_OpaquePaintEvent);
    d->canvas.setBackColor(fw::oleToColor(kWindowColor));

    // Created bottom first: overlay, caption, then the focus-frame lines on top.
    d->forwarder = new detail::InputForwarder(d.get(), this);
    d->overlay = new QWidget(this);
    d->overlay->setObjectName(QStringLiteral("表皮"));
    d->forwarder->watch(d->overlay);
    d->text = new QLabel(this);
    d->text->setObjectName(QStringLiteral("text"));
    d->text->setTextFormat(Qt::PlainText);
    d->text->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    d->text->setWordWrap(true);
    d->text->setAutoFillBackground(false);
    d->text->setContentsMargins(0, 0, 0, 0);
    d->text->setMargin(0);
    d->text->setIndent(0);
    d->forwarder->watch(d->text);
    const char* const lineNames[4] = {"lleft", "Lright", "Lup", "Ldown"};
    for (size_t i = 0; i < d->lines.size(); ++i) {
        d->lines[i] = new detail::FocusLine(this);
        d->lines[i]->setObjectName(QString::fromLatin1(lineNames[i]));
        d->lines[i]->hide();
    }

    // A placeholder that every saved instance overwrites.
    d->caption = QStringLiteral("command");
    d->text->setText(d->caption);
    d->font = ambientFont();
    d->text->setFont(d->font.toQFont());
    d->applyForeColor();
    d->pictureRect = QRectF(0, 0, 15, 15);

    setTwipsSize(2355, 405);
}

command::~command() = default;

const fw::InterfaceInfo& command::interfaceInfo() const { return commandMembers().info(); }

fw::Value command::invoke(qint32 id, fw::MemberKind kind, QList<fw::Value>& args)
{
    return commandMembers().invoke(*this, id, kind, args);
}

QList<QUuid> command::propertyPages() const { return {kClsidPage}; }

// ---------------------------------------------------------------------------------------
// Properties

void commandPrivate::notify(const QString& property)
{
    if (!quiet)
        q->notifyPropertyChanged(property);
}

fw::Font command::captionFont() const { return d->font; }

void command::setCaptionFont(const fw::Font& font)
{
    d->font = font;
    d->applyFont();
    d->notify(QStringLiteral("Font"));
}

fw::Picture command::icon() const { return d->picture; }

void command::setIcon(const fw::Picture& picture)
{
    QPointer<command> self(this);
    d->picture = picture;
    处理图标(); // raises Resize, whose handler may delete the control
    if (self)
        d->notify(QStringLiteral("icon"));
}

qint32 command::图() const { return d->layout; }

void command::set图(qint32 value)
{
    QPointer<command> self(this);
    d->layout = value;
    处理图标();
    if (self)
        d->notify(QStringLiteral("图"));
}

qint32 command::风格() const { return d->style; }

void command::set风格(qint32 value)
{
    d->style = value;
    change风格(value);
    // The normal interior a release restores must be the new style's, not the one saved at
    // the last Show.
    if (d->style >= 0 && d->style < kStyleCount)
        d->black = Skin::instance().piece(d->style, Piece::Inner, 白色);
    d->notify(QStringLiteral("风格"));
}

qint32 command::虚线框() const { return d->dotFrame; }

void command::set虚线框(qint32 value)
{
    d->dotFrame = value;
    d->notify(QStringLiteral("虚线框"));
}

qint32 command::蓝色框()
{
    d->restingFaceRule();
    return d->blueFrame;
}

void command::set蓝色框(qint32 value)
{
    d->blueFrame = value;
    d->notify(QStringLiteral("蓝色框"));
}

bool command::enabledProperty() const
{
    // The control's own state, as a window's is: a disabled container does not count.
    return !testAttribute(Qt::WA_ForceDisabled);
}

void command::setEnabledProperty(bool enabled)
{
    setEnabled(enabled);
    if (!enabled) {
        // A disabled control gets no release, so a press in hand ends here: neither the
        // content offset nor the pressed state outlives it into the next enabling.
        d->setContentShifted(false);
        d->pressed = false;
        d->tracking = false;
        d->releaseConsumed = false;
        d->mouseOver = false;
        d->setInteriorPressed(false);
        qint32 none = kDisabledFace;
        changeit(none);
        d->drawDisabledFace();
        d->foreColor = fw::colorToOle(kDisabledCaption);
        d->applyForeColor();
    } else {
        d->foreColor = kButtonTextColor;
        d->applyForeColor();
        // The focused control keeps the face of the focus: the blue face follows the real
        // focus, also when a host enables a control that is already enabled and focused.
        if (d->hasFocus && hasFocus() && !d->mouseOver && !d->faceShown(蓝色))
            d->show(蓝色);
        else if (!d->hasFocus)
            d->restingFaceRule();
    }
    d->notify(QStringLiteral("Enabled"));
}

QString command::caption() const { return d->caption; }

void command::setCaption(const QString& caption)
{
    d->caption = caption;
    d->text->setText(caption);
    d->measureCaption();
    处理图标();
}

bool command::fontBold() const { return d->font.bold(); }

void command::setFontBold(bool on)
{
    d->font.setBold(on);
    d->applyFont();
    d->notify(QStringLiteral("FontBold"));
}

bool command::fontItalic() const { return d->font.italic; }

void command::setFontItalic(bool on)
{
    d->font.italic = on;
    d->applyFont();
    d->notify(QStringLiteral("FontItalic"));
}

QString command::fontName() const { return d->font.name; }

void command::setFontName(const QString& name)
{
    if (name.trimmed().isEmpty())
        throw invalidValue();
    d->font.name = name;
    d->applyFont();
    d->notify(QStringLiteral("FontName"));
}

float command::fontSize() const { return d->font.size; }

void command::setFontSize(float points)
{
    // The font keeps its size.
    if (!drawableSize(points))
        throw invalidValue();
    d->font.size = points;
    d->applyFont();
    d->notify(QStringLiteral("FontSize"));
}

bool command::fontStrikethru() const { return d->font.strikethrough; }

void command::setFontStrikethru(bool on)
{
    d->font.strikethrough = on;
    d->applyFont();
    d->notify(QStringLiteral("FontStrikethru"));
}

bool command::fontUnderline() const { return d->font.underline; }

void command::setFontUnderline(bool on)
{
    d->font.underline = on;
    d->applyFont();
    d->notify(QStringLiteral("FontUnderline"));
}

quint32 command::foreColor() const { return d->foreColor; }

void command::setForeColor(quint32 ole)
{
    d->foreColor = ole;
    d->applyForeColor();
    d->notify(QStringLiteral("ForeColor"));
}

// ---------------------------------------------------------------------------------------
// Persistence

namespace {

struct BagKey {
    const char* key;
    fw::Value def;      // empty: no default, always written / read only when present
    bool quiet = false; // loaded onto the caption directly, with no notification
};

} // namespace

void command::writeProperties(fw::PropertyBag& bag)
{
    // Every value is read through its property, so saving 蓝色框 applies the resting-face
    // rule as any read of it does.
    const BagKey keys[] = {
        {"蓝色框", {}},
        {"虚线框", {}},
        {"Caption", {}},
        {"Enabled", fw::Value(true)},
        {"风格", fw::Value(qint32(天蓝色))},
        {"图", {}},
        {"icon", fw::Value(fw::Picture())},
        {"Font", fw::Value(ambientFont())},
        {"FontBold", fw::Value(false)},
        {"FontItalic", fw::Value(false)},
        {"FontName", fw::Value(QString())},
        {"FontSize", fw::Value(0.0f)},
        {"FontStrikethru", fw::Value(false)},
        {"FontUnderline", fw::Value(false)},
        {"ForeColor", fw::Value::oleColor(kButtonTextColor)},
    };
    for (const BagKey& k : keys) {
        const QString key = QString::fromUtf8(k.key);
        const fw::Value value = propertyByName(key);
        if (k.def.isEmpty())
            bag.write(key, value);
        else
            bag.write(key, value, k.def);
    }
}

void command::readProperties(const fw::PropertyBag& bag)
{
    // Font first, its attributes after the rest so they override it, ForeColor last so a
    // saved grey caption wins over the colour the Enabled step chose.
    const BagKey steps[] = {
        {"Font", fw::Value(ambientFont()), true},
        {"虚线框", {}},
        {"蓝色框", {}},
        {"Caption", {}},
        {"Enabled", fw::Value(true)},
        {"风格", fw::Value(qint32(天蓝色))},
        {"图", {}},
        {"icon", fw::Value(fw::Picture())},
        {"FontBold", fw::Value(false), true},
        {"FontItalic", fw::Value(false), true},
        {"FontName", fw::Value(QString()), true},
        {"FontSize", fw::Value(0.0f), true},
        {"FontStrikethru", fw::Value(false), true},
        {"FontUnderline", fw::Value(false), true},
        {"ForeColor", fw::Value::oleColor(kButtonTextColor), true},
    };
    QPointer<command> self(this);
    // Each step stands alone: a missing key, a value of the wrong kind or a rejected
    // assignment skips that step and keeps what was there.
    for (const BagKey& step : steps) {
        const QString key = QString::fromUtf8(step.key);
        if (step.def.isEmpty() && !bag.contains(key))
            continue;
        d->quiet = step.quiet;
        try {
            setPropertyByName(key, bag.read(key, step.def));
        } catch (...) {
        }
        // A handler of Resize (raised by a relayout) may have deleted the control.
        if (!self)
            return;
        d->quiet = false;
    }
}

void command::showNotify()
{
    if (enabledProperty())
        d->restingFaceRule();
    d->black = d->face.picture(Piece::Inner, 白色);
    qint32 style = d->style;
    change风格(style);
    // An instance that was never loaded has no interior before its first Show; without
    // this its first release would blank the face.
    if (d->black.isNull() && !d->pressed)
        d->black = d->face.picture(Piece::Inner, 白色);
}

// ---------------------------------------------------------------------------------------
// Events to the host

namespace {

// Nothing a handler throws may cross the event loop.
template <class Raise>
void raiseContained(Raise&& raise)
{
    try {
        raise();
    } catch (const std::exception& e) {
        qWarning("Lumisk: an event handler failed: %s", e.what());
    } catch (...) {
        qWarning("Lumisk: an event handler failed");
    }
}

} // namespace

bool commandPrivate::fire(qint32 id)
{
    QPointer<command> self(q);
    QList<fw::Value> args;
    raiseContained([&] { q->raiseEvent(id, args); });
    if (!self)
        return false;
    switch (id) {
    case dispid::Click:
        emit q->Click();
        break;
    case dispid::MouseGoOut:
        emit q->MouseGoOut();
        break;
    case dispid::mouseIsOver:
        emit q->mouseIsOver();
        break;
    case dispid::DblClick:
        emit q->DblClick();
        break;
    case dispid::Resize:
        emit q->Resize();
        break;
    default:
        break;
    }
    return !self.isNull();
}

bool commandPrivate::fireMouse(qint32 id, short button, short shift, float x, float y)
{
    QPointer<command> self(q);
    QList<fw::Value> args{fw::Value(qint16(button)), fw::Value(qint16(shift)), fw::Value(x), fw::Value(y)};
    raiseContained([&] {
        q->raiseEvent(id, args);
        button = args.value(0).toInt16();
        shift = args.value(1).toInt16();
        x = args.value(2).toSingle();
        y = args.value(3).toSingle();
    });
    if (!self)
        return false;
    switch (id) {
    case dispid::MouseDown:
        emit q->MouseDown(button, shift, x, y);
        break;
    case dispid::MouseUp:
        emit q->MouseUp(button, shift, x, y);
        break;
    case dispid::MouseMove:
        emit q->MouseMove(button, shift, x, y);
        break;
    default:
        break;
    }
    return !self.isNull();
}

bool commandPrivate::fireKey(qint32 id, short& keyCode, short shift)
{
    QPointer<command> self(q);
    QList<fw::Value> args{fw::Value(qint16(keyCode))};
    if (id != dispid::KeyPress)
        args << fw::Value(qint16(shift));
    raiseContained([&] { q->raiseEvent(id, args); });
    // What the handler left is what counts; a value that is no 16-bit number counts as 0.
    try {
        keyCode = args.value(0).toInt16();
        if (id != dispid::KeyPress)
            shift = args.value(1).toInt16();
    } catch (...) {
        keyCode = 0;
    }
    if (!self)
        return false;
    switch (id) {
    case dispid::KeyDown:
        emit q->KeyDown(keyCode, shift);
        break;
    case dispid::KeyPress:
        emit q->KeyPress(keyCode);
        break;
    case dispid::KeyUp:
        emit q->KeyUp(keyCode, shift);
        break;
    default:
        break;
    }
    return !self.isNull();
}

} // namespace lumisk
