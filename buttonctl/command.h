#pragma once

#include "buttonctl/Export.h"
#include "framework/Control.h"
#include "framework/Value.h"

#include <memory>

namespace lumisk {

class commandPrivate;
class CommandProbe;

// The skinned push button. Its look properties and two of its methods carry Chinese
// names (风格, 虚线框, 蓝色框, 图, change风格, 处理图标); moc cannot read those, so they are
// plain member functions outside its sight, and hosts reach them through the member table
// (Dispatch::invoke) or directly from C++. Its state lives in commandPrivate
// (command_p.h): creation, properties and persistence are in command.cpp, the input in
// CommandInput.cpp, layout, faces and painting in CommandLayout.cpp.
class LUMISK_EXPORT command : public fw::Control {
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
    fw::Font captionFont() const;
    void setCaptionFont(const fw::Font& font);
    fw::Picture icon() const;
    void setIcon(const fw::Picture& picture);
    bool enabledProperty() const;
    void setEnabledProperty(bool enabled);
    QString caption() const;
    void setCaption(const QString& caption);
    bool fontBold() const;
    void setFontBold(bool on);
    bool fontItalic() const;
    void setFontItalic(bool on);
    QString fontName() const;
    void setFontName(const QString& name); // throws fw::Error for an empty name
    float fontSize() const;
    void setFontSize(float points); // throws fw::Error for a size not above 0
    bool fontStrikethru() const;
    void setFontStrikethru(bool on);
    bool fontUnderline() const;
    void setFontUnderline(bool on);
    quint32 foreColor() const;
    void setForeColor(quint32 ole);

    void changeit(qint32& num);

#ifndef Q_MOC_RUN
    qint32 图() const;
    void set图(qint32 value);
    qint32 风格() const;
    void set风格(qint32 value);
    qint32 虚线框() const;
    void set虚线框(qint32 value);
    qint32 蓝色框(); // applies the resting-face rule, so it is not const
    void set蓝色框(qint32 value);
    void change风格(qint32& newValue);
    void 处理图标();
#endif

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
    friend class commandPrivate;
    friend class CommandProbe;
    std::unique_ptr<commandPrivate> d;
};

} // namespace lumisk
