// The command control's picture: which face shows, the layout of face, caption and
// picture for each 图, the dotted focus frame, the flat disabled face, and painting.

#include "buttonctl/command_p.h"

#include "framework/Twips.h"

#include <QPainter>
#include <QPointer>

#include <cmath>

namespace lumisk {

namespace {

constexpr int kMinimumSize = 135; // nine pixels: below that the corners would overlap
constexpr quint32 kWindowTextColor = 0x80000008u;
const QColor kDisabledBack(245, 244, 234);
const QColor kDisabledLine(201, 199, 186);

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

// The layouts whose caption stays on one line beside the picture.
bool captionBesidePicture(qint32 layout) { return layout == _16x16图标居左 || layout == 无大小限制图片位于字前; }

} // namespace

// ---------------------------------------------------------------------------------------
// Faces

void command::changeit(qint32& num)
{
    d->face.show(num);
    update();
}

void command::change风格(qint32& newValue) { d->loadStyle(newValue); }

void commandPrivate::loadStyle(qint32 newStyle)
{
    if (newStyle < 0 || newStyle >= kStyleCount)
        return;
    face.loadStyle(newStyle);
    q->update();
}

void commandPrivate::show(qint32 state) { q->changeit(state); }

void commandPrivate::restingFaceRule()
{
    if (blueFrame == 仅当获得焦点时才有 && !faceShown(白色) && q->enabledProperty())
        show(白色);
    if (blueFrame == 是的一直有蓝色边框 && !faceShown(蓝色) && q->enabledProperty())
        show(蓝色);
}

void commandPrivate::setInteriorPressed(bool isPressed)
{
    if (!isPressed) {
        face.setPicture(Piece::Inner, 白色, black);
    } else if (style >= 0 && style < kStyleCount) {
        // A style outside the three has no pressed picture; the interior stays as it is.
        face.setPicture(Piece::Inner, 白色, Skin::instance().whenDown(style));
    }
    q->update();
}

void commandPrivate::setDotFrameShown(bool shown)
{
    for (auto* line : lines)
        line->setVisible(shown);
}

void commandPrivate::drawDisabledFace()
{
    const int W = q->twipsWidth();
    const int H = q->twipsHeight();
    fw::Canvas& c = canvas;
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
    q->update();
}

// ---------------------------------------------------------------------------------------
// Caption

void commandPrivate::applyFont()
{
    text->setFont(font.toQFont());
    measureCaption();
}

void commandPrivate::applyForeColor()
{
    const QColor color = fw::oleToColor(foreColor, q->palette());
    QPalette pal = text->palette();
    // Every colour group alike: the caption's colour is ours alone, never Qt's disabled grey.
    pal.setColor(QPalette::Active, QPalette::WindowText, color);
    pal.setColor(QPalette::Inactive, QPalette::WindowText, color);
    pal.setColor(QPalette::Disabled, QPalette::WindowText, color);
    text->setPalette(pal);
}

// The caption label sizes itself to its text: word-wrapped it keeps its width and grows
// in height, single-line it takes the width of its text. It keeps its position.
void commandPrivate::measureCaption()
{
    // Loading sets the font and each of its attributes in turn, and every one of them asks
    // for the caption's size: laying out a long caption again for a font that did not
    // change made opening a form with a caption of megabytes take many seconds.
    const QFont font = text->font();
    const int width = wordWrap ? std::max(1, fw::twipsToPixels(captionRect.width())) : 0;
    QSize pixels;
    if (measured && measuredWrap == wordWrap && measuredWidth == width && measuredFont == font
        && measuredCaption == caption) {
        pixels = measuredSize;
    } else {
        const QFontMetrics metrics(font);
        if (wordWrap) {
            const int height = caption.isEmpty() ? metrics.height() : text->heightForWidth(width);
            pixels = QSize(width, std::max(height, metrics.height()));
        } else {
            const QSize hint = caption.isEmpty() ? QSize(0, metrics.height()) : text->sizeHint();
            pixels = QSize(hint.width(), std::max(hint.height(), metrics.height()));
        }
        measured = true;
        measuredWrap = wordWrap;
        measuredWidth = width;
        measuredFont = font;
        measuredCaption = caption;
        measuredSize = pixels;
    }
    captionRect.setSize(QSizeF(fw::pixelsToTwips(pixels.width()), fw::pixelsToTwips(pixels.height())));
    placeContent();
}

void commandPrivate::setContentShifted(bool shifted)
{
    if (contentShifted == shifted)
        return;
    contentShifted = shifted;
    placeContent();
}

void commandPrivate::placeContent()
{
    const QRectF at = shiftedCaptionRect();
    text->setGeometry(QRect(int(std::lround(at.left() / fw::kTwipsPerPixel)),
                            int(std::lround(at.top() / fw::kTwipsPerPixel)), fw::twipsToPixels(at.width()),
                            fw::twipsToPixels(at.height())));
    q->update();
}

void command::处理图标() { d->fitCaption(); }

void commandPrivate::fitCaption()
{
    if (captionBesidePicture(layout)) {
        wordWrap = false;
        text->setWordWrap(false);
        measureCaption();
    } else {
        captionRect.setWidth(std::max(0, q->twipsWidth() - 120));
        wordWrap = true;
        text->setWordWrap(true);
        measureCaption();
    }
    layoutRun();
}

// ---------------------------------------------------------------------------------------
// Layout

bool commandPrivate::setOwnTwipsSize(int width, int height)
{
    if (width == q->twipsWidth() && height == q->twipsHeight())
        return true;
    // The nested layout run raises Resize, whose handler may delete the control.
    QPointer<command> self(q);
    q->setTwipsSize(width, height);
    return !self.isNull();
}

void command::resized() { d->layoutRun(); }

void commandPrivate::layoutRun()
{
    pictureRect.setSize(QSizeF(15, 15));

    // Each correction starts a run of its own, which finishes (and raises Resize) first.
    if (q->twipsWidth() < kMinimumSize && !setOwnTwipsSize(kMinimumSize, q->twipsHeight()))
        return;
    if (q->twipsHeight() < kMinimumSize && !setOwnTwipsSize(q->twipsWidth(), kMinimumSize))
        return;
    double W = q->twipsWidth();
    double H = q->twipsHeight();

    canvas.resize(fw::twipsToPixels(QSize(int(W), int(H))));
    if (!q->enabledProperty())
        drawDisabledFace();

    if (!captionBesidePicture(layout)) {
        captionRect.setWidth(W - 120);
        wordWrap = true;
        text->setWordWrap(true);
        measureCaption();
    }

    overlay->setGeometry(QRect(0, 0, fw::twipsToPixels(W), fw::twipsToPixels(H)));
    face.layout(W, H);
    lines[0]->setGeometry(pixelRect(QRectF(45, 45, 15, H - 90)));
    lines[1]->setGeometry(pixelRect(QRectF(W - 60, 45, 15, H - 90)));
    lines[2]->setGeometry(pixelRect(QRectF(45, 45, W - 90, 15)));
    lines[3]->setGeometry(pixelRect(QRectF(45, H - 60, W - 90, 15)));

    const double tw = captionRect.width();
    const double th = captionRect.height();
    auto naturalSize = [&]() {
        // With no picture the holder keeps the size it has.
        if (picture.isNull())
            return QSizeF(15, 15);
        const QSize pixels = picture.size();
        return QSizeF(fw::pixelsToTwips(pixels.width()), fw::pixelsToTwips(pixels.height()));
    };
    switch (layout) {
    case _0x0没有图标:
        captionRect.moveTo((W - tw) / 2, (H - th) / 2);
        break;
    case _16x16图标居左:
        pictureRect = QRectF((W - (240 + tw)) / 2, (H - 240) / 2, 240, 240);
        captionRect.moveTo(pictureRect.left() + 240 + 15, (H - th) / 2);
        break;
    case _32x32图标居上:
        pictureRect = QRectF((W - 480) / 2, (H - th - 480) / 2, 480, 480);
        captionRect.moveTo((W - tw) / 2, pictureRect.top() + 480);
        break;
    case 图片居中: {
        const QSizeF p = naturalSize();
        if (W < p.width() + 120) {
            if (!setOwnTwipsSize(int(std::ceil(p.width() + 120)), q->twipsHeight()))
                return;
        }
        if (H < p.height() + 120) {
            if (!setOwnTwipsSize(q->twipsWidth(), int(std::ceil(p.height() + 120))))
                return;
        }
        W = q->twipsWidth();
        H = q->twipsHeight();
        const double th3 = captionRect.height();
        const double tw3 = captionRect.width();
        pictureRect = QRectF((W - p.width()) / 2, (H - p.height()) / 2, p.width(), p.height());
        captionRect.moveTo((W - tw3) / 2, (H - th3) / 2);
        break;
    }
    case 图片平铺:
        pictureRect = QRectF(60, 60, W - 120, H - 120);
        captionRect.moveTo((W - tw) / 2, (H - th) / 2);
        break;
    case 无大小限制图片位于字前: {
        const QSizeF p = naturalSize();
        pictureRect = QRectF((W - (p.width() + tw)) / 2, (H - p.height()) / 2, p.width(), p.height());
        captionRect.moveTo(pictureRect.left() + p.width() + 15, (H - th) / 2);
        break;
    }
    case 无大小限制图片位于字上面: {
        const QSizeF p = naturalSize();
        pictureRect = QRectF((W - p.width()) / 2, (H - th - p.height()) / 2, p.width(), p.height());
        captionRect.moveTo((W - tw) / 2, pictureRect.top() + p.height());
        break;
    }
    default:
        // Any other layout places neither; the small holder stays where it was.
        break;
    }
    placeContent();

    placeFocusLines();
    pictureVisible = layout != _0x0没有图标;
    q->update();
    fire(dispid::Resize);
}

void commandPrivate::placeFocusLines()
{
    const QColor dot = fw::oleToColor(kWindowTextColor, q->palette());
    const int W = q->twipsWidth();
    const int H = q->twipsHeight();
    for (size_t i = 0; i < lines.size(); ++i) {
        detail::FocusLine* line = lines[i];
        fw::Canvas& surface = line->canvas();
        surface.resize(line->size());
        const bool horizontal = i >= 2;
        const int end = horizontal ? W : H;
        for (int at = 1; at <= end; at += 30) {
            if (horizontal)
                surface.setPixel(at, 0, dot);
            else
                surface.setPixel(0, at, dot);
        }
        line->update();
    }
}

// ---------------------------------------------------------------------------------------
// Painting

void commandPrivate::paint(QPainter& painter) const
{
    canvas.paint(painter);
    // Interior at the bottom, then the picture, then edges and corners above it.
    face.paintInterior(painter, pixelRect);
    if (pictureVisible && !picture.isNull()) {
        const QRect target = pixelRect(shiftedPictureRect());
        if (!target.isEmpty())
            painter.drawPixmap(target, picture.pixmap(target.size()));
    }
    face.paintFrame(painter, pixelRect);
}

void command::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    d->paint(painter);
}

} // namespace lumisk
