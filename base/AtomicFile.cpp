#include "AtomicFile.h"

#include <QFile>
#include <QFileInfo>

#ifdef Q_OS_UNIX
#include <unistd.h>
#endif

namespace copravo::atomicfile {

namespace {

Result failed(const QString& path, const QString& reason)
{
    return {false, reason.isEmpty() ? QStringLiteral("\"%1\" cannot be written").arg(path) : reason};
}

bool refusedKind(const QFileInfo& info) { return info.exists() && !info.isFile(); }

enum class Opened { Yes, FolderRefuses };

Result writeBeside(const QString& path, QByteArrayView bytes, Opened* opened)
{
    QByteArray target;
    if (const IoResult r = resolveLinks(QFile::encodeName(path), target); !r.ok())
        return failed(path, qt_error_string(r.error));
    // A file its owner made read-only stays as it is, although the folder would take its
    // replacement.
    const QFileInfo existing(path);
    if (existing.exists() && !existing.isWritable()) {
        if (opened)
            *opened = Opened::Yes;
        return failed(path, qt_error_string(EACCES));
    }
    NewVersion file(target);
    if (opened)
        *opened = file.handle() < 0 ? Opened::FolderRefuses : Opened::Yes;
    if (!file.write(bytes) || !file.flush() || !file.commit())
        return failed(path, qt_error_string(file.error()));
    return {true, {}};
}

// The old content occupies the file's blocks until it is overwritten, so when the new content
// does not fit, writing the old content back always does.
Result rewriteInPlace(const QString& path, QByteArrayView old, QByteArrayView bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadWrite | QIODevice::Unbuffered))
        return failed(path, file.errorString());
    const auto putAt0 = [&file](QByteArrayView content) {
        if (!file.seek(0) || file.write(content.data(), content.size()) != content.size())
            return false;
        if (!file.resize(content.size()))
            return false;
#ifdef Q_OS_UNIX
        return ::fsync(file.handle()) == 0;
#else
        return file.flush();
#endif
    };
    if (putAt0(bytes))
        return {true, {}};
    const QString reason = file.errorString();
    putAt0(old);
    return failed(path, reason);
}

} // namespace

Result replace(const QString& path, QByteArrayView bytes)
{
    if (refusedKind(QFileInfo(path)))
        return failed(path, QStringLiteral("\"%1\" is not a regular file").arg(path));
    return writeBeside(path, bytes, nullptr);
}

Result replaceOrRewrite(const QString& path, QByteArrayView old, QByteArrayView bytes)
{
    if (refusedKind(QFileInfo(path)))
        return failed(path, QStringLiteral("\"%1\" is not a regular file").arg(path));
    Opened opened = Opened::Yes;
    Result result = writeBeside(path, bytes, &opened);
    if (result || opened == Opened::Yes)
        return result;
    // Only an existing file is rewritten in place: the folder refuses the new file beside it,
    // not the change.
    const QFileInfo info(path);
    if (!info.exists() || !info.isFile() || !info.isWritable())
        return result;
    return rewriteInPlace(path, old, bytes);
}

} // namespace copravo::atomicfile
