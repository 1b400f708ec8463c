/*
 * Describes the skinned button to Qt Designer and creates instances of it for forms. Designer
 * reads the descriptive strings and the icon for its widget box, takes the starting XML from
 * domXml() when a button is dropped, and calls createWidget() for the live widget. The only state
 * is the flag set by initialize().
 */
#include "ButtonPlugin.h"

#include "Lumisk/Button.h"

#include <QIcon>
#include <QPixmap>

namespace Lumisk {

ButtonPlugin::ButtonPlugin(QObject* parent) : QObject(parent) {}

// Must equal the class attribute in domXml(), namespace included, since Designer matches the two.
QString ButtonPlugin::name() const { return QStringLiteral("Lumisk::Button"); }

QString ButtonPlugin::group() const { return QStringLiteral("Lumisk"); }

QString ButtonPlugin::toolTip() const { return QStringLiteral("Skinned push button"); }

QString ButtonPlugin::whatsThis() const
{
    return QStringLiteral("A push button drawn from the Lumisk skins (sky blue, olive green or silver), "
                          "with an optional picture beside, above or behind its caption.");
}

// uic writes this path into the code generated from a form, so it must resolve on the include path
// of the program using the button.
QString ButtonPlugin::includeFile() const { return QStringLiteral("Lumisk/Button.h"); }

QIcon ButtonPlugin::icon() const
{
    // The control's own toolbox picture, the one every design environment shows for it.
    return QIcon(QPixmap(QStringLiteral(":/lumisk-designer-plugin/toolbox.bmp")));
}

bool ButtonPlugin::isContainer() const { return false; }

QWidget* ButtonPlugin::createWidget(QWidget* parent)
{
    auto* button = new Button(parent);
    button->setCaption(QStringLiteral("Button"));
    return button;
}

bool ButtonPlugin::isInitialized() const { return m_initialized; }

void ButtonPlugin::initialize(QDesignerFormEditorInterface*) { m_initialized = true; }

QString ButtonPlugin::domXml() const
{
    // Geometry and caption here become properties of the new form object: 100 by 27 pixels at the
    // origin, until the drop positions it.
    return QStringLiteral("<ui language=\"c++\">\n"
                          " <widget class=\"Lumisk::Button\" name=\"button\">\n"
                          "  <property name=\"geometry\">\n"
                          "   <rect><x>0</x><y>0</y><width>100</width><height>27</height></rect>\n"
                          "  </property>\n"
                          "  <property name=\"caption\">\n"
                          "   <string>Button</string>\n"
                          "  </property>\n"
                          " </widget>\n"
                          "</ui>\n");
}

} // namespace Lumisk
