#pragma once

// The command control's state and the steps that work on it, shared by the files the
// control is built from. Not part of the control's interface: hosts go through command.h
// and the member table; tests read the state through CommandProbe.

#include "buttonctl/CommandTypes.h"
#include "buttonctl/FaceSet.h"
#include "buttonctl/FocusLine.h"
#include "buttonctl/InputForwarder.h"
#include "buttonctl/command.h"
#include "framework/Canvas.h"
#include "framework/MemberTable.h"
#include "framework/Value.h"

#include <QFont>
#include <QLabel>
#include <QPixmap>
#include <QRectF>

#include <array>

class QKeyEvent;
class QMouseEvent;
class QPainter;

namespace lumisk {

// The members of _command: its type information and its dispatcher in one.
const fw::MemberTable<command>& commandMembers();

// What changeit is given for the flat disabled face: no state, so every piece hides.
constexpr qint32 kDisabledFace = 999;
// How far caption and picture move while the mouse holds the button down (twips; not
// one pixel of 15).
constexpr double kPressOffset = 20;

class commandPrivate {
public:
    explicit commandPrivate(command* owner);

    command* const q;

    // Constituents, bottom first: face pieces (painted by the control), the picture,
    // the overlay 表皮, the caption label text, the four focus-frame lines.
    FaceSet face;
    QPixmap black;     // the normal interior a release restores
    fw::Canvas canvas; // the persistent surface under the face (the disabled face)
    QWidget* overlay = nullptr;
    QLabel* text = nullptr;
    std::array<detail::FocusLine*, 4> lines{}; // lleft, Lright, Lup, Ldown
    detail::InputForwarder* forwarder = nullptr;

    qint32 style = 天蓝色;
    qint32 layout = _0x0没有图标;
    qint32 dotFrame = 有焦点时显示虚线框;
    qint32 blueFrame = 仅当获得焦点时才有;
    bool mouseOver = false;
    bool pressed = false;
    bool hasFocus = false;

    // Pointer tracking without a grab: true from the first move inside (or a press) until
    // the one "move outside" has been handled.
    bool tracking = false;
    // The move outside already ended the press in hand; its real release is not a second one.
    bool releaseConsumed = false;
    int focusLosses = 0; // the container's focus-loss notifications so far

    bool contentShifted = false;
    bool wordWrap = true;
    bool pictureVisible = false;
    // Loading sets the caption's font and colour directly: the container hears nothing.
    bool quiet = false;

    QString caption;
    // The caption's last measurement and what it was made for.
    bool measured = false;
    bool measuredWrap = false;
    int measuredWidth = 0;
    QFont measuredFont;
    QString measuredCaption;
    QSize measuredSize;
    fw::Font font;
    quint32 foreColor = 0;
    fw::Picture picture;
    QRectF captionRect; // twips, layout position
    QRectF pictureRect; // twips, layout position

    void notify(const QString& property);

    // Events to the host (command.cpp). Each returns false when a handler deleted the
    // control: the caller must then return at once without touching a member.
    bool fire(qint32 dispid);
    bool fireMouse(qint32 dispid, short button, short shift, float x, float y);
    bool fireKey(qint32 dispid, short& keyCode, short shift);

    // Input (CommandInput.cpp).
    void inputPress(QMouseEvent* event);
    void inputMove(QMouseEvent* event, QWidget* from);
    void inputRelease(QMouseEvent* event, QWidget* from);
    void inputDoubleClick(QMouseEvent* event);
    void pointerLeft();
    void keyPress(QKeyEvent* event);
    void keyRelease(QKeyEvent* event);
    bool pointerMove(short button, short shift, float x, float y);
    void pointerOutside(bool leftHeld);
    bool pointerPress(short button, short shift, float x, float y);
    bool pointerRelease(short button, short shift, float x, float y);
    void focusGainedSteps();
    void focusLostSteps();

    // Faces, layout and painting (CommandLayout.cpp).
    bool faceShown(qint32 state) const { return face.shown() == state; }
    void show(qint32 state);
    void restingFaceRule();
    void loadStyle(qint32 style);
    void setInteriorPressed(bool pressed);
    void setDotFrameShown(bool shown);
    bool dotFrameShown() const { return !lines[0]->isHidden(); }
    void setContentShifted(bool shifted);
    QRectF shiftedCaptionRect() const
    {
        return contentShifted ? captionRect.translated(kPressOffset, kPressOffset) : captionRect;
    }
    QRectF shiftedPictureRect() const
    {
        return contentShifted ? pictureRect.translated(kPressOffset, kPressOffset) : pictureRect;
    }
    void drawDisabledFace();
    void applyFont();
    void applyForeColor();
    void measureCaption();
    void placeContent();
    void placeFocusLines();
    void fitCaption(); // 处理图标
    void layoutRun();
    bool setOwnTwipsSize(int width, int height);
    void paint(QPainter& painter) const;
};

// Read-only views of a control's state, for tests and for hosts that draw the control.
class CommandProbe {
public:
    explicit CommandProbe(const command& control) : d(*control.d) {}

    bool mouseOver() const { return d.mouseOver; }
    bool pressed() const { return d.pressed; }
    bool hasFocusFlag() const { return d.hasFocus; }
    // The face state shown (0 blue, 1 yellow, 2 white), or -1 when none is.
    int shownFace() const { return d.face.shown(); }
    bool pieceVisible(Piece piece, int state) const { return d.face.visible(piece, state); }
    QRectF pieceRect(Piece piece, int) const { return d.face.rect(piece); }
    QPixmap piecePicture(Piece piece, int state) const { return d.face.picture(piece, state); }
    QPixmap blackPicture() const { return d.black; }
    bool focusFrameVisible() const { return d.dotFrameShown(); }
    // Positions in twips: where the layout put them, and where they are now (shifted by a
    // mouse press).
    QRectF captionLayoutRect() const { return d.captionRect; }
    QRectF captionRect() const { return d.shiftedCaptionRect(); }
    QRectF pictureLayoutRect() const { return d.pictureRect; }
    QRectF pictureRect() const { return d.shiftedPictureRect(); }
    bool pictureVisible() const { return d.pictureVisible; }
    bool contentShifted() const { return d.contentShifted; }
    bool captionWordWrap() const { return d.wordWrap; }
    const fw::Canvas& canvas() const { return d.canvas; }
    QLabel* captionLabel() const { return d.text; }
    QWidget* overlay() const { return d.overlay; }
    QWidget* focusLine(int index) const { return d.lines.at(size_t(index)); } // 0 lleft, 1 Lright, 2 Lup, 3 Ldown

private:
    const commandPrivate& d;
};

inline CommandProbe probe(const command& control) { return CommandProbe(control); }

} // namespace lumisk
