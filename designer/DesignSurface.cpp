#include "designer/DesignSurface.h"

#include "framework/Twips.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <exception>
#include <functional>

namespace designer {

// Lies over the whole form, transparent: what is below paints, what is clicked is ours.
class SelectionOverlay : public QWidget {
public:
    explicit SelectionOverlay(DesignSurface* surface) : QWidget(surface), m_surface(surface)
    {
        setObjectName(QStringLiteral("selectionOverlay"));
        setFocusPolicy(Qt::StrongFocus);
    }

protected:
    void mousePressEvent(QMouseEvent* event) override
    {
        setFocus(Qt::MouseFocusReason);
        if (m_surface->isPlacing()) {
            if (event->button() == Qt::LeftButton) {
                m_dragFrom = event->position().toPoint();
                m_band = QRect(m_dragFrom, QSize());
                m_dragging = true;
            } else {
                m_surface->cancelPlacing();
            }
            event->accept();
            return;
        }
        const int index = m_surface->itemAt(event->position().toPoint());
        const bool toggle = event->modifiers() & Qt::ControlModifier;
        if (index < 0) {
            if (!toggle)
                m_surface->clearSelection();
        } else {
            m_surface->select(index, toggle);
        }
        event->accept();
    }

    void mouseDoubleClickEvent(QMouseEvent* event) override
    {
        const int index = m_surface->itemAt(event->position().toPoint());
        if (index >= 0) {
            if (!m_surface->selection().contains(index))
                m_surface->select(index, false);
            emit m_surface->propertiesRequested();
        }
        event->accept();
    }

    void mouseMoveEvent(QMouseEvent* event) override
    {
        if (m_dragging) {
            m_band = band(event->position().toPoint());
            update();
        }
        event->accept();
    }

    void mouseReleaseEvent(QMouseEvent* event) override
    {
        if (m_dragging && event->button() == Qt::LeftButton) {
            m_dragging = false;
            const QRect placed = band(event->position().toPoint());
            m_band = QRect();
            update();
            m_surface->placeControl(placed);
        }
        event->accept();
    }

    // From the press to the pointer: a drag of 80 pixels makes 80 pixels, whichever way.
    QRect band(const QPoint& to) const
    {
        return QRect(m_dragFrom, QSize(to.x() - m_dragFrom.x(), to.y() - m_dragFrom.y())).normalized();
    }

    void keyPressEvent(QKeyEvent* event) override
    {
        if (event->key() == Qt::Key_Escape && m_surface->isPlacing()) {
            m_dragging = false;
            m_band = QRect();
            m_surface->cancelPlacing();
            update();
        } else if (event->key() == Qt::Key_Delete && !m_surface->selection().isEmpty()) {
            m_surface->removeSelected();
        } else {
            QWidget::keyPressEvent(event);
        }
    }

    // Keeps Tab from walking into the form's controls.
    bool focusNextPrevChild(bool) override { return false; }

    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        paintDialogPlaceholders(p);
        const QList<int>& selection = m_surface->selection();
        for (int i = 0; i < selection.size(); ++i)
            paintSelection(p, m_surface->itemRect(selection[i]), i == 0);
        if (m_dragging && !m_band.isEmpty()) {
            p.setPen(QPen(palette().color(QPalette::Highlight), 1, Qt::DashLine));
            p.setBrush(Qt::NoBrush);
            p.drawRect(m_band.adjusted(0, 0, -1, -1));
        }
    }

private:
    // Items without a face at run time (the common dialog) still need a place to be
    // seen in a designer.
    void paintDialogPlaceholders(QPainter& p)
    {
        const fw::Form* form = m_surface->form();
        if (!form)
            return;
        for (const fw::FormItem& item : m_surface->formData().items) {
            if (item.kind.compare(QLatin1String(fw::kind::CommonDialog), Qt::CaseInsensitive) != 0)
                continue;
            QPoint origin;
            if (!item.container.isEmpty()) {
                const fw::Form::Item* container = form->item(item.container);
                if (container && container->widget)
                    origin = container->widget->mapTo(form, QPoint());
            }
            QRect r = fw::twipsToPixels(item.rect);
            if (r.width() < 8 || r.height() < 8) {
                // Never placed: the form's bottom-right corner, where it hides nothing.
                r = QRect(QPoint(), QSize(32, 32));
                if (item.rect.isNull())
                    r.moveBottomRight(QPoint(form->width() - 1, form->height() - 1));
                else
                    r.moveTopLeft(fw::twipsToPixels(item.rect).topLeft());
            }
            r.translate(origin);
            p.fillRect(r, QColor(0xf0, 0xf0, 0xe0));
            p.setPen(QColor(0x80, 0x80, 0x80));
            p.drawRect(r.adjusted(0, 0, -1, -1));
            p.drawText(r, Qt::AlignCenter, QStringLiteral("dlg"));
        }
    }

    static void paintSelection(QPainter& p, const QRect& r, bool primary)
    {
        if (r.isEmpty())
            return;
        p.setPen(QPen(QColor(0x20, 0x40, 0xa0), 1, Qt::DashLine));
        p.setBrush(Qt::NoBrush);
        p.drawRect(r.adjusted(-1, -1, 0, 0));
        // Filled handles mark the control the property page will edit.
        const int s = 6;
        const QList<QPoint> handles{r.topLeft(),
                                    QPoint(r.center().x(), r.top()),
                                    r.topRight(),
                                    QPoint(r.left(), r.center().y()),
                                    QPoint(r.right(), r.center().y()),
                                    r.bottomLeft(),
                                    QPoint(r.center().x(), r.bottom()),
                                    r.bottomRight()};
        p.setPen(QColor(0x20, 0x40, 0xa0));
        p.setBrush(primary ? QBrush(QColor(0x20, 0x40, 0xa0)) : QBrush(Qt::white));
        for (const QPoint& h : handles)
            p.drawRect(QRect(h - QPoint(s / 2, s / 2), QSize(s - 1, s - 1)));
    }

    DesignSurface* m_surface;
    QPoint m_dragFrom;
    QRect m_band;
    bool m_dragging = false;
};

DesignSurface::DesignSurface(QWidget* parent) : QWidget(parent)
{
    // Set, not inherited: the dark role of the scroll area around us would otherwise
    // reach every control of the form and turn its text light.
    setBackgroundRole(QPalette::Window);
    m_overlay = new SelectionOverlay(this);
}

DesignSurface::~DesignSurface() = default;

void DesignSurface::setForm(const fw::FormData& data)
{
    cancelPlacing();
    rebuild(data);
}

void DesignSurface::rebuild(const fw::FormData& data)
{
    clearSelection();
    delete m_form;
    m_data = data;
    m_form = new fw::Form(this);
    m_form->load(m_data);
    m_form->move(0, 0);
    // A top-level form gets its background from its window; here it paints its own.
    m_form->setAutoFillBackground(true);
    // Design mode: no control of the form takes the keyboard either.
    for (QWidget* w : m_form->findChildren<QWidget*>())
        w->setFocusPolicy(Qt::NoFocus);
    m_form->show();

    // Room for the handles of a control at the form's edge.
    const QSize size = m_form->size().expandedTo(m_form->sizeHint()).expandedTo(QSize(1, 1));
    setFixedSize(size + QSize(4, 4));
    m_overlay->setGeometry(0, 0, width(), height());
    m_overlay->raise();
    m_overlay->setFocus();
    m_overlay->update();
}

void DesignSurface::select(int itemIndex, bool toggle)
{
    if (!m_form || itemIndex < 0 || itemIndex >= m_form->items().size())
        return;
    if (toggle) {
        if (!m_selection.removeOne(itemIndex))
            m_selection.append(itemIndex);
    } else {
        m_selection = {itemIndex};
    }
    m_overlay->update();
    emit selectionChanged();
}

void DesignSurface::clearSelection()
{
    if (m_selection.isEmpty())
        return;
    m_selection.clear();
    m_overlay->update();
    emit selectionChanged();
}

void DesignSurface::beginPlacing(const fw::CoClassInfo& cls)
{
    if (!m_form || cls.clsid.isNull())
        return;
    m_placing = cls;
    m_overlay->setCursor(Qt::CrossCursor);
    m_overlay->setFocus();
    emit placingChanged(true);
}

void DesignSurface::cancelPlacing()
{
    if (!isPlacing())
        return;
    m_placing = fw::CoClassInfo();
    m_overlay->unsetCursor();
    emit placingChanged(false);
}

int DesignSurface::placeControl(const QRect& rect)
{
    if (!m_form || !isPlacing())
        return -1;
    const fw::CoClassInfo cls = m_placing;
    cancelPlacing();
    fw::FormData data = m_form->snapshot();

    // The first free name after the class's, as design environments have always named them.
    const QString base = cls.name.isEmpty() ? QStringLiteral("control") : cls.name;
    QString name;
    for (int n = 1; name.isEmpty(); ++n) {
        const QString candidate = base + QString::number(n);
        bool taken = false;
        for (const fw::FormItem& other : data.items)
            taken = taken || other.name.compare(candidate, Qt::CaseInsensitive) == 0;
        if (!taken)
            name = candidate;
    }
    int tab = -1;
    for (const fw::FormItem& other : data.items)
        tab = std::max(tab, other.tabIndex);

    // A click without a drag places the control at its usual size.
    QRect pixels = rect.translated(-m_form->pos());
    if (pixels.width() < 4 || pixels.height() < 4)
        pixels.setSize(QSize(81, 33));
    // Drawn inside a frame or a picture box, it belongs to the innermost one there, whatever
    // label or button of that frame lies under the drag's start.
    QString container;
    if (const int hit = containerAt(rect.topLeft()); hit >= 0) {
        const fw::Form::Item& under = m_form->items().at(hit);
        container = under.name;
        pixels.translate(-under.widget->mapTo(m_form, QPoint()));
    }
    fw::FormItem item;
    item.container = container;
    item.name = name;
    item.kind = cls.progId.isEmpty() ? cls.clsid.toString(QUuid::WithBraces) : cls.progId;
    item.clsid = cls.clsid;
    item.rect = QRect(fw::pixelsToTwips(pixels.x()), fw::pixelsToTwips(pixels.y()), fw::pixelsToTwips(pixels.width()),
                      fw::pixelsToTwips(pixels.height()));
    item.tabIndex = tab + 1;
    item.properties.write(QStringLiteral("_extentx"), fw::Value(qint32(fw::twipsToHimetric(item.rect.width()))));
    item.properties.write(QStringLiteral("_extenty"), fw::Value(qint32(fw::twipsToHimetric(item.rect.height()))));
    data.items.append(item);
    rebuild(data);
    const int index = int(m_form->items().size()) - 1;
    // A new control shows its name, as design environments have always done, where it has
    // a caption.
    if (fw::Control* placed = m_form->items().at(index).control) {
        try {
            placed->setPropertyByName(QStringLiteral("Caption"), fw::Value(name));
        } catch (const std::exception&) {
            // No caption to show it in.
        }
    }
    select(index, false);
    emit formRebuilt();
    return index;
}

void DesignSurface::removeSelected()
{
    if (!m_form || m_selection.isEmpty())
        return;
    fw::FormData data = m_form->snapshot();
    QStringList gone;
    QList<int> indexes = m_selection;
    std::sort(indexes.begin(), indexes.end(), std::greater<int>());
    for (int i : indexes) {
        gone << data.items[i].name.toLower();
        data.items.removeAt(i);
    }
    // What a removed frame held goes with it.
    for (bool more = true; more;) {
        more = false;
        for (qsizetype i = data.items.size() - 1; i >= 0; --i) {
            if (!data.items[i].container.isEmpty() && gone.contains(data.items[i].container.toLower())) {
                gone << data.items[i].name.toLower();
                data.items.removeAt(i);
                more = true;
            }
        }
    }
    rebuild(data);
    emit formRebuilt();
}

QList<fw::Control*> DesignSurface::selectedControls() const
{
    QList<fw::Control*> controls;
    if (!m_form)
        return controls;
    for (int index : m_selection) {
        if (fw::Control* control = m_form->items().at(index).control)
            controls.append(control);
    }
    return controls;
}

QRect DesignSurface::itemRect(int itemIndex) const
{
    if (!m_form || itemIndex < 0 || itemIndex >= m_form->items().size())
        return {};
    const QWidget* w = m_form->items().at(itemIndex).widget;
    if (!w || w == m_form || !w->isVisibleTo(m_form))
        return {};
    return QRect(w->mapTo(m_form, QPoint()) + m_form->pos(), w->size());
}

int DesignSurface::containerAt(const QPoint& pos) const
{
    if (!m_form)
        return -1;
    int hit = -1;
    for (int i = 0; i < m_form->items().size(); ++i) {
        const fw::Form::Item& item = m_form->items().at(i);
        const bool holds = item.kind.compare(QLatin1String(fw::kind::Frame), Qt::CaseInsensitive) == 0
                           || item.kind.compare(QLatin1String(fw::kind::PictureBox), Qt::CaseInsensitive) == 0;
        // A member of a control array cannot be named as a container.
        if (holds && item.widget && item.index < 0 && itemRect(i).contains(pos))
            hit = i;
    }
    return hit;
}

int DesignSurface::itemAt(const QPoint& pos) const
{
    if (!m_form)
        return -1;
    // Tree order puts a container before what it holds, so the last hit is the
    // innermost control.
    int hit = -1;
    for (int i = 0; i < m_form->items().size(); ++i) {
        if (itemRect(i).contains(pos))
            hit = i;
    }
    return hit;
}

} // namespace designer
