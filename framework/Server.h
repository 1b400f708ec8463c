#pragma once

#include "framework/ClassFactory.h"
#include "framework/Export.h"
#include "framework/ObjectFactory.h"
#include "framework/Registry.h"
#include "framework/TypeInfo.h"

#include <QAtomicInt>
#include <QString>
#include <QStringList>
#include <QUuid>

class QImage;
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
constexpr qint32 RegisterClassFailed = qint32(0x80040201u); // SELFREG_E_CLASS
} // namespace hr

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

// The exported entry points of a server library, extern "C":
//   qint32 DllRegisterServer();
//   qint32 DllUnregisterServer();
//   qint32 DllGetClassObject(const QUuid* clsid, const QUuid* iid, void** factory);  // a new ClassFactory*; the caller release()s it
//   qint32 DllCanUnloadNow();                // hr::Ok when no object and no lock lives, else hr::False
// and, to read its type information without registering it (like a type library resource):
//   const fw::TypeLibInfo* DllGetTypeLibrary();
using DllRegisterServerFn = qint32 (*)();
using DllUnregisterServerFn = qint32 (*)();
using DllGetClassObjectFn = qint32 (*)(const QUuid*, const QUuid*, void**);
using DllCanUnloadNowFn = qint32 (*)();
using DllGetTypeLibraryFn = const TypeLibInfo* (*)();
// and, for a design environment's palette, the toolbox bitmap of one of its classes (owned
// by the library; nullptr for a class without one):
//   const QImage* DllGetToolboxBitmap(const QUuid* clsid);
using DllGetToolboxBitmapFn = const QImage* (*)(const QUuid*);

} // namespace fw
