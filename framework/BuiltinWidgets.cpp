/*
 * Draws and updates three widgets whose looks or timing differ from Qt's own. Setters store the
 * state and schedule a paint, in most cases only if something changed, and the paint handlers draw
 * from that state. The progress bar instead maps its exact value to a whole percentage and leaves
 * the drawing to QProgressBar.
 */
#include "framework/BuiltinWidgets.h"

#include "framework/Error.h"

#include <QEvent>
#include <QPainter>

#include <cmath>

namespace fw {

// ---------------------------------------------------------------------------------------
// ProgressBarWidget

namespace {
[[noreturn]] void invalidValue() { throw Error(ErrorCode::InvalidArgument, QStringLiteral("Invalid property value")); }
} // namespace

ProgressBarWidget::ProgressBarWidget(QWidget* parent) : QProgressBar(parent)
{
    setRange(0, 100);
    // A new QProgressBar has no value yet (-1). Starting at 0 agrees with m_value, so updateBar()
    // sees no change until the percentage moves.
    QProgressBar::setValue(0);
    setTextVisible(false);
}

void ProgressBarWidget::setExactValue(float value)
{
    if (!(value >= m_min && value <= m_max)) // also refuses NaN
        invalidValue();
    m_value = value;
    updateBar();
}

void ProgressBarWidget::setExactRange(float min, float max)
{
    if (!std::isfinite(min) || !std::isfinite(max) || !(min < max))
        invalidValue();
    m_min = min;
    m_max = max;
    // Keeps the value inside the new range: 80 under a new range of 0 to 50 becomes 50, and the
    // bar shows 100.
    m_value = qBound(min, m_value, max);
    updateBar();
}

void ProgressBarWidget::updateBar()
{
    // Computed in double, since the difference of two large floats could overflow. Rounding down
    // means 100 appears only at the maximum: 99 in a range of 0 to 200 is 49.5 and shows 49.
    const double percent = (double(m_value) - m_min) * 100.0 / (double(m_max) - m_min);
    const int shown = qBound(0, int(std::floor(percent)), 100);
    if (shown == value())
        return;
    // With updates off, QProgressBar's immediate repaint() does nothing, and turning them
    // back on schedules one ordinary paint for the next turn of the event loop.
    setUpdatesEnabled(false);
    QProgressBar::setValue(shown);
    setUpdatesEnabled(true);
}

// ---------------------------------------------------------------------------------------
// PictureBoxWidget

PictureBoxWidget::PictureBoxWidget(QWidget* parent) : QFrame(parent) { setBorderStyle(1); }

void PictureBoxWidget::setBackColor(quint32 ole)
{
    if (ole == m_back)
        return; // the status light is set after every block: no paint when unchanged
    m_back = ole;
    update();
}

void PictureBoxWidget::setPicture(const Picture& picture)
{
    if (picture == m_picture)
        return;
    m_picture = picture;
    update();
}

void PictureBoxWidget::setBorderStyle(int style)
{
    m_border = style;
    if (style == 0)
        setFrameStyle(QFrame::NoFrame);
    else
        setFrameStyle(QFrame::WinPanel | QFrame::Sunken);
    update();
}

void PictureBoxWidget::paintEvent(QPaintEvent* event)
{
    {
        // This painter must end before QFrame::paintEvent() opens its own, as a widget takes one
        // painter at a time; hence the inner block.
        QPainter p(this);
        const QRect inside = contentsRect();
        p.fillRect(inside, oleToColor(m_back, palette()));
        if (!m_picture.isNull()) {
            p.setClipRect(inside);
            p.drawPixmap(inside.topLeft(), m_picture.pixmap(m_picture.size()));
        }
    }
    QFrame::paintEvent(event);
}

void PictureBoxWidget::changeEvent(QEvent* event)
{
    QFrame::changeEvent(event);
    // The high bit marks a system colour, which is looked up in the palette at paint time. A plain
    // RGB colour does not depend on the palette.
    if (event->type() == QEvent::PaletteChange && (m_back & 0x80000000u))
        update();
}

// ---------------------------------------------------------------------------------------
// FrameWidget

void FrameWidget::setCaption(const QString& caption)
{
    if (caption == m_caption)
        return;
    m_caption = caption;
    update();
}

void FrameWidget::setCaptionColor(const QColor& color)
{
    m_captionColor = color;
    update();
}

void FrameWidget::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    const QFontMetrics fm(font());
    const int top = m_caption.isEmpty() ? 0 : fm.height() / 2;
    // The top line runs through the middle of the caption. For a 100 by 60 widget and a font
    // height of 16, the box starts at y = 8; the dark rectangle covers x 0 to 98 and the light one
    // x 1 to 99, because drawRect() reaches one pixel past the given width.
    const QRect box = rect().adjusted(0, top, -1, -1);
    // Etched: a shadow line with a light line one pixel inside and below it.
    p.setPen(palette().color(QPalette::Mid));
    p.drawRect(box.adjusted(0, 0, -1, -1));
    p.setPen(palette().color(QPalette::Light));
    p.drawRect(box.adjusted(1, 1, 0, 0));
    if (m_caption.isEmpty())
        return;
    const int flags = Qt::TextShowMnemonic | Qt::TextSingleLine | Qt::AlignLeft | Qt::AlignTop;
    QRect text = fm.boundingRect(QRect(8, 0, qMax(0, width() - 16), fm.height()), flags, m_caption);
    text.setWidth(qMin(text.width(), width() - 16));
    // Painting this strip in the window colour breaks the etched line, with two pixels of air on
    // either side of the text.
    const QRect behind = text.adjusted(-2, 0, 2, 0);
    p.fillRect(behind, palette().color(QPalette::Window));
    p.setPen(m_captionColor.isValid() ? m_captionColor : palette().color(QPalette::WindowText));
    p.drawText(text, flags, m_caption);
}

} // namespace fw
