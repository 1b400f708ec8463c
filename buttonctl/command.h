#pragma once

#include "buttonctl/Skin.h"
#include "framework/Canvas.h"
#include "framework/Control.h"
#include "framework/Value.h"

#include <QLabel>
#include <QPixmap>
#include <QPointF>
#include <QRectF>
#include <QWidget>

#include <array>

namespace lumisk {

class command;

namespace detail {

// Input over the face and over the caption reaches the button through these two; the
// button itself sits underneath and only ever sees what they hand on.
class Overlay : public QWidget {
public:
    explicit Overlay(command* owner);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    command* m_owner;
};

class CaptionLabel : public QLabel {
public:
    explicit CaptionLabel(command* owner);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    command* m_owner;
};

// One line of the dotted focus frame: white, with the dots drawn once per layout.
class FocusLine : public QWidget {
public:
    explicit FocusLine(QWidget* parent);
    fw::Canvas& canvas() { return m_canvas; }
    const fw::Canvas& canvas() const { return m_canvas; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    fw::Canvas m_canvas;
};

} // namespace detail

// The skinned push button. Its look properties and two of its methods carry Chinese
// names (风格, 虚线框, 蓝色框, 图, change风格, 处理图标); moc cannot read those, so they are
// plain member functions outside its sight, and hosts reach them through the member table
// (Dispatch::invoke) or directly from C++.
class command : public fw::Control {
    Q_OBJECT
public:
    explicit command(QWidget* parent = nullptr);
    ~command() override;

    // fw::Dispatch
    const fw::InterfaceInfo& interfaceInfo() const override;
    fw::Value invoke(qint32 dispid, fw::MemberKind kind, QList<fw::Value>& args) override;

    // Container notifications.
    void readProperties(const fw::PropertyBag& bag) override;
    void writeProperties(fw::PropertyBag& bag) override;
    void showNotify() override;
    void enterFocus() override;
    void exitFocus() override;
    void lostFocus() override;
    QList<QUuid> propertyPages() const override;

    // Properties with ASCII names.
    fw::Font captionFont() const { return m_font; }
    void setCaptionFont(const fw::Font& font);
    fw::Picture icon() const { return m_picture; }
    void setIcon(const fw::Picture& picture);
    bool enabledProperty() const;
    void setEnabledProperty(bool enabled);
    QString caption() const { return m_caption; }
    void setCaption(const QString& caption);
    bool fontBold() const { return m_font.bold(); }
    void setFontBold(bool on);
    bool fontItalic() const { return m_font.italic; }
    void setFontItalic(bool on);
    QString fontName() const { return m_font.name; }
    void setFontName(const QString& name);   // throws fw::Error for an empty name
    float fontSize() const { return m_font.size; }
    void setFontSize(float points);          // throws fw::Error for a size not above 0
    bool fontStrikethru() const { return m_font.strikethrough; }
    void setFontStrikethru(bool on);
    bool fontUnderline() const { return m_font.underline; }
    void setFontUnderline(bool on);
    quint32 foreColor() const { return m_foreColor; }
    void setForeColor(quint32 ole);

    void changeit(qint32& num);

#ifndef Q_MOC_RUN
    qint32 图() const { return m_layout; }
    void set图(qint32 value);
    qint32 风格() const { return m_style; }
    void set风格(qint32 value);
    qint32 虚线框() const { return m_dotFrame; }
    void set虚线框(qint32 value);
    qint32 蓝色框();   // applies the resting-face rule, so it is not const
    void set蓝色框(qint32 value);
    void change风格(qint32& newValue);
    void 处理图标();
#endif

    // Read-only views of the state, for hosts that draw or test the control.
    bool mouseOver() const { return m_mouseOver; }
    bool pressed() const { return m_pressed; }
    bool hasFocusFlag() const { return m_hasFocus; }
    // The face state shown (0 blue, 1 yellow, 2 white), or -1 when none is.
    int shownFace() const;
    bool pieceVisible(Piece piece, int state) const { return m_face[int(piece)][state].visible; }
    QRectF pieceRect(Piece piece, int state) const { return m_face[int(piece)][state].rect; }
    QPixmap piecePicture(Piece piece, int state) const { return m_face[int(piece)][state].picture; }
    QPixmap blackPicture() const { return m_black; }
    bool focusFrameVisible() const;
    // Positions in twips: where the layout put them, and where they are now (shifted by a
    // mouse press).
    QRectF captionLayoutRect() const { return m_captionRect; }
    QRectF captionRect() const;
    QRectF pictureLayoutRect() const { return m_pictureRect; }
    QRectF pictureRect() const;
    bool pictureVisible() const { return m_pictureVisible; }
    bool contentShifted() const { return m_contentShifted; }
    bool captionWordWrap() const;
    const fw::Canvas& canvas() const { return m_canvas; }
    QLabel* captionLabel() const;
    QWidget* overlay() const;
    QWidget* focusLine(int index) const;   // 0 lleft, 1 Lright, 2 Lup, 3 Ldown

signals:
    // The events of the control, for C++ hosts; every parameter is by reference, so a
    // handler may change it, as an event sink may.
    void Click();
    void MouseGoOut();
    void mouseIsOver();
    void MouseDown(short& button, short& shift, float& x, float& y);
    void MouseUp(short& button, short& shift, float& x, float& y);
    void MouseMove(short& button, short& shift, float& x, float& y);
    void DblClick();
    void KeyDown(short& keyCode, short& shift);
    void KeyPress(short& keyAscii);
    void KeyUp(short& keyCode, short& shift);
    void Resize();

protected:
    void resized() override;
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;

private:
    friend class detail::Overlay;
    friend class detail::CaptionLabel;

    struct FacePiece {
        QPixmap picture;
        QRectF rect;        // twips
        bool visible = false;
    };

    // Input from the overlay or the caption label: the position within the control (for
    // telling inside from outside) and the arguments the host sees.
    void inputPress(QMouseEvent* event, QWidget* from);
    void inputMove(QMouseEvent* event, QWidget* from);
    void inputRelease(QMouseEvent* event, QWidget* from);
    void inputDoubleClick(QMouseEvent* event, QWidget* from);

    bool pointerMove(short button, short shift, float x, float y);
    bool pointerPress(short button, short shift, float x, float y);
    bool pointerRelease(short button, short shift, float x, float y);
    void pointerOutside(bool leftHeld);
    void focusGainedSteps();
    void focusLostSteps();

    // Raises an event to the sink and the matching signal; false when a handler deleted
    // the control, so the caller must return at once without touching a member.
    bool fire(qint32 dispid);
    bool fireMouse(qint32 dispid, short button, short shift, float x, float y);
    bool fireKey(qint32 dispid, short& keyCode, short shift);

    void restingFaceRule();
    bool faceShown(int state) const { return m_face[int(Piece::Inner)][state].visible; }
    void show(int state);
    void setInteriorPressed(bool pressed);
    void setDotFrameShown(bool shown);
    void setContentShifted(bool shifted);
    void drawDisabledFace();
    void applyFont();
    void applyForeColor();
    void measureCaption();
    void placeContent();
    void placeFocusLines();
    void layoutRun();
    bool setOwnTwipsSize(int width, int height);
    void loadStylePictures(int style);

    std::array<std::array<FacePiece, kStateCount>, kPieceCount> m_face;
    QPixmap m_black;
    fw::Canvas m_canvas;

    detail::Overlay* m_overlay = nullptr;
    detail::CaptionLabel* m_text = nullptr;
    std::array<detail::FocusLine*, 4> m_lines{};

    qint32 m_style = 0;
    qint32 m_layout = 0;
    qint32 m_dotFrame = 0;
    qint32 m_blueFrame = 0;
    bool m_mouseOver = false;
    bool m_pressed = false;
    bool m_hasFocus = false;

    // Pointer tracking without a grab: true from the first move inside (or a press) until
    // the one "move outside" has been handled.
    bool m_tracking = false;
    // The move outside already ended the press in hand; its real release is not a second one.
    bool m_releaseConsumed = false;
    bool m_contentShifted = false;
    bool m_wordWrap = true;
    bool m_pictureVisible = false;
    int m_focusLosses = 0;   // the container's focus-loss notifications so far

    QString m_caption;
    fw::Font m_font;
    quint32 m_foreColor = 0x80000012u;
    fw::Picture m_picture;
    QRectF m_captionRect;   // twips, layout position
    QRectF m_pictureRect;   // twips, layout position
};

} // namespace lumisk
