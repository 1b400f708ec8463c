/*
 * Asks the dynamic loader which module holds an address and returns its canonical path, empty on
 * failure.
 */
#include "framework/Server.h"

#include <QFileInfo>

#include <dlfcn.h>

namespace fw {

QString libraryPathOf(const void* address)
{
    Dl_info info{};
    if (!address || dladdr(address, &info) == 0 || !info.dli_fname || !*info.dli_fname)
        return QString();
    return QFileInfo(QFile::decodeName(info.dli_fname)).canonicalFilePath();
}

} // namespace fw
