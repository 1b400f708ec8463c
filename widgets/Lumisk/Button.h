#pragma once

// Lumisk::Button: the skinned Lumisk push button as a Qt widget. It hosts a
// "Facetra.command" control from the Lumisk control library and offers its look
// as Q_PROPERTYs and its events as Qt signals, so a Qt program (and Qt Designer)
// uses it like a QPushButton.
//
// This header needs Qt only: what the control is made of stays inside the library.

#include <QColor>
#include <QPixmap>
#include <QPointF>
#include <QString>
#include <QWidget>
#include <QtGlobal>

#include <memory>

#if defined(LUMISK_WIDGETS_BUILD)
#define LUMISK_WIDGETS_EXPORT Q_DECL_EXPORT
#else
#define LUMISK_WIDGETS_EXPORT Q_DECL_IMPORT
#endif

namespace Lumisk {

class LUMISK_WIDGETS_EXPORT Button : public QWidget {
    Q_OBJECT
    Q_PROPERTY(QString caption READ caption WRITE setCaption)
    Q_PROPERTY(Style style READ style WRITE setStyle)
    Q_PROPERTY(QPixmap picture READ picture WRITE setPicture)
    Q_PROPERTY(PictureLayout pictureLayout READ pictureLayout WRITE setPictureLayout)
    Q_PROPERTY(bool focusFrame READ hasFocusFrame WRITE setFocusFrame)
    Q_PROPERTY(bool unfocusedFrame READ hasUnfocusedFrame WRITE setUnfocusedFrame)
    Q_PROPERTY(QColor foreColor READ foreColor WRITE setForeColor RESET resetForeColor)

public:
    // The three skins.
    enum Style { SkyBlue = 0, OliveGreen = 1, Silver = 2 };
    Q_ENUM(Style)

    // Where the picture goes; the values are the control's own.
    enum PictureLayout {
        NoPicture = 0,
        Icon16Left = 1,           // shown 16x16 pixels, left of the caption
        Icon32Above = 2,          // shown 32x32 pixels, above the caption
        PictureCentered = 3,      // at its own size, centred, the caption over it
        PictureStretched = 4,     // stretched over the face, the caption over it
        PictureBeforeCaption = 5, // at its own size, left of the caption
        PictureAboveCaption = 6,  // at its own size, above the caption
    };
    Q_ENUM(PictureLayout)

    explicit Button(QWidget* parent = nullptr);
    explicit Button(const QString& caption, QWidget* parent = nullptr);
    ~Button() override;

    QString caption() const;
    void setCaption(const QString& caption);
    Style style() const;
    void setStyle(Style style);
    QPixmap picture() const;
    void setPicture(const QPixmap& picture);
    // A picture from a file or a resource, kept as it is encoded: an icon file keeps
    // each of its sizes, so the 16 and 32 pixel layouts use the image drawn for them.
    // False when the file cannot be read as a picture (the picture is then unchanged).
    bool setPictureFile(const QString& path);
    PictureLayout pictureLayout() const;
    void setPictureLayout(PictureLayout layout);
    // The dotted frame while the button has the focus (on by default).
    bool hasFocusFrame() const;
    void setFocusFrame(bool on);
    // The focused (blue) face also while another widget has the focus, for the button
    // that Enter would press (off by default).
    bool hasUnfocusedFrame() const;
    void setUnfocusedFrame(bool on);
    // The caption colour; by default the palette's button text.
    QColor foreColor() const;
    void setForeColor(const QColor& color);
    void resetForeColor();

    // False when the Lumisk control library could not be loaded; the button then
    // is a plain one (a frame and its caption, clicked by the pointer, Space and
    // Enter), and errorString() says why.
    bool isSkinned() const;
    QString errorString() const;

    // The hosted control (a fw::Control), for hosts that reach its own members.
    QWidget* control() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

signals:
    void clicked();
    void doubleClicked();
    // The left button went down or up over the button.
    void pressed();
    void released();
    // Any pointer button; pos in the button's pixels.
    void mousePressed(Qt::MouseButton button, Qt::KeyboardModifiers modifiers, const QPointF& pos);
    void mouseReleased(Qt::MouseButton button, Qt::KeyboardModifiers modifiers, const QPointF& pos);
    void mouseMoved(Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers, const QPointF& pos);
    void mouseEntered();
    void mouseLeft();
    void keyPressed(Qt::Key key, Qt::KeyboardModifiers modifiers);
    void keyReleased(Qt::Key key, Qt::KeyboardModifiers modifiers);
    void characterTyped(QChar character);

protected:
    void changeEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    struct Private;
    friend struct Private;
    std::unique_ptr<Private> d;
};

} // namespace Lumisk
