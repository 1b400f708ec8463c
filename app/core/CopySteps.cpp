#include "CopySteps.h"

#include "Failure.h"

#include <QFile>

#include <cstring>

namespace copravo {

QString pathText(const QByteArray &path)
{
    return QFile::decodeName(path);
}

QString reasonText(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

void failWithReason(const QString &what, const QByteArray &path, int error)
{
    throw Failure(what.arg(pathText(path)) + QStringLiteral(": ") + reasonText(error));
}

qint64 sourceLength(FileAccess &files, const QByteArray &path)
{
    const IoResult length = files.FileLength(path);
    if (!length.ok())
        failWithReason(QStringLiteral("Cannot read the length of the source \"%1\""), path, length.error);
    return length.value;
}

JobFile openSource(FileAccess &files, const QByteArray &path)
{
    const IoResult opened = files.OpenRead(path);
    if (!opened.ok())
        failWithReason(QStringLiteral("Cannot open the source \"%1\""), path, opened.error);
    return JobFile(files, FileAccess::Handle(opened.value));
}

Destination openDestination(FileAccess &files, const QByteArray &path)
{
    PathKind kind = PathKind::Missing;
    const IoResult looked = files.Kind(path, kind);
    if (!looked.ok())
        failWithReason(QStringLiteral("Cannot look up the destination \"%1\""), path, looked.error);

    Destination destination{JobFile(files)};
    if (kind == PathKind::Missing) {
        const IoResult created = files.Create(path);
        if (!created.ok())
            failWithReason(QStringLiteral("Cannot create the destination \"%1\""), path, created.error);
        destination.file = JobFile(files, FileAccess::Handle(created.value));
        return destination;
    }
    if (kind != PathKind::RegularFile)
        throw Failure(QStringLiteral("The destination \"%1\" is not a regular file").arg(pathText(path)));

    const IoResult length = files.FileLength(path);
    if (!length.ok())
        failWithReason(QStringLiteral("Cannot read the length of the destination \"%1\""), path, length.error);
    const IoResult opened = files.OpenWrite(path);
    if (!opened.ok())
        failWithReason(QStringLiteral("Cannot open the destination \"%1\""), path, opened.error);
    destination.file = JobFile(files, FileAccess::Handle(opened.value));
    destination.existed = true;
    destination.length = length.value;
    return destination;
}

qint64 startPosition(qint64 destinationLength, qint64 startOffset)
{
    return startOffset > 0 && destinationLength > startOffset ? startOffset : destinationLength;
}

} // namespace copravo
