#include "AtomicFile.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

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
    // Unbuffered, so that a short write (a full disk) shows in write()'s count: Qt 6.4's
    // commit() takes a partial flush of its buffer for success and would put half a file in
    // place.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) {
        if (opened)
            *opened = Opened::FolderRefuses;
        return failed(path, file.errorString());
    }
    if (opened)
        *opened = Opened::Yes;
    if (file.write(bytes.data(), bytes.size()) != bytes.size()) {
        const QString reason = file.errorString();
        file.cancelWriting();
        return failed(path, reason);
    }
    if (!file.commit())
        return failed(path, file.errorString());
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
