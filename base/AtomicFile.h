#pragma once

#include <QByteArrayView>
#include <QString>

// Replacing a whole file so that a crash, a full disk or a failed write leaves the old file or
// the new one, never a cut one: the bytes go to a new file beside it, which is renamed over it
// once every byte is written and on the medium. The settings file, the form files and the
// class registry are written this way.
namespace copravo::atomicfile {

struct Result {
    bool ok = false;
    QString error; // the reason, when not ok

    explicit operator bool() const { return ok; }
};

// Replaces the file at path with bytes, or creates it. An existing path that is not a regular
// file (a folder, a device, a pipe) is refused: renaming over it would put a plain file in its
// place.
Result replace(const QString& path, QByteArrayView bytes);

// As replace(); where the folder takes no new file but the file itself is writable (a file the
// user may change in a folder they may not), the file is rewritten where it stands instead.
// `old` is the content it holds: when the new content does not fit, that is written back, so
// this fallback never leaves a cut file either.
Result replaceOrRewrite(const QString& path, QByteArrayView old, QByteArrayView bytes);

} // namespace copravo::atomicfile
