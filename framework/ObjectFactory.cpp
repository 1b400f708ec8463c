#include "framework/ObjectFactory.h"

#include "framework/Server.h"

#include "framework/Control.h"
#include "framework/Error.h"
#include "framework/PropertyPage.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QLibrary>
#include <QRecursiveMutex>

#include <memory>
#include <vector>

namespace fw {

namespace {

QString libraryFileName(const QString& baseName)
{
#if defined(Q_OS_WIN)
    return baseName + QStringLiteral(".dll");
#elif defined(Q_OS_MACOS)
    return QStringLiteral("lib") + baseName + QStringLiteral(".dylib");
#else
    return QStringLiteral("lib") + baseName + QStringLiteral(".so");
#endif
}

QString hex(qint32 hr)
{
    return QStringLiteral("0x") + QString::number(quint32(hr), 16).rightJustified(8, QLatin1Char('0')).toUpper();
}

QString clsidText(const QUuid& clsid) { return clsid.toString(QUuid::WithBraces).toUpper(); }

// One loaded server library. QLibrary objects are never unloaded: code of the library
// (widgets, their vtables, moc data) stays in use for the life of the program.
struct ServerLibrary {
    QString path;
    QLibrary* library = nullptr; // leaked on purpose
    DllGetClassObjectFn getClassObject = nullptr;
    DllGetTypeLibraryFn getTypeLibrary = nullptr;
    DllGetToolboxBitmapFn getToolboxBitmap = nullptr;
    const TypeLibInfo* typeLib = nullptr;

    // Whether it says it serves clsid; libraries without type information are asked.
    bool serves(const QUuid& clsid) const
    {
        if (typeLib)
            return typeLib->findClass(clsid) != nullptr;
        void* factory = nullptr;
        const QUuid iid = iidClassFactory();
        if (getClassObject(&clsid, &iid, &factory) != hr::Ok || !factory)
            return false;
        static_cast<ClassFactory*>(factory)->release();
        return true;
    }
};

struct State {
    QRecursiveMutex mutex;
    QStringList shippedNames;
    std::vector<std::unique_ptr<ServerLibrary>> loaded; // by path, never removed
};

State& state()
{
    static State* s = new State; // outlives every static destructor that may still create objects
    return *s;
}

QStringList shippedFolders()
{
    QStringList folders;
    if (QCoreApplication::instance()) {
        const QString app = QCoreApplication::applicationDirPath();
        folders << app << QDir::cleanPath(app + QStringLiteral("/../lib"));
    }
    // Where the framework library itself was found: the host's own libraries are
    // installed beside it whatever the library folder is called (lib, lib64,
    // lib/x86_64-linux-gnu), and a widget library linked into any program finds them there.
    const QString framework = libraryPathOf(reinterpret_cast<const void*>(&shippedFolders));
    if (!framework.isEmpty()) {
        const QString folder = QFileInfo(framework).absolutePath();
        if (!folders.contains(folder))
            folders << folder;
    }
    return folders;
}

// Loads (once) the library at path; throws LoadFailed with the loader's reason.
ServerLibrary& load(const QString& path)
{
    State& s = state();
    const QString canonical = QFileInfo(path).canonicalFilePath();
    const QString key = canonical.isEmpty() ? QFileInfo(path).absoluteFilePath() : canonical;
    for (const auto& lib : s.loaded) {
        if (lib->path == key)
            return *lib;
    }
    if (!QFileInfo(key).isFile())
        throw Error(ErrorCode::LoadFailed, QStringLiteral("The control library %1 does not exist").arg(key));

    auto* library = new QLibrary(key);
    library->setLoadHints(QLibrary::PreventUnloadHint);
    if (!library->load()) {
        const QString reason = library->errorString();
        delete library;
        throw Error(ErrorCode::LoadFailed, QStringLiteral("Cannot load the control library %1: %2").arg(key, reason));
    }
    auto lib = std::make_unique<ServerLibrary>();
    lib->path = key;
    lib->library = library;
    lib->getClassObject = reinterpret_cast<DllGetClassObjectFn>(library->resolve("DllGetClassObject"));
    if (!lib->getClassObject || !library->resolve("DllCanUnloadNow")) {
        // Deleting the QLibrary object leaves the library loaded: unloading one whose static
        // constructors have run is what PreventUnloadHint is there to avoid.
        delete library;
        throw Error(ErrorCode::LoadFailed, QStringLiteral("%1 is not a control library: it lacks the entry point %2")
                                               .arg(key, lib->getClassObject ? QStringLiteral("DllCanUnloadNow")
                                                                             : QStringLiteral("DllGetClassObject")));
    }
    lib->getTypeLibrary = reinterpret_cast<DllGetTypeLibraryFn>(library->resolve("DllGetTypeLibrary"));
    if (lib->getTypeLibrary)
        lib->typeLib = lib->getTypeLibrary();
    lib->getToolboxBitmap = reinterpret_cast<DllGetToolboxBitmapFn>(library->resolve("DllGetToolboxBitmap"));
    s.loaded.push_back(std::move(lib));
    return *s.loaded.back();
}

// The libraries the host ships, each the first copy found in the folders, loaded.
// A shipped library that is present but cannot be used is reported through *failure.
QList<ServerLibrary*> shippedLibraries(QString* failure)
{
    QList<ServerLibrary*> out;
    const QStringList folders = shippedFolders();
    for (const QString& name : state().shippedNames) {
        for (const QString& folder : folders) {
            const QString path = QDir(folder).filePath(libraryFileName(name));
            if (!QFileInfo(path).isFile())
                continue;
            try {
                out << &load(path);
            } catch (const Error& e) {
                if (failure && failure->isEmpty())
                    *failure = e.description();
            }
            break; // the first copy found is the one the host ships, usable or not
        }
    }
    return out;
}

// The library that serves clsid: a shipped one, else the registered one.
ServerLibrary& libraryFor(const QUuid& clsid)
{
    QString shippedFailure;
    for (ServerLibrary* lib : shippedLibraries(&shippedFailure)) {
        if (lib->serves(clsid))
            return *lib;
    }
    // A shipped library that could not be loaded may be the one serving the class; a
    // registration elsewhere must not stand in for it.
    if (!shippedFailure.isEmpty())
        throw Error(ErrorCode::LoadFailed, shippedFailure);

    const QString registered = Registry::libraryFor(clsid);
    if (registered.isEmpty())
        throw Error(ErrorCode::ClassNotAvailable,
                    QStringLiteral("The class %1 is not registered and no library of the program serves it")
                        .arg(clsidText(clsid)));
    // A relative path would be resolved against the current folder, which may be the
    // folder of a medium being rescued: whatever library lies there would run.
    if (!QDir::isAbsolutePath(registered))
        throw Error(ErrorCode::LoadFailed,
                    QStringLiteral("The library %1 registered for the class %2 is refused: it is not an absolute path")
                        .arg(registered, clsidText(clsid)));
    if (!QFileInfo(registered).isFile())
        throw Error(
            ErrorCode::LoadFailed,
            QStringLiteral("The library %1 registered for the class %2 is missing").arg(registered, clsidText(clsid)));
    ServerLibrary& lib = load(registered);
    if (!lib.serves(clsid))
        throw Error(ErrorCode::ClassNotAvailable,
                    QStringLiteral("The library %1 registered for the class %2 does not serve it")
                        .arg(lib.path, clsidText(clsid)));
    return lib;
}

} // namespace

void ObjectFactory::addServerLibrary(const QString& baseName)
{
    QMutexLocker lock(&state().mutex);
    if (!baseName.isEmpty() && !state().shippedNames.contains(baseName))
        state().shippedNames << baseName;
}

QUuid ObjectFactory::resolveClassId(const QString& progIdOrClsid)
{
    QMutexLocker lock(&state().mutex);
    const QString text = progIdOrClsid.trimmed();
    if (text.startsWith(QLatin1Char('{'))) {
        const QUuid id = QUuid::fromString(text);
        if (id.isNull())
            throw Error(ErrorCode::InvalidArgument, QStringLiteral("%1 is not a class identifier").arg(text));
        return id;
    }
    if (text.isEmpty())
        throw Error(ErrorCode::InvalidArgument, QStringLiteral("No class was named"));
    for (ServerLibrary* lib : shippedLibraries(nullptr)) {
        if (lib->typeLib) {
            if (const CoClassInfo* c = lib->typeLib->findClass(text))
                return c->clsid;
        }
    }
    const QUuid registered = Registry::classIdFor(text);
    if (!registered.isNull())
        return registered;
    throw Error(ErrorCode::ClassNotAvailable,
                QStringLiteral("The class %1 is not registered and no library of the program serves it").arg(text));
}

QWidget* ObjectFactory::createInstance(const QUuid& clsid, QWidget* parent)
{
    QMutexLocker lock(&state().mutex);
    ServerLibrary& lib = libraryFor(clsid);
    const QUuid iid = iidClassFactory();
    void* raw = nullptr;
    const qint32 hr = lib.getClassObject(&clsid, &iid, &raw);
    if (hr != hr::Ok || !raw) {
        throw Error(hr == hr::ClassNotAvailable ? ErrorCode::ClassNotAvailable : ErrorCode::General,
                    QStringLiteral("%1 gave no class factory for %2 (%3)").arg(lib.path, clsidText(clsid), hex(hr)));
    }
    ClassFactory* factory = static_cast<ClassFactory*>(raw);
    QWidget* widget = nullptr;
    try {
        widget = factory->createInstance(parent);
    } catch (const Error&) {
        factory->release();
        throw;
    } catch (const std::exception& e) {
        factory->release();
        throw Error(ErrorCode::General,
                    QStringLiteral("Creating %1 failed: %2").arg(clsidText(clsid), QString::fromLocal8Bit(e.what())));
    } catch (...) {
        factory->release();
        throw Error(ErrorCode::General, QStringLiteral("Creating %1 failed").arg(clsidText(clsid)));
    }
    factory->release();
    if (!widget)
        throw Error(ErrorCode::General,
                    QStringLiteral("The class factory of %1 created nothing").arg(clsidText(clsid)));
    return widget;
}

Control* ObjectFactory::createControl(const QString& progIdOrClsid, QWidget* parent)
{
    QWidget* widget = createInstance(resolveClassId(progIdOrClsid), parent);
    if (auto* control = qobject_cast<Control*>(widget))
        return control;
    delete widget;
    throw Error(ErrorCode::TypeMismatch, QStringLiteral("%1 is not a control").arg(progIdOrClsid));
}

PropertyPage* ObjectFactory::createPropertyPage(const QUuid& clsid, QWidget* parent)
{
    QWidget* widget = createInstance(clsid, parent);
    if (auto* page = qobject_cast<PropertyPage*>(widget))
        return page;
    delete widget;
    throw Error(ErrorCode::TypeMismatch, QStringLiteral("%1 is not a property page").arg(clsidText(clsid)));
}

const TypeLibInfo* ObjectFactory::typeLibraryFor(const QUuid& clsid)
{
    QMutexLocker lock(&state().mutex);
    try {
        return libraryFor(clsid).typeLib;
    } catch (const Error&) {
        return nullptr;
    }
}

QList<CoClassInfo> ObjectFactory::controlClasses()
{
    QMutexLocker lock(&state().mutex);
    QList<CoClassInfo> out;
    const auto add = [&](const CoClassInfo& c) {
        for (const CoClassInfo& known : out) {
            if (known.clsid == c.clsid)
                return;
        }
        out << c;
    };
    for (ServerLibrary* lib : shippedLibraries(nullptr)) {
        if (!lib->typeLib)
            continue;
        for (const CoClassInfo& c : lib->typeLib->classes) {
            if (c.isControl)
                add(c);
        }
    }
    for (const QUuid& clsid : Registry::classIds()) {
        try {
            const TypeLibInfo* typeLib = libraryFor(clsid).typeLib;
            const CoClassInfo* c = typeLib ? typeLib->findClass(clsid) : nullptr;
            if (c && c->isControl)
                add(*c);
        } catch (const Error&) {
            // A registration that does not load offers nothing to place.
        }
    }
    return out;
}

QImage ObjectFactory::toolboxBitmap(const QUuid& clsid)
{
    QMutexLocker lock(&state().mutex);
    try {
        const ServerLibrary& lib = libraryFor(clsid);
        const QImage* image = lib.getToolboxBitmap ? lib.getToolboxBitmap(&clsid) : nullptr;
        return image ? *image : QImage();
    } catch (const Error&) {
        return QImage();
    }
}

QString ObjectFactory::libraryPathFor(const QUuid& clsid)
{
    QMutexLocker lock(&state().mutex);
    try {
        return libraryFor(clsid).path;
    } catch (const Error&) {
        return QString();
    }
}

} // namespace fw
