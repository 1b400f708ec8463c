#pragma once

// The system's own file access on POSIX systems, one class in two files by
// subject: names and handles (PosixFileAccess.cpp), whole files, the map's
// hold and replacement among them (PosixWholeFiles.cpp). A Windows build puts
// its own files beside these (CreateFileW and friends) and changes nothing
// else.

#include "FileAccess.h"

#include <map>
#include <mutex>

#include <sys/stat.h>

namespace copravo {

// What the rescue and the copy tell apart among the files a stat() finds.
inline PathKind pathKindOf(mode_t mode)
{
    if (S_ISREG(mode))
        return PathKind::RegularFile;
    if (S_ISBLK(mode))
        return PathKind::BlockDevice;
    return PathKind::Other;
}

class PosixFileAccess final : public FileAccess {
public:
    IoResult Kind(const QByteArray& path, PathKind& kind) override;
    IoResult IdentifyPath(const QByteArray& path, FileIdentity& identity) override;
    IoResult FileLength(const QByteArray& path) override;
    IoResult SectorSize(const QByteArray& path) override;
    IoResult CheckFolder(const QByteArray& path) override;
    IoResult ResolveLinks(const QByteArray& path, QByteArray& target) override;
    int PathStandardStream(const QByteArray& path) override;

    IoResult OpenRead(const QByteArray& path) override;
    IoResult OpenReadDirect(const QByteArray& path) override;
    IoResult Create(const QByteArray& path) override;
    IoResult OpenWrite(const QByteArray& path) override;
    IoResult Identify(Handle h, FileIdentity& identity) override;
    IoResult SeekStart(Handle h, qint64 offset) override;
    IoResult SeekEnd(Handle h) override;
    IoResult Read(Handle h, char* buffer, qint64 size) override;
    IoResult Write(Handle h, const char* buffer, qint64 size) override;
    IoResult WriteAt(Handle h, const char* buffer, qint64 size, qint64 offset) override;
    IoResult Lock(Handle h) override;
    int StandardStream(Handle h) override;
    IoResult Flush(Handle h) override;
    IoResult Close(Handle h) override;

    IoResult ReadFileInPieces(const QByteArray& path, qint64 limit,
                              const std::function<void(const char*, qint64)>& piece) override;
    IoResult ReplaceFileFrom(const QByteArray& path, const ContentWriter& content) override;
    IoResult HoldFile(const QByteArray& path) override;
    void ReleaseFile(const QByteArray& path) override;
    void RemoveTemporaries(const QByteArray& path) override;
    IoResult RemoveFile(const QByteArray& path, quint64 device, quint64 inode) override;

private:
    // The files held, each by a handle with its lock (-1: held while missing).
    std::mutex m_mutex;
    std::map<QByteArray, int> m_held;
};

// open() under the rule for interrupted calls; -1 with errno set when it fails.
int retryingOpen(const char* path, int flags, mode_t mode = 0);

} // namespace copravo
