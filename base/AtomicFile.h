#pragma once

#include "IoResult.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

// Replacing a whole file so that a crash, a full disk or a failed write leaves the old file or
// the new one, never a cut one: the bytes go to a new file beside it, which is renamed over it
// once every byte is written and on the medium, and the folder is flushed so that the rename is
// on the medium too. The settings file, the form files, the class registry, the map viewer's
// pictures and the rescue's map are written this way.
namespace copravo::atomicfile {

struct Result {
    bool ok = false;
    QString error; // the reason, when not ok

    explicit operator bool() const { return ok; }
};

// Replaces the file at path with bytes, or creates it; a symbolic link stays a link and its
// target is replaced (a dangling one gets its target). An existing path that is not a regular
// file (a folder, a device, a pipe) is refused: renaming over it would put a plain file in its
// place.
Result replace(const QString& path, QByteArrayView bytes);

// As replace(); where the folder takes no new file but the file itself is writable (a file the
// user may change in a folder they may not), the file is rewritten where it stands instead.
// `old` is the content it holds: when the new content does not fit, that is written back, so
// this fallback never leaves a cut file either.
Result replaceOrRewrite(const QString& path, QByteArrayView old, QByteArrayView bytes);

// The steps under replace(), for a writer that needs them one by one: the rescue's map, named by
// its bytes (not every name is text), written piece by piece and locked in its new version before
// that takes the name. The new file keeps the old one's permissions; a first one gets what the
// umask allows of read and write for all.
class NewVersion {
public:
    // A new file beside `path`, which names the file itself (resolveLinks() first): the rename
    // cannot cross filesystems, and a name nobody can foresee (O_EXCL) keeps a link planted in a
    // shared folder from redirecting the write. Its name is the one removeLeftovers() looks for.
    explicit NewVersion(const QByteArray& path);
    // Without a commit, the new file goes again and the old one stays as it was.
    ~NewVersion();
    NewVersion(const NewVersion&) = delete;
    NewVersion& operator=(const NewVersion&) = delete;

    // errno of the first step that failed; 0 while all went well.
    int error() const { return m_error; }
    // The new file's descriptor until commit(), -1 when it could not be made.
    int handle() const { return m_fd; }

    // Appends a piece whole (short writes and EINTR as writeWhole() takes them); false once a
    // step failed.
    bool write(QByteArrayView piece);
    // Puts what was written on the medium.
    bool flush();
    // Closes the new file and renames it over the old one, then flushes the folder; false, and
    // the old file untouched, when a step failed before the rename.
    bool commit();

private:
    bool fail(int error);

    QByteArray m_path;
    QByteArray m_temporary;
    int m_fd = -1;
    int m_error = 0;
};

// The file a name leads to: symbolic links followed to their end (as many as the system follows
// in one name), a dangling one to the file it names. value: 0, or the error.
IoResult resolveLinks(const QByteArray& path, QByteArray& target);

// The folder a name is in ("." for a bare name), where its new versions are made.
QByteArray folderOf(const QByteArray& path);

// Removes the new files a NewVersion of `path` left when its process died before the rename:
// exactly its names, regular files of this user only.
void removeLeftovers(const QByteArray& path);

} // namespace copravo::atomicfile
