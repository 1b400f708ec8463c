#pragma once

#include "framework/Form.h"
#include "framework/FormFile.h"
#include "framework/TypeInfo.h"

#include <QList>
#include <QWidget>
#include <memory>

namespace designer {

class SelectionOverlay;

// Shows a form in design mode: its controls paint live, but a transparent overlay
// above them takes every click, so a click selects a control instead of pressing it.
// Click selects one control, Ctrl+click adds or removes one, a click on the form's
// background clears the selection.
class DesignSurface : public QWidget {
    Q_OBJECT
public:
    explicit DesignSurface(QWidget* parent = nullptr);
    ~DesignSurface() override;

    // Builds the form from data; the previous form and its selection go.
    void setForm(const fw::FormData& data);
    fw::Form* form() const { return m_form; }
    const fw::FormData& formData() const { return m_data; }

    // Indexes into form()->items(), the first being the one the property page edits.
    const QList<int>& selection() const { return m_selection; }
    void select(int itemIndex, bool toggle);
    void clearSelection();
    // The selected hosted controls, in selection order.
    QList<fw::Control*> selectedControls() const;

    // Placing: the next press and drag on the form draws the rectangle of a new control of
    // cls, with its defaults, named after the class (command1, command2, …). Escape, or
    // placing, ends it.
    void beginPlacing(const fw::CoClassInfo& cls);
    void cancelPlacing();
    bool isPlacing() const { return !m_placing.clsid.isNull(); }
    // Adds a control of the class being placed at rect (pixels of the surface); returns its
    // item index, -1 when it could not be made.
    int placeControl(const QRect& rect);
    // Removes the selected controls and what they contain.
    void removeSelected();

    // The item under a point of the surface, -1 when there is none.
    int itemAt(const QPoint& pos) const;
    // The innermost frame or picture box under a point, -1 when there is none.
    int containerAt(const QPoint& pos) const;
    QRect itemRect(int itemIndex) const;

signals:
    void selectionChanged();
    void propertiesRequested();
    // The form was built anew (a control placed or removed): connections to it are gone.
    void formRebuilt();
    void placingChanged(bool placing);

private:
    friend class SelectionOverlay;

    fw::Form* m_form = nullptr;
    SelectionOverlay* m_overlay = nullptr;
    void rebuild(const fw::FormData& data);

    fw::FormData m_data;
    QList<int> m_selection;
    fw::CoClassInfo m_placing;
};

} // namespace designer
