// The Designer plugin as Qt Designer meets it: loaded from its file, asked for its
// widget, its form snippet and its widget box icon.

#include <QImage>
#include <QMetaObject>
#include <QPluginLoader>
#include <QXmlStreamReader>
#include <QtTest>
#include <QtUiPlugin/QDesignerCustomWidgetInterface>

class TestDesignerPlugin : public QObject {
    Q_OBJECT
private slots:
    void loadsAndDescribesTheButton();
};

void TestDesignerPlugin::loadsAndDescribesTheButton()
{
    QPluginLoader loader(QStringLiteral(LUMISK_PLUGIN));
    QCOMPARE(loader.metaData().value(QStringLiteral("IID")).toString(),
             QStringLiteral("org.qt-project.Qt.QDesignerCustomWidgetInterface"));
    QObject* instance = loader.instance();
    QVERIFY2(instance, qPrintable(loader.errorString()));
    auto* plugin = qobject_cast<QDesignerCustomWidgetInterface*>(instance);
    QVERIFY(plugin);
    QCOMPARE(plugin->name(), QStringLiteral("Lumisk::Button"));
    QCOMPARE(plugin->includeFile(), QStringLiteral("Lumisk/Button.h"));
    QVERIFY(!plugin->isContainer());

    // The widget, skinned, with its properties where the property editor finds them.
    QWidget parent;
    QWidget* widget = plugin->createWidget(&parent);
    QVERIFY(widget);
    QCOMPARE(widget->metaObject()->className(), "Lumisk::Button");
    for (const char* name : {"caption", "style", "picture", "pictureLayout", "focusFrame", "unfocusedFrame",
                             "foreColor", "enabled", "font"})
        QVERIFY2(widget->metaObject()->indexOfProperty(name) >= 0, name);
    const QMetaProperty style = widget->metaObject()->property(widget->metaObject()->indexOfProperty("style"));
    QVERIFY(style.isEnumType());
    QCOMPARE(QString::fromLatin1(style.enumerator().valueToKey(2)), QStringLiteral("Silver"));
    QVERIFY(widget->setProperty("style", QStringLiteral("OliveGreen")));
    QCOMPARE(widget->property("style").toInt(), 1);

    // The snippet Designer drops into a form: well-formed, naming the same class.
    QXmlStreamReader xml(plugin->domXml());
    QString widgetClass;
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement() && xml.name() == QLatin1String("widget") && widgetClass.isEmpty())
            widgetClass = xml.attributes().value(QLatin1String("class")).toString();
    }
    QVERIFY2(!xml.hasError(), qPrintable(xml.errorString()));
    QCOMPARE(widgetClass, plugin->name());

    // The widget box icon is the control's toolbox bitmap, pixel for pixel.
    const QImage toolbox = QImage(QStringLiteral(LUMISK_TOOLBOX_BMP)).convertToFormat(QImage::Format_RGB32);
    QCOMPARE(toolbox.size(), QSize(16, 15));
    const QIcon icon = plugin->icon();
    QVERIFY(!icon.isNull());
    QCOMPARE(icon.availableSizes().value(0), QSize(16, 15));
    QCOMPARE(icon.pixmap(QSize(16, 15)).toImage().convertToFormat(QImage::Format_RGB32), toolbox);
}

QTEST_MAIN(TestDesignerPlugin)
#include "test_plugin.moc"
