/*
 * Declares the object Qt's plugin loader instantiates and Designer then queries through
 * QDesignerCustomWidgetInterface: the getters describe the widget box entry, domXml() supplies the
 * form snippet, and createWidget() builds the live widget.
 */
#pragma once

#include <QObject>
#include <QtUiPlugin/QDesignerCustomWidgetInterface>

namespace Lumisk {

// Puts Lumisk::Button into Qt Designer's widget box, under "Lumisk".
class ButtonPlugin : public QObject, public QDesignerCustomWidgetInterface {
    Q_OBJECT
    Q_PLUGIN_METADATA(IID "org.qt-project.Qt.QDesignerCustomWidgetInterface")
    Q_INTERFACES(QDesignerCustomWidgetInterface)

public:
    explicit ButtonPlugin(QObject* parent = nullptr);

    QString name() const override;
    QString group() const override;
    QString toolTip() const override;
    QString whatsThis() const override;
    QString includeFile() const override;
    QIcon icon() const override;
    bool isContainer() const override;
    QWidget* createWidget(QWidget* parent) override;
    bool isInitialized() const override;
    void initialize(QDesignerFormEditorInterface* core) override;
    // The class attribute of the snippet's widget element must equal name(), since Designer
    // matches the two.
    QString domXml() const override;

private:
    bool m_initialized = false;
};

} // namespace Lumisk
