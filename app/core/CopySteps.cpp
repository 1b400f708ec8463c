#include "CopySteps.h"

#include "Failure.h"

#include <QFile>

#include <cerrno>
#include <cstring>

namespace copravo {

QString pathText(const QByteArray& path) { return QFile::decodeName(path); }

QString reasonText(int error) { return QString::fromLocal8Bit(std::strerror(error)); }

void failWithReason(const QString& what, const QByteArray& path, int error)
{
    throw Failure(what.arg(pathText(path)) + QStringLiteral(": ") + reasonText(error));
}

QString inUseDescription() { return QStringLiteral("The destination is in use by another copy"); }

QString sameFileDescription() { return QStringLiteral("The source and the destination are the same file"); }

bool isSourceKind(PathKind kind) { return kind == PathKind::RegularFile || kind == PathKind::BlockDevice; }

namespace {

[[noreturn]] void notASource(const QByteArray& path)
{
    throw Failure(QStringLiteral("The source \"%1\" is not a file or a block device").arg(pathText(path)));
}

} // namespace

qint64 sourceLength(FileAccess& files, const QByteArray& path)
{
    // Before the length: a character device "has" length 0 and a FIFO none,
    // and the reason would read as if the path were wrong. A lookup that
    // fails here fails again, with its reason, on the length.
    PathKind kind = PathKind::Missing;
    if (files.Kind(path, kind).ok() && kind == PathKind::Other)
        notASource(path);
    const IoResult length = files.FileLength(path);
    if (!length.ok())
        failWithReason(QStringLiteral("Cannot read the length of the source \"%1\""), path, length.error);
    return length.value;
}

JobFile openSource(FileAccess& files, const QByteArray& path)
{
    const IoResult opened = files.OpenRead(path);
    if (!opened.ok())
        failWithReason(QStringLiteral("Cannot open the source \"%1\""), path, opened.error);
    JobFile source(files, FileAccess::Handle(opened.value));
    // The name may lead elsewhere now than when its length was taken.
    FileIdentity identity;
    const IoResult identified = files.Identify(source.handle(), identity);
    if (!identified.ok())
        failWithReason(QStringLiteral("Cannot look up the source \"%1\""), path, identified.error);
    if (!isSourceKind(identity.kind))
        notASource(path);
    return source;
}

bool sourceReadsOnAtZero(FileAccess& files, FileAccess::Handle source, const QByteArray& path)
{
    char probe = 0;
    const IoResult got = readBlock(files, source, &probe, 1);
    if (!got.ok() || got.value == 0)
        return false; // empty, or its first read fails: nothing to copy either way
    const IoResult placed = files.SeekStart(source, 0);
    if (!placed.ok())
        failWithReason(QStringLiteral("Cannot place the source \"%1\""), path, placed.error);
    return true;
}

void lockDestination(FileAccess& files, FileAccess::Handle destination, const QByteArray& path)
{
    const IoResult locked = files.Lock(destination);
    if (locked.ok())
        return;
    switch (locked.error) {
    case EWOULDBLOCK:
        throw Failure(inUseDescription());
    case ENOLCK:
    case EOPNOTSUPP:
    case ENOSYS:
    case EINVAL:
        return; // no locks on this filesystem: copy as before locks existed
    default:
        failWithReason(QStringLiteral("Cannot lock the destination \"%1\""), path, locked.error);
    }
}

void checkNotSameFile(FileAccess& files, FileAccess::Handle source, FileAccess::Handle destination)
{
    FileIdentity a;
    FileIdentity b;
    const IoResult first = files.Identify(source, a);
    const IoResult second = first.ok() ? files.Identify(destination, b) : first;
    if (!second.ok())
        throw Failure(QStringLiteral("Cannot tell whether the source and the destination are one file: ")
                      + reasonText(second.error));
    if (a.sameFile(b))
        throw Failure(sameFileDescription());
}

QString ownStreamDescription(const QByteArray& path, int stream, const QString& what)
{
    return QStringLiteral("The %1 \"%2\" is this program's own standard %3")
        .arg(what, pathText(path), stream == 2 ? QStringLiteral("error") : QStringLiteral("output"));
}

namespace {

// Checked on the open handle, so that every alias (/dev/stdout, /proc/self/fd/1,
// a second name of the file) is caught.
void checkNotOwnStream(FileAccess& files, FileAccess::Handle destination, const QByteArray& path)
{
    if (const int stream = files.StandardStream(destination))
        throw Failure(ownStreamDescription(path, stream, QStringLiteral("destination")));
}

} // namespace

Destination openDestination(FileAccess& files, const QByteArray& path)
{
    Destination destination{JobFile(files)};
    // A second look when the name appeared between the lookup and the
    // create: another job made it, and the lock below then says so.
    for (int attempt = 0;; ++attempt) {
        PathKind kind = PathKind::Missing;
        const IoResult looked = files.Kind(path, kind);
        if (!looked.ok())
            failWithReason(QStringLiteral("Cannot look up the destination \"%1\""), path, looked.error);
        if (kind == PathKind::BrokenLink)
            throw Failure(QStringLiteral("The destination \"%1\" is a link to a missing file").arg(pathText(path)));
        if (kind == PathKind::Missing) {
            const IoResult created = files.Create(path);
            if (!created.ok() && created.error == EEXIST && attempt == 0)
                continue;
            if (!created.ok())
                failWithReason(QStringLiteral("Cannot create the destination \"%1\""), path, created.error);
            destination.file = JobFile(files, FileAccess::Handle(created.value));
            lockDestination(files, destination.file.handle(), path);
            destination.created = true;
            return destination;
        }
        if (kind != PathKind::RegularFile)
            throw Failure(QStringLiteral("The destination \"%1\" is not a regular file").arg(pathText(path)));
        break;
    }

    const IoResult opened = files.OpenWrite(path);
    if (!opened.ok())
        failWithReason(QStringLiteral("Cannot open the destination \"%1\""), path, opened.error);
    destination.file = JobFile(files, FileAccess::Handle(opened.value));
    checkNotOwnStream(files, destination.file.handle(), path);
    lockDestination(files, destination.file.handle(), path);
    // Taken under the lock: no other job changes it from here on.
    const IoResult length = files.FileLength(path);
    if (!length.ok())
        failWithReason(QStringLiteral("Cannot read the length of the destination \"%1\""), path, length.error);
    destination.existed = true;
    destination.length = length.value;
    return destination;
}

qint64 startPosition(qint64 destinationLength, qint64 startOffset)
{
    return startOffset > 0 && destinationLength > startOffset ? startOffset : destinationLength;
}

} // namespace copravo
