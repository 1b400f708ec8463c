#pragma once

// The built-in controls of a form (frame, label, text box, …) and their by-name members.
// Private to the framework library: hosts reach them only through fw::Form and Dispatch.

#include "framework/Dispatch.h"
#include "framework/FormFile.h"
#include "framework/Value.h"

#include <QFrame>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QProgressBar>
#include <QRect>
#include <QSet>

namespace fw {

// Enabled = False of a frame, a picture box or a progress bar: the widget and everything
// inside it stop taking the mouse, the keyboard and the focus, but nothing is disabled in
// Qt's sense, so nothing turns grey (a disabled Qt parent would grey every label in it).
class InputBlocker : public QObject {
public:
    explicit InputBlocker(QObject* parent = nullptr) : QObject(parent) {}
    void setBlocked(QWidget* root, bool blocked);
    bool isBlocked(const QWidget* root) const { return m_roots.contains(root); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void cover(QWidget* w);
    void uncover(QWidget* w);
    void forget(QObject* o);

    QSet<const QObject*> m_roots;
    QHash<const QObject*, int> m_depth;                    // blocked roots covering the widget
    QHash<const QObject*, Qt::FocusPolicy> m_focusPolicy;  // as it was before the first block
};

// The progress bar keeps the exact single-precision value it was given and shows it over a
// 0–100 bar. The bar is touched only when the shown percentage changes, and then only
// schedules a paint: QProgressBar::setValue would repaint on the spot, once per call.
class ProgressBarWidget : public QProgressBar {
public:
    explicit ProgressBarWidget(QWidget* parent = nullptr);
    float exactValue() const { return m_value; }
    float exactMinimum() const { return m_min; }
    float exactMaximum() const { return m_max; }
    // Throw InvalidArgument for a value outside the range (or not a number), or Min ≥ Max.
    void setExactValue(float value);
    void setExactRange(float min, float max);

private:
    void updateBar();
    float m_value = 0;
    float m_min = 0;
    float m_max = 100;
};

// A picture box: a filled rectangle in its back colour, with an optional picture at its
// top left and the 3-D border of its BorderStyle 1.
class PictureBoxWidget : public QFrame {
public:
    explicit PictureBoxWidget(QWidget* parent = nullptr);
    void setBackColor(quint32 ole);
    quint32 backColor() const { return m_back; }
    void setPicture(const Picture& picture);
    const Picture& picture() const { return m_picture; }
    void setBorderStyle(int style);
    int borderStyle() const { return m_border; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    quint32 m_back = 0x8000000F;
    Picture m_picture;
    int m_border = 1;
};

// A frame: an etched rectangle with its caption set into the top edge, filled with its
// back colour, as forms have always drawn them (a group box's title above its box would
// take room that the form's layout gives to the controls inside).
class FrameWidget : public QWidget {
public:
    explicit FrameWidget(QWidget* parent = nullptr) : QWidget(parent) {}
    void setCaption(const QString& caption);
    const QString& caption() const { return m_caption; }
    // The caption's own colour: a palette colour would pass on to every label inside.
    void setCaptionColor(const QColor& color);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_caption;
    QColor m_captionColor;   // invalid: the palette's text colour
};

// What a built-in needs from the form that holds it.
class BuiltinHost {
public:
    virtual ~BuiltinHost() = default;
    virtual EventSink* eventSink() const = 0;
    virtual QWidget* dialogParent() const = 0;
    virtual InputBlocker& inputBlocker() = 0;
    virtual Font ambientFont() const = 0;
    virtual bool isLoading() const = 0;
};

// A built-in control (or the placeholder of a hosted control that could not be created)
// and its members by name.
class BuiltinObject : public Dispatch {
public:
    static constexpr const char* PlaceholderKind = "placeholder";
    static constexpr qint32 DispidClick = -600;

    // Creates the widget (none for the common dialog) as a child of parent.
    BuiltinObject(BuiltinHost* host, const FormItem& item, QWidget* parent, const QString& kindOverride = {});
    ~BuiltinObject() override;

    QWidget* widget() const { return m_widget; }
    const QString& kind() const { return m_kind; }

    const InterfaceInfo& interfaceInfo() const override;
    Value invoke(qint32 dispid, MemberKind kind, QList<Value>& args) override;

    // The ambient font changed; a control without a font of its own follows it.
    void ambientFontChanged();
    // Shows the widget unless its Visible is False (a widget made inside a form that is
    // already on screen stays hidden until shown).
    void applyVisible();

private:
    Value get(int member) const;
    void put(int member, const Value& value);
    void applyGeometry();
    void applyColors();
    void autoSize();
    void raiseClick(bool fromUser);

    BuiltinHost* m_host;
    QString m_kind;
    QString m_name;
    QPointer<QWidget> m_widget;
    QRect m_twips;
    int m_tabIndex = -1;
    bool m_enabled = true;
    bool m_visible = true;
    quint32 m_back = 0;
    quint32 m_fore = 0;
    bool m_backSet = false;
    bool m_foreSet = false;
    Font m_font;
    bool m_fontSet = false;
    bool m_autoSize = false;
    int m_backStyle = 1;
    int m_alignment = 0;
    bool m_wordWrap = false;
    QString m_fileName;
    QString m_filter;
    bool m_settingValue = false;
};

} // namespace fw
