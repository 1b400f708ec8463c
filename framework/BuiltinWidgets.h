#pragma once

// The widgets of the built-in controls that Qt has no exact match for.

#include "framework/Value.h"

#include <QColor>
#include <QFrame>
#include <QProgressBar>
#include <QString>

namespace fw {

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
    QColor m_captionColor; // invalid: the palette's text colour
};

} // namespace fw
