// The entry points by which hosts find, create and register the classes of this library.

#include "framework/Server.h"
#include "buttonctl/Guids.h"
#include "buttonctl/Page.h"
#include "buttonctl/Skin.h"
#include "buttonctl/TypeLibrary.h"
#include "buttonctl/command.h"

#include <QImage>
#include <QObject>
#include <QString>
#include <QWidget>

namespace lumisk {

namespace {

fw::ServerModule& module()
{
    static fw::ServerModule instance;
    return instance;
}

// Counts every object it hands out until the object is destroyed, so the library knows
// when it could go.
template <typename Create>
class Factory : public fw::ClassFactory {
public:
    explicit Factory(Create create) : m_create(create) {}

    QWidget* createInstance(QWidget* parent) override
    {
        QWidget* object = m_create(parent);
        module().objectCreated();
        QObject::connect(object, &QObject::destroyed, [] { module().objectDestroyed(); });
        return object;
    }

    void lockServer(bool lock) override { module().lock(lock); }

private:
    Create m_create;
};

template <typename Create>
fw::ClassFactory* makeFactory(Create create)
{
    return new Factory<Create>(create);
}

// IUnknown, which a host may ask for instead of the class factory interface itself.
constexpr QUuid kIidUnknown(0x00000000u, 0x0000, 0x0000, 0xc0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46);

} // namespace

} // namespace lumisk

using namespace lumisk;

extern "C" Q_DECL_EXPORT qint32 DllRegisterServer()
{
    // The registry names the file this code was loaded from.
    const QString path = fw::libraryPathOf(reinterpret_cast<const void*>(&DllRegisterServer));
    if (path.isEmpty())
        return fw::hr::RegisterClassFailed;
    const fw::TypeLibInfo& lib = typeLibrary();
    if (!fw::Registry::registerTypeLibrary(lib.libid, lib.name,
                                           QStringLiteral("%1.%2").arg(lib.majorVersion).arg(lib.minorVersion), path))
        return fw::hr::RegisterClassFailed;
    for (const fw::CoClassInfo& cls : lib.classes) {
        if (!fw::Registry::registerClass(cls.clsid, cls.progId, cls.name, path))
            return fw::hr::RegisterClassFailed;
    }
    return fw::hr::Ok;
}

extern "C" Q_DECL_EXPORT qint32 DllUnregisterServer()
{
    const fw::TypeLibInfo& lib = typeLibrary();
    bool ok = true;
    for (const fw::CoClassInfo& cls : lib.classes)
        ok = fw::Registry::unregisterClass(cls.clsid) && ok;
    ok = fw::Registry::unregisterTypeLibrary(lib.libid) && ok;
    return ok ? fw::hr::Ok : fw::hr::RegisterClassFailed;
}

extern "C" Q_DECL_EXPORT qint32 DllGetClassObject(const QUuid* clsid, const QUuid* iid, void** factory)
{
    if (!factory)
        return fw::hr::Pointer;
    *factory = nullptr;
    if (!clsid || !iid)
        return fw::hr::Pointer;
    if (*iid != fw::iidClassFactory() && *iid != kIidUnknown)
        return fw::hr::NoInterface;
    fw::ClassFactory* made = nullptr;
    if (*clsid == kClsidCommand)
        made = makeFactory([](QWidget* parent) -> QWidget* { return new command(parent); });
    else if (*clsid == kClsidPage)
        made = makeFactory([](QWidget* parent) -> QWidget* { return createPage(parent); });
    else
        return fw::hr::ClassNotAvailable;
    *factory = made;
    return fw::hr::Ok;
}

extern "C" Q_DECL_EXPORT qint32 DllCanUnloadNow() { return module().canUnload() ? fw::hr::Ok : fw::hr::False; }

extern "C" Q_DECL_EXPORT const fw::TypeLibInfo* DllGetTypeLibrary() { return &typeLibrary(); }

// What a design environment shows for the control in its palette.
extern "C" Q_DECL_EXPORT const QImage* DllGetToolboxBitmap(const QUuid* clsid)
{
    if (!clsid || *clsid != kClsidCommand)
        return nullptr;
    static const QImage bitmap = Skin::instance().toolbox().toImage();
    return bitmap.isNull() ? nullptr : &bitmap;
}
