#pragma once

#include "framework/Export.h"

#include <QList>
#include <QString>
#include <QUuid>

namespace fw {

// The per-user class registry: one INI file, ~/.config/Facetra/classes.ini
// (QStandardPaths::GenericConfigLocation + "/Facetra"), mapping class identifiers and
// programmatic identifiers to the library that serves them.
class FW_EXPORT Registry {
public:
    static QString filePath();
    // Each returns false when the file cannot be written, and registering a library that
    // is not named by an absolute path (it would be looked for in the current folder).
    static bool registerClass(const QUuid& clsid, const QString& progId, const QString& name,
                              const QString& libraryPath);
    static bool unregisterClass(const QUuid& clsid); // also drops its programmatic identifier
    static bool registerTypeLibrary(const QUuid& libid, const QString& name, const QString& version,
                                    const QString& libraryPath);
    static bool unregisterTypeLibrary(const QUuid& libid);
    static QString libraryFor(const QUuid& clsid);  // "" when not registered
    static QUuid classIdFor(const QString& progId); // null when not registered
    static QList<QUuid> classIds();                 // every registered class, in file order
};

} // namespace fw
