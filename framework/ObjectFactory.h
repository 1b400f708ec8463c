#pragma once

#include "framework/Export.h"
#include "framework/TypeInfo.h"

#include <QImage>
#include <QList>
#include <QString>
#include <QUuid>

class QWidget;

namespace fw {

class Control;
class PropertyPage;

// Creates objects by class identifier or programmatic identifier. The libraries a host ships
// are looked for beside the program, then in ../lib (a stale registration never wins over
// them); only a class none of them serves is looked up in the registry. Loaded libraries
// are never unloaded. Every failure is an fw::Error with a clear description.
class FW_EXPORT ObjectFactory {
public:
    // A library the host ships, by base name ("Lumisk" → libLumisk.so).
    static void addServerLibrary(const QString& baseName);

    // "Facetra.command" or "{xxxxxxxx-…}".
    static QUuid resolveClassId(const QString& progIdOrClsid);
    static QWidget* createInstance(const QUuid& clsid, QWidget* parent);
    static Control* createControl(const QString& progIdOrClsid, QWidget* parent);
    static PropertyPage* createPropertyPage(const QUuid& clsid, QWidget* parent);

    // The type information of the library serving clsid (nullptr when it has none, or when
    // no library serves the class).
    static const TypeLibInfo* typeLibraryFor(const QUuid& clsid);
    // The control classes a design environment can offer: those of the libraries the host
    // ships, then the registered ones that load, each once.
    static QList<CoClassInfo> controlClasses();
    // The bitmap a design environment shows for clsid in its palette; null when the
    // library serving it has none.
    static QImage toolboxBitmap(const QUuid& clsid);
    // The path of the library file that serves clsid, loading it if needed ("" when none does).
    static QString libraryPathFor(const QUuid& clsid);
};

} // namespace fw
