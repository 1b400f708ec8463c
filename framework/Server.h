#pragma once

#include "framework/Export.h"
#include "framework/TypeInfo.h"

#include <QAtomicInt>
#include <QString>
#include <QStringList>
#include <QUuid>

class QWidget;

namespace fw {

class Control;
class PropertyPage;

// Result codes of the server entry points, with the values hosts of such servers expect.
namespace hr {
constexpr qint32 Ok = 0;
constexpr qint32 False = 1;
constexpr qint32 Fail = qint32(0x80004005u);
constexpr qint32 NoInterface = qint32(0x80004002u);
constexpr qint32 Pointer = qint32(0x80004003u);
constexpr qint32 ClassNotAvailable = qint32(0x80040111u);
constexpr qint32 RegisterClassFailed = qint32(0x80040201u);   // SELFREG_E_CLASS
}

// {00000001-0000-0000-C000-000000000046}
FW_EXPORT QUuid iidClassFactory();

// The file of the loaded library (or program) that holds address, as an absolute path;
// "" when unknown. A server's DllRegisterServer registers itself with
// libraryPathOf(reinterpret_cast<const void*>(&DllRegisterServer)).
FW_EXPORT QString libraryPathOf(const void* address);

// Counts the live objects and the locks of one server library: it may be unloaded only
// while both are zero.
class FW_EXPORT ServerModule {
public:
    void objectCreated() { m_objects.ref(); }
    void objectDestroyed() { m_objects.deref(); }
    void lock(bool on) { on ? m_locks.ref() : m_locks.deref(); }
    int objects() const { return m_objects.loadRelaxed(); }
    int locks() const { return m_locks.loadRelaxed(); }
    bool canUnload() const { return objects() == 0 && locks() == 0; }

private:
    QAtomicInt m_objects;
    QAtomicInt m_locks;
};

// A reference-counted object base: release() deletes the object at zero.
class FW_EXPORT RefCounted {
public:
    void addRef() { m_refs.ref(); }
    void release() { if (!m_refs.deref()) delete this; }
    int refCount() const { return m_refs.loadRelaxed(); }

protected:
    RefCounted() : m_refs(1) {}
    virtual ~RefCounted();

private:
    QAtomicInt m_refs;
};

// The class factory a server hands out for one class. The new object is a widget: a
// fw::Control or a fw::PropertyPage. createInstance throws fw::Error when it cannot.
class FW_EXPORT ClassFactory : public RefCounted {
public:
    virtual QWidget* createInstance(QWidget* parent) = 0;
    virtual void lockServer(bool lock) = 0;
};

// The exported entry points of a server library, extern "C":
//   qint32 DllRegisterServer();
//   qint32 DllUnregisterServer();
//   qint32 DllGetClassObject(const QUuid* clsid, const QUuid* iid, void** factory);  // a ClassFactory*, addRef'd
//   qint32 DllCanUnloadNow();                // hr::Ok when no object and no lock lives, else hr::False
// and, to read its type information without registering it (like a type library resource):
//   const fw::TypeLibInfo* DllGetTypeLibrary();
using DllRegisterServerFn = qint32 (*)();
using DllUnregisterServerFn = qint32 (*)();
using DllGetClassObjectFn = qint32 (*)(const QUuid*, const QUuid*, void**);
using DllCanUnloadNowFn = qint32 (*)();
using DllGetTypeLibraryFn = const TypeLibInfo* (*)();

// The per-user class registry: one INI file, ~/.config/Facetra/classes.ini
// (QStandardPaths::GenericConfigLocation + "/Facetra"), mapping class identifiers and
// programmatic identifiers to the library that serves them.
class FW_EXPORT Registry {
public:
    static QString filePath();
    // Each returns false when the file cannot be written.
    static bool registerClass(const QUuid& clsid, const QString& progId, const QString& name,
                              const QString& libraryPath);
    static bool unregisterClass(const QUuid& clsid);    // also drops its programmatic identifier
    static bool registerTypeLibrary(const QUuid& libid, const QString& name, const QString& version,
                                    const QString& libraryPath);
    static bool unregisterTypeLibrary(const QUuid& libid);
    static QString libraryFor(const QUuid& clsid);      // "" when not registered
    static QUuid classIdFor(const QString& progId);     // null when not registered
};

// Creates objects by class identifier or programmatic identifier. The libraries a host ships
// are looked for beside the program, then in ../lib (a stale registration never wins over
// them); only a class none of them serves is looked up in the registry. Loaded libraries
// are never unloaded. Every failure is an fw::Error with a clear description.
class FW_EXPORT ObjectFactory {
public:
    // A library the host ships, by base name ("Lumisk" → libLumisk.so).
    static void addServerLibrary(const QString& baseName);
    // Extra folders searched first (tests).
    static void addSearchPath(const QString& folder);

    // "Facetra.command" or "{xxxxxxxx-…}".
    static QUuid resolveClassId(const QString& progIdOrClsid);
    static QWidget* createInstance(const QUuid& clsid, QWidget* parent);
    static Control* createControl(const QString& progIdOrClsid, QWidget* parent);
    static PropertyPage* createPropertyPage(const QUuid& clsid, QWidget* parent);

    // The type information of the library serving clsid (nullptr when it has none, or when
    // no library serves the class).
    static const TypeLibInfo* typeLibraryFor(const QUuid& clsid);
    // The path of the library file that serves clsid, loading it if needed ("" when none does).
    static QString libraryPathFor(const QUuid& clsid);
};

} // namespace fw
