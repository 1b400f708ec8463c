#include "designer/DesignSurface.h"

#include "framework/Twips.h"

#include <QMouseEvent>
#include <QPainter>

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

    // Keeps Tab from walking into the form's controls.
    bool focusNextPrevChild(bool) override { return false; }

    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        paintDialogPlaceholders(p);
        const QList<int>& selection = m_surface->selection();
        for (int i = 0; i < selection.size(); ++i)
            paintSelection(p, m_surface->itemRect(selection[i]), i == 0);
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
        const QList<QPoint> handles{
            r.topLeft(), QPoint(r.center().x(), r.top()), r.topRight(),
            QPoint(r.left(), r.center().y()), QPoint(r.right(), r.center().y()),
            r.bottomLeft(), QPoint(r.center().x(), r.bottom()), r.bottomRight()};
        p.setPen(QColor(0x20, 0x40, 0xa0));
        p.setBrush(primary ? QBrush(QColor(0x20, 0x40, 0xa0)) : QBrush(Qt::white));
        for (const QPoint& h : handles)
            p.drawRect(QRect(h - QPoint(s / 2, s / 2), QSize(s - 1, s - 1)));
    }

    DesignSurface* m_surface;
};

DesignSurface::DesignSurface(QWidget* parent)
    : QWidget(parent)
{
    // Set, not inherited: the dark role of the scroll area around us would otherwise
    // reach every control of the form and turn its text light.
    setBackgroundRole(QPalette::Window);
    m_overlay = new SelectionOverlay(this);
}

DesignSurface::~DesignSurface() = default;

void DesignSurface::setForm(const fw::FormData& data)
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
