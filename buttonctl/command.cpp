#include "buttonctl/command.h"

#include "buttonctl/CommandTypes.h"
#include "buttonctl/Guids.h"
#include "buttonctl/TypeLibrary.h"
#include "framework/Error.h"
#include "framework/Twips.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>

#include <cmath>

namespace lumisk {

namespace {

constexpr int kMinimumSize = 135;      // nine pixels: below that the corners would overlap
constexpr double kPressOffset = 20;    // how far caption and picture move while pressed
constexpr quint32 kWindowColor = 0x80000005u;
constexpr quint32 kWindowTextColor = 0x80000008u;
constexpr quint32 kButtonTextColor = 0x80000012u;
const QColor kDisabledBack(245, 244, 234);
const QColor kDisabledLine(201, 199, 186);
const QColor kDisabledCaption(161, 161, 146);

// A rectangle in twips to the pixels it covers; both edges round to the nearest pixel, so
// pieces that meet in twips meet in pixels too.
QRect pixelRect(const QRectF& twips)
{
    const int x1 = int(std::lround(twips.left() / fw::kTwipsPerPixel));
    const int y1 = int(std::lround(twips.top() / fw::kTwipsPerPixel));
    const int x2 = int(std::lround((twips.left() + twips.width()) / fw::kTwipsPerPixel));
    const int y2 = int(std::lround((twips.top() + twips.height()) / fw::kTwipsPerPixel));
    return QRect(x1, y1, std::max(0, x2 - x1), std::max(0, y2 - y1));
}

short winButton(Qt::MouseButton button)
{
    switch (button) {
    case Qt::LeftButton: return 1;
    case Qt::RightButton: return 2;
    case Qt::MiddleButton: return 4;
    default: return 0;
    }
}

short winButtons(Qt::MouseButtons buttons)
{
    short mask = 0;
    if (buttons & Qt::LeftButton) mask |= 1;
    if (buttons & Qt::RightButton) mask |= 2;
    if (buttons & Qt::MiddleButton) mask |= 4;
    return mask;
}

short winShift(Qt::KeyboardModifiers modifiers)
{
    short mask = 0;
    if (modifiers & Qt::ShiftModifier) mask |= 1;
    if (modifiers & Qt::ControlModifier) mask |= 2;
    if (modifiers & Qt::AltModifier) mask |= 4;
    return mask;
}

// Qt key codes to the virtual-key codes hosts of this control test for.
short virtualKey(const QKeyEvent* event)
{
    const int key = event->key();
    const bool keypad = event->modifiers() & Qt::KeypadModifier;
    if (key >= Qt::Key_A && key <= Qt::Key_Z)
        return short(key);
    if (key >= Qt::Key_0 && key <= Qt::Key_9)
        return short(keypad ? 96 + (key - Qt::Key_0) : key);
    if (key >= Qt::Key_F1 && key <= Qt::Key_F24)
        return short(112 + (key - Qt::Key_F1));
    switch (key) {
    case Qt::Key_Return:
    case Qt::Key_Enter: return 13;
    case Qt::Key_Space: return 32;
    case Qt::Key_Backspace: return 8;
    case Qt::Key_Tab:
    case Qt::Key_Backtab: return 9;
    case Qt::Key_Clear: return 12;
    case Qt::Key_Shift: return 16;
    case Qt::Key_Control: return 17;
    case Qt::Key_Alt: return 18;
    case Qt::Key_Pause: return 19;
    case Qt::Key_CapsLock: return 20;
    case Qt::Key_Escape: return 27;
    case Qt::Key_PageUp: return 33;
    case Qt::Key_PageDown: return 34;
    case Qt::Key_End: return 35;
    case Qt::Key_Home: return 36;
    case Qt::Key_Left: return 37;
    case Qt::Key_Up: return 38;
    case Qt::Key_Right: return 39;
    case Qt::Key_Down: return 40;
    case Qt::Key_Print: return 44;
    case Qt::Key_Insert: return 45;
    case Qt::Key_Delete: return 46;
    case Qt::Key_Meta: return 91;
    case Qt::Key_Menu: return 93;
    case Qt::Key_Asterisk: return keypad ? 106 : 56;
    case Qt::Key_Plus: return keypad ? 107 : 187;
    case Qt::Key_Minus: return keypad ? 109 : 189;
    case Qt::Key_Period: return keypad ? 110 : 190;
    case Qt::Key_Slash: return keypad ? 111 : 191;
    case Qt::Key_NumLock: return 144;
    case Qt::Key_ScrollLock: return 145;
    case Qt::Key_Semicolon: return 186;
    case Qt::Key_Equal: return 187;
    case Qt::Key_Comma: return 188;
    case Qt::Key_QuoteLeft: return 192;
    case Qt::Key_BracketLeft: return 219;
    case Qt::Key_Backslash: return 220;
    case Qt::Key_BracketRight: return 221;
    case Qt::Key_Apostrophe: return 222;
    default: return 0;
    }
}

bool isPressKey(short keyCode)
{
    return keyCode == 13 || keyCode == 32;
}

fw::Error invalidValue()
{
    return fw::Error(fw::ErrorCode::InvalidArgument, QStringLiteral("Invalid property value"));
}

} // namespace

// ---------------------------------------------------------------------------------------
// Constituents

namespace detail {

Overlay::Overlay(command* owner)
    : QWidget(owner)
    , m_owner(owner)
{
    setMouseTracking(true);
    setFocusPolicy(Qt::NoFocus);
}

void Overlay::mousePressEvent(QMouseEvent* event) { event->accept(); m_owner->inputPress(event, this); }
void Overlay::mouseMoveEvent(QMouseEvent* event) { event->accept(); m_owner->inputMove(event, this); }
void Overlay::mouseReleaseEvent(QMouseEvent* event) { event->accept(); m_owner->inputRelease(event, this); }
void Overlay::mouseDoubleClickEvent(QMouseEvent* event) { event->accept(); m_owner->inputDoubleClick(event, this); }

CaptionLabel::CaptionLabel(command* owner)
    : QLabel(owner)
    , m_owner(owner)
{
    setMouseTracking(true);
    setFocusPolicy(Qt::NoFocus);
    setTextFormat(Qt::PlainText);
    setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    setWordWrap(true);
    setAutoFillBackground(false);
    setContentsMargins(0, 0, 0, 0);
    setMargin(0);
    setIndent(0);
}

void CaptionLabel::mousePressEvent(QMouseEvent* event) { event->accept(); m_owner->inputPress(event, this); }
void CaptionLabel::mouseMoveEvent(QMouseEvent* event) { event->accept(); m_owner->inputMove(event, this); }
void CaptionLabel::mouseReleaseEvent(QMouseEvent* event) { event->accept(); m_owner->inputRelease(event, this); }
void CaptionLabel::mouseDoubleClickEvent(QMouseEvent* event) { event->accept(); m_owner->inputDoubleClick(event, this); }

FocusLine::FocusLine(QWidget* parent)
    : QWidget(parent)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_OpaquePaintEvent);
    setFocusPolicy(Qt::NoFocus);
    m_canvas.setBackColor(Qt::white);
}

void FocusLine::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    m_canvas.paint(painter);
}

void FocusLine::resizeEvent(QResizeEvent*)
{
    m_canvas.resize(size());
}

} // namespace detail

// ---------------------------------------------------------------------------------------
// Creation

command::command(QWidget* parent)
    : fw::Control(parent)
{
    fw::installFontSubstitutions();
    setFocusPolicy(Qt::StrongFocus);
    setMouseTracking(true);
    setAttribute(Qt::WA_OpaquePaintEvent);
    m_canvas.setBackColor(fw::oleToColor(kWindowColor));

    // Created bottom first: overlay, caption, then the focus-frame lines on top.
    m_overlay = new detail::Overlay(this);
    m_overlay->setObjectName(QStringLiteral("表皮"));
    m_text = new detail::CaptionLabel(this);
    m_text->setObjectName(QStringLiteral("text"));
    const char* const lineNames[4] = {"lleft", "Lright", "Lup", "Ldown"};
    for (int i = 0; i < 4; ++i) {
        m_lines[i] = new detail::FocusLine(this);
        m_lines[i]->setObjectName(QString::fromLatin1(lineNames[i]));
        m_lines[i]->hide();
    }

    // A placeholder that every saved instance overwrites.
    m_caption = QStringLiteral("command");
    m_text->setText(m_caption);
    m_font = ambientFont();
    m_text->setFont(m_font.toQFont());
    applyForeColor();
    m_pictureRect = QRectF(0, 0, 15, 15);

    setTwipsSize(2355, 405);
}

command::~command() = default;

const fw::InterfaceInfo& command::interfaceInfo() const
{
    return commandInterface();
}

QList<QUuid> command::propertyPages() const
{
    return {kClsidPage};
}

// ---------------------------------------------------------------------------------------
// Properties

void command::setCaptionFont(const fw::Font& font)
{
    m_font = font;
    applyFont();
    notifyPropertyChanged(QStringLiteral("Font"));
}

void command::setIcon(const fw::Picture& picture)
{
    QPointer<command> self(this);
    m_picture = picture;
    处理图标();
    if (self)
        notifyPropertyChanged(QStringLiteral("icon"));
}

void command::set图(qint32 value)
{
    QPointer<command> self(this);
    m_layout = value;
    处理图标();
    if (self)
        notifyPropertyChanged(QStringLiteral("图"));
}

void command::set风格(qint32 value)
{
    m_style = value;
    change风格(value);
    // The normal interior a release restores must be the new style's, not the one saved at
    // the last Show.
    if (m_style >= 0 && m_style < kStyleCount)
        m_black = Skin::instance().piece(m_style, Piece::Inner, 2);
    notifyPropertyChanged(QStringLiteral("风格"));
}

void command::set虚线框(qint32 value)
{
    m_dotFrame = value;
    notifyPropertyChanged(QStringLiteral("虚线框"));
}

qint32 command::蓝色框()
{
    restingFaceRule();
    return m_blueFrame;
}

void command::set蓝色框(qint32 value)
{
    m_blueFrame = value;
    notifyPropertyChanged(QStringLiteral("蓝色框"));
}

bool command::enabledProperty() const
{
    // The control's own state, as a window's is: a disabled container does not count.
    return !testAttribute(Qt::WA_ForceDisabled);
}

void command::setEnabledProperty(bool enabled)
{
    if (!enabled) {
        setEnabled(false);
        // A disabled control gets no release, so a press in hand must not leave the
        // content shifted.
        setContentShifted(false);
        qint32 none = 999;
        changeit(none);
        drawDisabledFace();
        m_foreColor = fw::colorToOle(kDisabledCaption);
        applyForeColor();
    } else {
        setEnabled(true);
        m_foreColor = kButtonTextColor;
        applyForeColor();
        restingFaceRule();
    }
    notifyPropertyChanged(QStringLiteral("Enabled"));
}

void command::setCaption(const QString& caption)
{
    m_caption = caption;
    m_text->setText(caption);
    measureCaption();
    处理图标();
}

void command::setFontBold(bool on)
{
    m_font.setBold(on);
    applyFont();
    notifyPropertyChanged(QStringLiteral("FontBold"));
}

void command::setFontItalic(bool on)
{
    m_font.italic = on;
    applyFont();
    notifyPropertyChanged(QStringLiteral("FontItalic"));
}

void command::setFontName(const QString& name)
{
    if (name.trimmed().isEmpty())
        throw invalidValue();
    m_font.name = name;
    applyFont();
    notifyPropertyChanged(QStringLiteral("FontName"));
}

void command::setFontSize(float points)
{
    // A font of no size (or of an absurd one) cannot be drawn; the font keeps its size.
    if (!std::isfinite(points) || points <= 0 || points > 2160)
        throw invalidValue();
    m_font.size = points;
    applyFont();
    notifyPropertyChanged(QStringLiteral("FontSize"));
}

void command::setFontStrikethru(bool on)
{
    m_font.strikethrough = on;
    applyFont();
    notifyPropertyChanged(QStringLiteral("FontStrikethru"));
}

void command::setFontUnderline(bool on)
{
    m_font.underline = on;
    applyFont();
    notifyPropertyChanged(QStringLiteral("FontUnderline"));
}

void command::setForeColor(quint32 ole)
{
    m_foreColor = ole;
    applyForeColor();
    notifyPropertyChanged(QStringLiteral("ForeColor"));
}

void command::applyFont()
{
    m_text->setFont(m_font.toQFont());
    measureCaption();
}

void command::applyForeColor()
{
    const QColor color = fw::oleToColor(m_foreColor, palette());
    QPalette pal = m_text->palette();
    // Every colour group alike: the caption's colour is ours alone, never Qt's disabled grey.
    pal.setColor(QPalette::Active, QPalette::WindowText, color);
    pal.setColor(QPalette::Inactive, QPalette::WindowText, color);
    pal.setColor(QPalette::Disabled, QPalette::WindowText, color);
    m_text->setPalette(pal);
}

// ---------------------------------------------------------------------------------------
// By-identifier access

fw::Value command::invoke(qint32 id, fw::MemberKind kind, QList<fw::Value>& args)
{
    if (!commandInterface().find(id, kind))
        throw fw::Error(fw::ErrorCode::MemberNotFound, QStringLiteral("Object doesn't support this property or method"));

    using K = fw::MemberKind;
    const bool get = kind == K::PropertyGet;
    if ((kind == K::PropertyPut || kind == K::PropertyPutRef) && args.isEmpty())
        throw fw::Error(fw::ErrorCode::InvalidArgument, QStringLiteral("Argument not optional"));
    const fw::Value arg = args.isEmpty() ? fw::Value() : args.first();

    switch (id) {
    case dispid::Font:
        if (get) return fw::Value(m_font);
        setCaptionFont(arg.toFont());
        return {};
    case dispid::icon:
        if (get) return fw::Value(m_picture);
        setIcon(arg.toPicture());
        return {};
    case dispid::图:
        if (get) return fw::Value(qint32(m_layout));
        set图(arg.toInt32());
        return {};
    case dispid::风格:
        if (get) return fw::Value(qint32(m_style));
        set风格(arg.toInt32());
        return {};
    case dispid::虚线框:
        if (get) return fw::Value(qint32(m_dotFrame));
        set虚线框(arg.toInt32());
        return {};
    case dispid::Enabled:
        if (get) return fw::Value(enabledProperty());
        setEnabledProperty(arg.toBool());
        return {};
    case dispid::蓝色框:
        if (get) return fw::Value(qint32(蓝色框()));
        set蓝色框(arg.toInt32());
        return {};
    case dispid::Caption:
        if (get) return fw::Value(m_caption);
        setCaption(arg.toText());
        return {};
    case dispid::FontBold:
        if (get) return fw::Value(fontBold());
        setFontBold(arg.toBool());
        return {};
    case dispid::FontItalic:
        if (get) return fw::Value(fontItalic());
        setFontItalic(arg.toBool());
        return {};
    case dispid::FontName:
        if (get) return fw::Value(fontName());
        setFontName(arg.toText());
        return {};
    case dispid::FontSize:
        if (get) return fw::Value(fontSize());
        setFontSize(arg.toSingle());
        return {};
    case dispid::FontStrikethru:
        if (get) return fw::Value(fontStrikethru());
        setFontStrikethru(arg.toBool());
        return {};
    case dispid::FontUnderline:
        if (get) return fw::Value(fontUnderline());
        setFontUnderline(arg.toBool());
        return {};
    case dispid::ForeColor:
        if (get) return fw::Value::oleColor(m_foreColor);
        setForeColor(arg.toOleColor());
        return {};
    case dispid::changeit: {
        if (args.isEmpty())
            throw fw::Error(fw::ErrorCode::InvalidArgument, QStringLiteral("Argument not optional"));
        qint32 num = args[0].toInt32();
        changeit(num);
        return {};
    }
    case dispid::change风格: {
        if (args.isEmpty())
            throw fw::Error(fw::ErrorCode::InvalidArgument, QStringLiteral("Argument not optional"));
        qint32 style = args[0].toInt32();
        change风格(style);
        return {};
    }
    case dispid::处理图标:
        处理图标();
        return {};
    default:
        break;
    }
    throw fw::Error(fw::ErrorCode::MemberNotFound, QStringLiteral("Object doesn't support this property or method"));
}

// ---------------------------------------------------------------------------------------
// Persistence

void command::writeProperties(fw::PropertyBag& bag)
{
    bag.write(QStringLiteral("蓝色框"), fw::Value(qint32(蓝色框())));
    bag.write(QStringLiteral("虚线框"), fw::Value(qint32(m_dotFrame)));
    bag.write(QStringLiteral("Caption"), fw::Value(m_caption));
    bag.write(QStringLiteral("Enabled"), fw::Value(enabledProperty()), fw::Value(true));
    bag.write(QStringLiteral("风格"), fw::Value(qint32(m_style)), fw::Value(qint32(0)));
    bag.write(QStringLiteral("图"), fw::Value(qint32(m_layout)));
    bag.write(QStringLiteral("icon"), fw::Value(m_picture), fw::Value(fw::Picture()));
    bag.write(QStringLiteral("Font"), fw::Value(m_font), fw::Value(ambientFont()));
    bag.write(QStringLiteral("FontBold"), fw::Value(fontBold()), fw::Value(false));
    bag.write(QStringLiteral("FontItalic"), fw::Value(fontItalic()), fw::Value(false));
    bag.write(QStringLiteral("FontName"), fw::Value(fontName()), fw::Value(QString()));
    bag.write(QStringLiteral("FontSize"), fw::Value(fontSize()), fw::Value(0.0f));
    bag.write(QStringLiteral("FontStrikethru"), fw::Value(fontStrikethru()), fw::Value(false));
    bag.write(QStringLiteral("FontUnderline"), fw::Value(fontUnderline()), fw::Value(false));
    bag.write(QStringLiteral("ForeColor"), fw::Value::oleColor(m_foreColor), fw::Value::oleColor(kButtonTextColor));
}

void command::readProperties(const fw::PropertyBag& bag)
{
    QPointer<command> self(this);
    // Each step stands alone: a missing key, a value of the wrong kind or a rejected
    // assignment skips that step and keeps what was there.
    auto step = [&](const char* key, const fw::Value& def, auto&& apply) {
        if (!self)
            return;
        const QString name = QString::fromUtf8(key);
        if (def.isEmpty() && !bag.contains(name))
            return;
        try {
            apply(bag.read(name, def));
        } catch (...) {
        }
    };

    step("Font", fw::Value(ambientFont()), [&](const fw::Value& v) {
        m_font = v.toFont();
        applyFont();
    });
    step("虚线框", {}, [&](const fw::Value& v) { set虚线框(v.toInt32()); });
    step("蓝色框", {}, [&](const fw::Value& v) { set蓝色框(v.toInt32()); });
    step("Caption", {}, [&](const fw::Value& v) { setCaption(v.toText()); });
    step("Enabled", fw::Value(true), [&](const fw::Value& v) { setEnabledProperty(v.toBool()); });
    step("风格", fw::Value(qint32(0)), [&](const fw::Value& v) { set风格(v.toInt32()); });
    step("图", {}, [&](const fw::Value& v) { set图(v.toInt32()); });
    step("icon", fw::Value(fw::Picture()), [&](const fw::Value& v) { setIcon(v.toPicture()); });

    // The attributes go on the caption's font directly and override those of "Font".
    step("FontBold", fw::Value(false), [&](const fw::Value& v) {
        m_font.setBold(v.toBool());
        applyFont();
    });
    step("FontItalic", fw::Value(false), [&](const fw::Value& v) {
        m_font.italic = v.toBool();
        applyFont();
    });
    step("FontName", fw::Value(QString()), [&](const fw::Value& v) {
        const QString name = v.toText();
        if (name.trimmed().isEmpty())
            throw invalidValue();
        m_font.name = name;
        applyFont();
    });
    step("FontSize", fw::Value(0.0f), [&](const fw::Value& v) {
        const float size = v.toSingle();
        if (!std::isfinite(size) || size <= 0 || size > 2160)
            throw invalidValue();
        m_font.size = size;
        applyFont();
    });
    step("FontStrikethru", fw::Value(false), [&](const fw::Value& v) {
        m_font.strikethrough = v.toBool();
        applyFont();
    });
    step("FontUnderline", fw::Value(false), [&](const fw::Value& v) {
        m_font.underline = v.toBool();
        applyFont();
    });
    // Last, so a saved grey caption wins over the colour the Enabled step chose.
    step("ForeColor", fw::Value::oleColor(kButtonTextColor), [&](const fw::Value& v) {
        m_foreColor = v.toOleColor();
        applyForeColor();
    });
}

void command::showNotify()
{
    if (enabledProperty())
        restingFaceRule();
    m_black = m_face[int(Piece::Inner)][2].picture;
    qint32 style = m_style;
    change风格(style);
    // An instance that was never loaded has no interior before its first Show; without
    // this its first release would blank the face.
    if (m_black.isNull() && !m_pressed)
        m_black = m_face[int(Piece::Inner)][2].picture;
}

// ---------------------------------------------------------------------------------------
// Faces

void command::changeit(qint32& num)
{
    for (int state = 0; state < kStateCount; ++state) {
        for (auto& piece : m_face)
            piece[state].visible = (state == num);
    }
    update();
}

void command::change风格(qint32& newValue)
{
    if (newValue < 0 || newValue >= kStyleCount)
        return;
    const Skin& skin = Skin::instance();
    for (int p = 0; p < kPieceCount; ++p) {
        for (int state = 0; state < kStateCount; ++state)
            m_face[p][state].picture = skin.piece(newValue, Piece(p), state);
    }
    update();
}

int command::shownFace() const
{
    for (int state = 0; state < kStateCount; ++state) {
        if (faceShown(state))
            return state;
    }
    return -1;
}

void command::show(int state)
{
    qint32 num = state;
    changeit(num);
}

void command::restingFaceRule()
{
    if (m_blueFrame == 0 && !faceShown(2) && enabledProperty())
        show(2);
    if (m_blueFrame == 1 && !faceShown(0) && enabledProperty())
        show(0);
}

void command::setInteriorPressed(bool pressed)
{
    FacePiece& interior = m_face[int(Piece::Inner)][2];
    if (pressed) {
        // A style outside the three has no pressed picture; the interior stays as it is.
        if (m_style >= 0 && m_style < kStyleCount)
            interior.picture = Skin::instance().whenDown(m_style);
    } else {
        interior.picture = m_black;
    }
    update();
}

bool command::focusFrameVisible() const
{
    return !m_lines[0]->isHidden();
}

void command::setDotFrameShown(bool shown)
{
    for (auto* line : m_lines)
        line->setVisible(shown);
}

void command::drawDisabledFace()
{
    const int W = twipsWidth();
    const int H = twipsHeight();
    fw::Canvas& c = m_canvas;
    c.resize(fw::twipsToPixels(QSize(W, H)));
    c.setBackColor(kDisabledBack);
    c.drawLine(15, 0, W - 15, 0, kDisabledLine);
    c.drawLine(15, H - 15, W - 15, H - 15, kDisabledLine);
    c.drawLine(0, 15, 0, H - 15, kDisabledLine);
    c.drawLine(W - 15, 15, W - 15, H - 15, kDisabledLine);

    const QColor corner(236, 233, 216);
    c.setPixel(0, 0, corner);
    c.setPixel(W - 15, H - 15, corner);
    c.setPixel(0, H - 15, corner);
    c.setPixel(W - 15, 0, corner);

    const QColor outer(216, 213, 199);
    const QColor inner(234, 233, 222);
    const QColor middle(216, 214, 202);
    // top-left
    c.setPixel(0, 15, outer);
    c.setPixel(15, 0, outer);
    c.setPixel(15, 30, inner);
    c.setPixel(30, 15, inner);
    c.setPixel(15, 15, middle);
    // bottom-left
    c.setPixel(0, H - 30, outer);
    c.setPixel(15, H - 15, outer);
    c.setPixel(15, H - 45, inner);
    c.setPixel(30, H - 30, inner);
    c.setPixel(15, H - 30, middle);
    // top-right
    c.setPixel(W - 15, 15, outer);
    c.setPixel(W - 30, 0, outer);
    c.setPixel(W - 30, 30, inner);
    c.setPixel(W - 45, 15, inner);
    c.setPixel(W - 30, 15, middle);
    // bottom-right
    c.setPixel(W - 15, H - 30, outer);
    c.setPixel(W - 30, H - 15, outer);
    c.setPixel(W - 30, H - 45, inner);
    c.setPixel(W - 45, H - 30, inner);
    c.setPixel(W - 30, H - 30, middle);
    update();
}

// ---------------------------------------------------------------------------------------
// Layout

QRectF command::captionRect() const
{
    return m_contentShifted ? m_captionRect.translated(kPressOffset, kPressOffset) : m_captionRect;
}

QRectF command::pictureRect() const
{
    return m_contentShifted ? m_pictureRect.translated(kPressOffset, kPressOffset) : m_pictureRect;
}

bool command::captionWordWrap() const
{
    return m_wordWrap;
}

QLabel* command::captionLabel() const
{
    return m_text;
}

QWidget* command::overlay() const
{
    return m_overlay;
}

QWidget* command::focusLine(int index) const
{
    return m_lines.at(index);
}

void command::setContentShifted(bool shifted)
{
    if (m_contentShifted == shifted)
        return;
    m_contentShifted = shifted;
    placeContent();
}

// The caption label sizes itself to its text: word-wrapped it keeps its width and grows
// in height, single-line it takes the width of its text. It keeps its position.
void command::measureCaption()
{
    const QFontMetrics metrics(m_text->font());
    QSize pixels;
    if (m_wordWrap) {
        const int width = std::max(1, fw::twipsToPixels(m_captionRect.width()));
        const int height = m_caption.isEmpty() ? metrics.height() : m_text->heightForWidth(width);
        pixels = QSize(width, std::max(height, metrics.height()));
    } else {
        const QSize hint = m_caption.isEmpty() ? QSize(0, metrics.height()) : m_text->sizeHint();
        pixels = QSize(hint.width(), std::max(hint.height(), metrics.height()));
    }
    m_captionRect.setSize(QSizeF(fw::pixelsToTwips(pixels.width()), fw::pixelsToTwips(pixels.height())));
    placeContent();
}

void command::placeContent()
{
    const QRectF caption = captionRect();
    m_text->setGeometry(QRect(int(std::lround(caption.left() / fw::kTwipsPerPixel)),
                              int(std::lround(caption.top() / fw::kTwipsPerPixel)),
                              fw::twipsToPixels(caption.width()), fw::twipsToPixels(caption.height())));
    update();
}

void command::处理图标()
{
    if (m_layout == 1 || m_layout == 5) {
        m_wordWrap = false;
        m_text->setWordWrap(false);
        measureCaption();
    } else {
        m_captionRect.setWidth(std::max(0, twipsWidth() - 120));
        m_wordWrap = true;
        m_text->setWordWrap(true);
        measureCaption();
    }
    layoutRun();
}

bool command::setOwnTwipsSize(int width, int height)
{
    if (width == twipsWidth() && height == twipsHeight())
        return true;
    QPointer<command> self(this);
    setTwipsSize(width, height);
    return !self.isNull();
}

void command::resized()
{
    layoutRun();
}

void command::layoutRun()
{
    QPointer<command> self(this);
    m_pictureRect.setSize(QSizeF(15, 15));

    // Each correction starts a run of its own, which finishes (and raises Resize) first.
    if (twipsWidth() < kMinimumSize && !setOwnTwipsSize(kMinimumSize, twipsHeight()))
        return;
    if (twipsHeight() < kMinimumSize && !setOwnTwipsSize(twipsWidth(), kMinimumSize))
        return;
    double W = twipsWidth();
    double H = twipsHeight();

    m_canvas.resize(fw::twipsToPixels(QSize(int(W), int(H))));
    if (!enabledProperty())
        drawDisabledFace();

    if (m_layout != 1 && m_layout != 5) {
        m_captionRect.setWidth(W - 120);
        m_wordWrap = true;
        m_text->setWordWrap(true);
        measureCaption();
    }

    m_overlay->setGeometry(QRect(0, 0, fw::twipsToPixels(W), fw::twipsToPixels(H)));

    for (int state = 0; state < kStateCount; ++state) {
        auto place = [&](Piece piece, double l, double t, double w, double h) {
            m_face[int(piece)][state].rect = QRectF(l, t, w, h);
        };
        place(Piece::TopLeft, 0, 0, 45, 45);
        place(Piece::Up, 45, 0, W - 90, 45);
        place(Piece::TopRight, W - 45, 0, 45, 45);
        place(Piece::Left, 0, 45, 45, H - 90);
        place(Piece::Inner, 45, 45, W - 90, H - 90);
        place(Piece::Right, W - 45, 45, 45, H - 90);
        place(Piece::BottomLeft, 0, H - 45, 45, 45);
        place(Piece::Down, 45, H - 45, W - 90, 45);
        place(Piece::BottomRight, W - 45, H - 45, 45, 45);
    }
    m_lines[0]->setGeometry(pixelRect(QRectF(45, 45, 15, H - 90)));
    m_lines[1]->setGeometry(pixelRect(QRectF(W - 60, 45, 15, H - 90)));
    m_lines[2]->setGeometry(pixelRect(QRectF(45, 45, W - 90, 15)));
    m_lines[3]->setGeometry(pixelRect(QRectF(45, H - 60, W - 90, 15)));

    const double tw = m_captionRect.width();
    const double th = m_captionRect.height();
    auto naturalSize = [&]() {
        // With no picture the holder keeps the size it has.
        if (m_picture.isNull())
            return QSizeF(15, 15);
        const QSize pixels = m_picture.size();
        return QSizeF(fw::pixelsToTwips(pixels.width()), fw::pixelsToTwips(pixels.height()));
    };
    switch (m_layout) {
    case 0:
        m_captionRect.moveTo((W - tw) / 2, (H - th) / 2);
        break;
    case 1:
        m_pictureRect = QRectF((W - (240 + tw)) / 2, (H - 240) / 2, 240, 240);
        m_captionRect.moveTo(m_pictureRect.left() + 240 + 15, (H - th) / 2);
        break;
    case 2:
        m_pictureRect = QRectF((W - 480) / 2, (H - th - 480) / 2, 480, 480);
        m_captionRect.moveTo((W - tw) / 2, m_pictureRect.top() + 480);
        break;
    case 3: {
        const QSizeF p = naturalSize();
        if (W < p.width() + 120) {
            if (!setOwnTwipsSize(int(std::ceil(p.width() + 120)), twipsHeight()))
                return;
        }
        if (H < p.height() + 120) {
            if (!setOwnTwipsSize(twipsWidth(), int(std::ceil(p.height() + 120))))
                return;
        }
        W = twipsWidth();
        H = twipsHeight();
        const double th3 = m_captionRect.height();
        const double tw3 = m_captionRect.width();
        m_pictureRect = QRectF((W - p.width()) / 2, (H - p.height()) / 2, p.width(), p.height());
        m_captionRect.moveTo((W - tw3) / 2, (H - th3) / 2);
        break;
    }
    case 4:
        m_pictureRect = QRectF(60, 60, W - 120, H - 120);
        m_captionRect.moveTo((W - tw) / 2, (H - th) / 2);
        break;
    case 5: {
        const QSizeF p = naturalSize();
        m_pictureRect = QRectF((W - (p.width() + tw)) / 2, (H - p.height()) / 2, p.width(), p.height());
        m_captionRect.moveTo(m_pictureRect.left() + p.width() + 15, (H - th) / 2);
        break;
    }
    case 6: {
        const QSizeF p = naturalSize();
        m_pictureRect = QRectF((W - p.width()) / 2, (H - th - p.height()) / 2, p.width(), p.height());
        m_captionRect.moveTo((W - tw) / 2, m_pictureRect.top() + p.height());
        break;
    }
    default:
        // Any other layout places neither; the small holder stays where it was.
        break;
    }
    placeContent();

    placeFocusLines();
    m_pictureVisible = m_layout != 0;
    update();
    fire(dispid::Resize);
}

void command::placeFocusLines()
{
    const QColor dot = fw::oleToColor(kWindowTextColor, palette());
    const int W = twipsWidth();
    const int H = twipsHeight();
    for (int i = 0; i < 4; ++i) {
        detail::FocusLine* line = m_lines[i];
        fw::Canvas& canvas = line->canvas();
        canvas.resize(line->size());
        const bool horizontal = i >= 2;
        const int end = horizontal ? W : H;
        for (int at = 1; at <= end; at += 30) {
            if (horizontal)
                canvas.setPixel(at, 0, dot);
            else
                canvas.setPixel(0, at, dot);
        }
        line->update();
    }
}

void command::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    m_canvas.paint(painter);

    auto draw = [&](const FacePiece& piece) {
        if (piece.visible && !piece.picture.isNull())
            painter.drawPixmap(pixelRect(piece.rect), piece.picture);
    };
    // Interiors at the bottom, then the picture, then edges and corners above it.
    for (int state = 0; state < kStateCount; ++state)
        draw(m_face[int(Piece::Inner)][state]);
    if (m_pictureVisible && !m_picture.isNull()) {
        const QRect target = pixelRect(pictureRect());
        if (!target.isEmpty())
            painter.drawPixmap(target, m_picture.pixmap(target.size()));
    }
    for (int p = 0; p < kPieceCount; ++p) {
        if (Piece(p) == Piece::Inner)
            continue;
        for (int state = 0; state < kStateCount; ++state)
            draw(m_face[p][state]);
    }
}

// ---------------------------------------------------------------------------------------
// Events to the host

bool command::fire(qint32 id)
{
    QPointer<command> self(this);
    QList<fw::Value> args;
    try {
        raiseEvent(id, args);
    } catch (const std::exception& e) {
        qWarning("Lumisk: an event handler failed: %s", e.what());
    } catch (...) {
        // Nothing a handler throws may cross the event loop.
        qWarning("Lumisk: an event handler failed");
    }
    if (!self)
        return false;
    switch (id) {
    case dispid::Click: emit Click(); break;
    case dispid::MouseGoOut: emit MouseGoOut(); break;
    case dispid::mouseIsOver: emit mouseIsOver(); break;
    case dispid::DblClick: emit DblClick(); break;
    case dispid::Resize: emit Resize(); break;
    default: break;
    }
    return !self.isNull();
}

bool command::fireMouse(qint32 id, short button, short shift, float x, float y)
{
    QPointer<command> self(this);
    QList<fw::Value> args{fw::Value(qint16(button)), fw::Value(qint16(shift)), fw::Value(x), fw::Value(y)};
    try {
        raiseEvent(id, args);
        button = args.value(0).toInt16();
        shift = args.value(1).toInt16();
        x = args.value(2).toSingle();
        y = args.value(3).toSingle();
    } catch (const std::exception& e) {
        qWarning("Lumisk: an event handler failed: %s", e.what());
    } catch (...) {
        // Nothing a handler throws may cross the event loop.
        qWarning("Lumisk: an event handler failed");
    }
    if (!self)
        return false;
    switch (id) {
    case dispid::MouseDown: emit MouseDown(button, shift, x, y); break;
    case dispid::MouseUp: emit MouseUp(button, shift, x, y); break;
    case dispid::MouseMove: emit MouseMove(button, shift, x, y); break;
    default: break;
    }
    return !self.isNull();
}

bool command::fireKey(qint32 id, short& keyCode, short shift)
{
    QPointer<command> self(this);
    QList<fw::Value> args{fw::Value(qint16(keyCode))};
    if (id != dispid::KeyPress)
        args << fw::Value(qint16(shift));
    try {
        raiseEvent(id, args);
    } catch (const std::exception& e) {
        qWarning("Lumisk: an event handler failed: %s", e.what());
    } catch (...) {
        // Nothing a handler throws may cross the event loop.
        qWarning("Lumisk: an event handler failed");
    }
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
    case dispid::KeyDown: emit KeyDown(keyCode, shift); break;
    case dispid::KeyPress: emit KeyPress(keyCode); break;
    case dispid::KeyUp: emit KeyUp(keyCode, shift); break;
    default: break;
    }
    return !self.isNull();
}

// ---------------------------------------------------------------------------------------
// Input

void command::inputPress(QMouseEvent* event, QWidget* from)
{
    // Its release clicks only when the control has the focus that this press gave it.
    catchUpFocus();
    const QPointF at = event->position();
    pointerPress(winButton(event->button()), winShift(event->modifiers()),
                 float(at.x() * fw::kTwipsPerPixel), float(at.y() * fw::kTwipsPerPixel));
    Q_UNUSED(from);
}

void command::inputDoubleClick(QMouseEvent* event, QWidget* from)
{
    // The second press of a double-click is a press like the first, so two quick clicks
    // are two clicks; hosts that want the double-click get DblClick after its MouseDown.
    // (Some platforms deliver the second press itself as well: then it is not pressed twice.)
    QPointer<command> self(this);
    if (!(event->button() == Qt::LeftButton && m_pressed))
        inputPress(event, from);
    if (self)
        fire(dispid::DblClick);
}

void command::inputMove(QMouseEvent* event, QWidget* from)
{
    const QPointF at = event->position();
    const QPointF inControl = from == this ? at : at + QPointF(from->pos());
    const double X = inControl.x() * fw::kTwipsPerPixel;
    const double Y = inControl.y() * fw::kTwipsPerPixel;
    const bool outside = X < 0 || Y < 0 || X > twipsWidth() || Y > twipsHeight();
    if (outside) {
        // Only the first move out counts; the rest belong to whatever lies out there.
        if (!m_tracking)
            return;
        m_tracking = false;
        pointerOutside(event->buttons() & Qt::LeftButton);
        return;
    }
    m_tracking = true;
    pointerMove(winButtons(event->buttons()), winShift(event->modifiers()),
                float(at.x() * fw::kTwipsPerPixel), float(at.y() * fw::kTwipsPerPixel));
}

void command::inputRelease(QMouseEvent* event, QWidget* from)
{
    const short button = winButton(event->button());
    if (button == 1 && m_releaseConsumed) {
        // The move outside already ended this press (and raised its Click).
        m_releaseConsumed = false;
        return;
    }
    const QPointF at = event->position();
    const QPointF inControl = from == this ? at : at + QPointF(from->pos());
    const double X = inControl.x() * fw::kTwipsPerPixel;
    const double Y = inControl.y() * fw::kTwipsPerPixel;
    if (!m_tracking && (X < 0 || Y < 0 || X > twipsWidth() || Y > twipsHeight()))
        return;
    pointerRelease(button, winShift(event->modifiers()),
                   float(at.x() * fw::kTwipsPerPixel), float(at.y() * fw::kTwipsPerPixel));
}

void command::leaveEvent(QEvent* event)
{
    fw::Control::leaveEvent(event);
    if (!m_tracking)
        return;
    m_tracking = false;
    // Qt is still walking its list of left widgets when this returns, so a host that
    // deletes the control from MouseGoOut must not be called from here; the steps run
    // one turn later, unless the pointer came back in the meantime.
    QMetaObject::invokeMethod(this, [this] {
        if (!m_tracking)
            pointerOutside(QGuiApplication::mouseButtons() & Qt::LeftButton);
    }, Qt::QueuedConnection);
}

void command::mouseDoubleClickEvent(QMouseEvent* event)
{
    event->accept();
    fire(dispid::DblClick);
}

bool command::pointerMove(short button, short shift, float x, float y)
{
    if (!m_mouseOver && !fire(dispid::mouseIsOver))
        return false;
    if (!faceShown(1) && !m_pressed && enabledProperty())
        show(1);
    if (!fireMouse(dispid::MouseMove, button, shift, x, y))
        return false;
    m_mouseOver = true;
    return true;
}

void command::pointerOutside(bool leftHeld)
{
    QPointer<command> self(this);
    m_mouseOver = false;
    if (m_pressed) {
        m_releaseConsumed = leftHeld;
        if (!pointerRelease(1, 0, 0, 0))
            return;
    }
    const bool enabled = enabledProperty();
    if (蓝色框() == 0 && !m_hasFocus && !faceShown(2) && enabled)
        show(2);
    const qint32 blue = 蓝色框();
    if (!faceShown(0) && (m_hasFocus || blue == 1) && enabled)
        show(0);
    fire(dispid::MouseGoOut);
}

bool command::pointerPress(short button, short shift, float x, float y)
{
    m_tracking = true;
    if (button == 1) {
        m_releaseConsumed = false;
        if (!m_pressed) {
            m_pressed = true;
            setContentShifted(true);
        }
        show(2);
        setInteriorPressed(true);
    }
    return fireMouse(dispid::MouseDown, button, shift, x, y);
}

bool command::pointerRelease(short button, short shift, float x, float y)
{
    if (button == 1) {
        setInteriorPressed(false);
        if (m_hasFocus) {
            setDotFrameShown(false);
            if (蓝色框() == 0 && !m_mouseOver && enabledProperty())
                show(2);
            setInteriorPressed(false);

            // The press ends with its release, before the host hears Click: input that
            // Click's handler pumps (a stop button's loop) is new input. A move out there
            // is no second release, and a press there is a press of its own.
            m_pressed = false;
            if (!fire(dispid::Click))
                return false;

            // A press made in the handler's loop and still held keeps its look.
            if (!m_pressed) {
                // The handler may have disabled the control or moved the focus away.
                if (enabledProperty()) {
                    if (m_hasFocus)
                        show(0);
                    else
                        restingFaceRule();
                }
                setContentShifted(false);
                setDotFrameShown(m_hasFocus && m_dotFrame != 1);
            }
        } else {
            m_pressed = false;
            setContentShifted(false);
        }
    }
    return fireMouse(dispid::MouseUp, button, shift, x, y);
}

void command::focusGainedSteps()
{
    setDotFrameShown(m_dotFrame != 1);
    m_hasFocus = true;
    if (!m_mouseOver && enabledProperty())
        show(0);
}

void command::focusLostSteps()
{
    setDotFrameShown(false);
    m_hasFocus = false;
    if (蓝色框() == 0 && !m_mouseOver && enabledProperty())
        show(2);
    setInteriorPressed(false);
    m_pressed = false;
    setContentShifted(false);
}

void command::focusInEvent(QFocusEvent* event)
{
    fw::Control::focusInEvent(event);
    // The container sends no notification for the focus a window hands its first control
    // when it is activated; that is still focus gained for this control.
    if (!m_hasFocus && hasFocus())
        enterFocus();
}

void command::enterFocus()
{
    focusGainedSteps();
}

void command::exitFocus()
{
    ++m_focusLosses;
    focusLostSteps();
}

void command::lostFocus()
{
    ++m_focusLosses;
    focusLostSteps();
}

void command::keyPressEvent(QKeyEvent* event)
{
    event->accept();
    QPointer<command> self(this);
    short keyCode = virtualKey(event);
    if (!fireKey(dispid::KeyDown, keyCode, winShift(event->modifiers())))
        return;
    if (isPressKey(keyCode) && !m_pressed && enabledProperty()) {
        m_pressed = true;
        show(2);
        setInteriorPressed(true);
    }
    const QString text = event->text();
    if (!text.isEmpty()) {
        short keyAscii = short(text.at(0).unicode());
        if (!fireKey(dispid::KeyPress, keyAscii, 0))
            return;   // accepted: Qt must not pass it on through a deleted widget
    }
    // Keys the button does not use go on to its container, as a push button's do (Escape
    // still cancels a dialog); the host has seen them all the same.
    if (!isPressKey(keyCode))
        event->ignore();
}

void command::keyReleaseEvent(QKeyEvent* event)
{
    event->accept();
    // A held key repeats its press but is released once.
    if (event->isAutoRepeat())
        return;
    short keyCode = virtualKey(event);
    if (!fireKey(dispid::KeyUp, keyCode, winShift(event->modifiers())))
        return;
    if (!isPressKey(keyCode)) {
        event->ignore();
        return;
    }
    if (!m_pressed)
        return;
    show(0);
    setInteriorPressed(false);
    m_pressed = false;
    // The face and the frame go as on a focus loss, but the control keeps the real focus:
    // a mouse click in the handler's loop is a click of the focused control.
    const bool focused = m_hasFocus;
    focusLostSteps();
    m_hasFocus = focused;
    const int losses = m_focusLosses;
    if (!fire(dispid::Click))
        return;
    // Unless the handler moved the focus away or disabled the control.
    if (m_focusLosses == losses && enabledProperty())
        focusGainedSteps();
}

} // namespace lumisk
