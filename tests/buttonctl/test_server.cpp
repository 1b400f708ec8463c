// libLumisk as hosts meet it: loaded by the framework from beside the program, its
// classes created by programmatic identifier, its registration and its unload answer.
// This program does not link the library; everything goes through its entry points.

#include "buttonctl/Guids.h"
#include "framework/Control.h"
#include "framework/Error.h"
#include "framework/PropertyBag.h"
#include "framework/PropertyPage.h"
#include "framework/Server.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLibrary>
#include <QtTest>

#include <memory>

namespace {

// The library's five exported functions. They stay null until initTestCase has resolved them by
// name.
struct Entry {
    fw::DllRegisterServerFn reg = nullptr;
    fw::DllUnregisterServerFn unreg = nullptr;
    fw::DllGetClassObjectFn getClassObject = nullptr;
    fw::DllCanUnloadNowFn canUnloadNow = nullptr;
    fw::DllGetTypeLibraryFn typeLibrary = nullptr;
};

// A file that cannot be opened gives the same empty result as an empty file.
QByteArray readFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

class TestServer : public QObject {
    Q_OBJECT

private:
    QString m_path;
    Entry m_entry;

private slots:
    void initTestCase()
    {
        fw::ObjectFactory::addServerLibrary(QStringLiteral("Lumisk"));
        // Needs the library name added just before; the path found here is also the one the entry
        // points are loaded from.
        m_path = fw::ObjectFactory::libraryPathFor(lumisk::kClsidCommand);
        QVERIFY2(!m_path.isEmpty(), "libLumisk was not found beside the test");
        // Makes sure that the copy beside the program is under test and not one found elsewhere.
        QCOMPARE(QFileInfo(m_path).absolutePath(),
                 QFileInfo(QCoreApplication::applicationDirPath()).canonicalFilePath());
        QLibrary lib(m_path);
        QVERIFY(lib.load()); // the same, already loaded library; never unloaded
        // resolve returns an untyped pointer, so the cast has to match the exported signature;
        // nothing checks it. The pointers stay valid after lib goes out of scope, because
        // QLibrary's destructor does not unload.
        m_entry.reg = reinterpret_cast<fw::DllRegisterServerFn>(lib.resolve("DllRegisterServer"));
        m_entry.unreg = reinterpret_cast<fw::DllUnregisterServerFn>(lib.resolve("DllUnregisterServer"));
        m_entry.getClassObject = reinterpret_cast<fw::DllGetClassObjectFn>(lib.resolve("DllGetClassObject"));
        m_entry.canUnloadNow = reinterpret_cast<fw::DllCanUnloadNowFn>(lib.resolve("DllCanUnloadNow"));
        m_entry.typeLibrary = reinterpret_cast<fw::DllGetTypeLibraryFn>(lib.resolve("DllGetTypeLibrary"));
        // If this fails, Qt Test skips the test functions, so they can call the entries without
        // checking for null.
        QVERIFY(m_entry.reg && m_entry.unreg && m_entry.getClassObject && m_entry.canUnloadNow && m_entry.typeLibrary);
    }

    void register_thenUnregister_restoresTheRegistry()
    {
        const QString file = fw::Registry::filePath();
        // The directory may not exist yet, and opening a file for writing does not create it.
        QDir().mkpath(QFileInfo(file).absolutePath());
        {
            QFile f(file);
            // Replaces whatever the registry file held, so the test starts from known content. The
            // enclosing block closes the file, and thereby flushes it, before it is read back.
            QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            f.write("; another server's entry, kept as it is\n[ProgID "
                    "Other.thing]\nCLSID={00000000-0000-0000-0000-000000000001}\n");
        }
        const QByteArray before = readFile(file);

        QCOMPARE(m_entry.reg(), fw::hr::Ok);
        // Both sides are made canonical, so a symbolic link in either path does not matter.
        const QString canonical = QFileInfo(m_path).canonicalFilePath();
        QCOMPARE(QFileInfo(fw::Registry::libraryFor(lumisk::kClsidCommand)).canonicalFilePath(), canonical);
        QCOMPARE(QFileInfo(fw::Registry::libraryFor(lumisk::kClsidPage)).canonicalFilePath(), canonical);
        QCOMPARE(fw::Registry::classIdFor(QStringLiteral("Facetra.command")), lumisk::kClsidCommand);
        // The single unregister below must undo both calls, so registering may neither add a
        // second entry nor keep a count.
        QCOMPARE(m_entry.reg(), fw::hr::Ok); // twice is the same as once

        QCOMPARE(m_entry.unreg(), fw::hr::Ok);
        // Compared byte for byte: the other server's entry, its comment line and the line breaks
        // have to survive.
        QCOMPARE(readFile(file), before);
        QVERIFY(fw::Registry::libraryFor(lumisk::kClsidCommand).isEmpty());
    }

    void createByProgId_thenByName()
    {
        QWidget host;
        std::unique_ptr<fw::Control> control(
            fw::ObjectFactory::createControl(QStringLiteral("Facetra.command"), &host));
        QVERIFY(control);
        QCOMPARE(control->interfaceInfo().iid, lumisk::kIidCommand);
        QCOMPARE(control->twipsWidth(), 2355);
        QCOMPARE(control->twipsHeight(), 405);
        control->setPropertyByName(QStringLiteral("风格"), fw::Value(qint32(2)));
        // Written as "caption" and read back as "Caption": property names are matched without
        // regard to case.
        control->setPropertyByName(QStringLiteral("caption"), fw::Value("复制"));
        QCOMPARE(control->propertyByName(QStringLiteral("风格")), fw::Value(qint32(2)));
        QCOMPARE(control->propertyByName(QStringLiteral("Caption")), fw::Value("复制"));
        QCOMPARE(control->propertyPages(), QList<QUuid>{lumisk::kClsidPage});

        // Loaded from a bag and shown as a host does.
        fw::PropertyBag bag;
        bag.write(QStringLiteral("caption"), fw::Value("停止"));
        bag.write(QStringLiteral("Enabled"), fw::Value(false));
        // Replaces the caption set above, so 停止 rather than 复制 must come out when the control is
        // saved.
        control->readProperties(bag);
        host.show();
        QCOMPARE(control->propertyByName(QStringLiteral("Enabled")), fw::Value(false));
        fw::PropertyBag saved;
        control->writeProperties(saved);
        // The key was "caption" in the first bag; the saved one has to answer to "Caption".
        QCOMPARE(saved.read(QStringLiteral("Caption")), fw::Value("停止"));

        std::unique_ptr<fw::PropertyPage> page(fw::ObjectFactory::createPropertyPage(lumisk::kClsidPage, nullptr));
        QCOMPARE(page->caption(), QStringLiteral("Lumisk new 1.0"));
        // The factory and the library's own entry point must give the same type library.
        QCOMPARE(fw::ObjectFactory::typeLibraryFor(lumisk::kClsidCommand), m_entry.typeLibrary());
        QCOMPARE(m_entry.typeLibrary()->name, QStringLiteral("Facetra"));
    }

    void canUnloadNow_countsObjectsAndLocks()
    {
        // Holds only if the earlier tests have released their objects; a leaked control there
        // would show up here.
        QCOMPARE(m_entry.canUnloadNow(), fw::hr::Ok);
        // A raw pointer, because the moment of deletion is what is being tested.
        auto* control = fw::ObjectFactory::createControl(QStringLiteral("Facetra.command"), nullptr);
        QCOMPARE(m_entry.canUnloadNow(), fw::hr::False);
        delete control;
        QCOMPARE(m_entry.canUnloadNow(), fw::hr::Ok);

        const QUuid clsid = lumisk::kClsidCommand;
        const QUuid iid = fw::iidClassFactory();
        void* raw = nullptr;
        QCOMPARE(m_entry.getClassObject(&clsid, &iid, &raw), fw::hr::Ok);
        auto* factory = static_cast<fw::ClassFactory*>(raw);
        // A lock keeps the library in use although no control exists.
        factory->lockServer(true);
        QCOMPARE(m_entry.canUnloadNow(), fw::hr::False);
        factory->lockServer(false);
        // The factory is still held at this point, so a reference to it alone does not count as
        // use.
        QCOMPARE(m_entry.canUnloadNow(), fw::hr::Ok);
        // Gives back the reference obtained from getClassObject.
        factory->release();
    }

    void getClassObject_refusesWhatItDoesNotServe()
    {
        const QUuid unknown = QUuid::createUuid();
        const QUuid clsid = lumisk::kClsidCommand;
        const QUuid iid = fw::iidClassFactory();
        // Starts as a non-null value so that the check after the call can show that a refusal
        // clears it.
        void* raw = reinterpret_cast<void*>(1);
        QCOMPARE(m_entry.getClassObject(&unknown, &iid, &raw), fw::hr::ClassNotAvailable);
        QCOMPARE(raw, nullptr);
        // The class is known this time and only the interface is not, which has a result code of
        // its own.
        QCOMPARE(m_entry.getClassObject(&clsid, &unknown, &raw), fw::hr::NoInterface);
        QCOMPARE(m_entry.getClassObject(&clsid, &iid, nullptr), fw::hr::Pointer);
        QCOMPARE(m_entry.getClassObject(nullptr, &iid, &raw), fw::hr::Pointer);
        // At the framework level an unknown name is an exception, not a result code.
        QVERIFY_THROWS_EXCEPTION(fw::Error,
                                 fw::ObjectFactory::createControl(QStringLiteral("Facetra.nothing"), nullptr));
    }
};

// Creates the QApplication that the widgets in these tests need.
QTEST_MAIN(TestServer)
#include "test_server.moc"
