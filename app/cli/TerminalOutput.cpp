#include "TerminalOutput.h"

#include <QByteArray>

#include <sys/ioctl.h>
#include <unistd.h>

namespace copravo {

void put(std::FILE *stream, const QString &text)
{
    const QByteArray bytes = text.toLocal8Bit();
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stream);
}

void rewriteTerminalLine(QString line)
{
    struct winsize ws;
    if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &ws) == 0 && ws.ws_col > 1 && line.size() >= ws.ws_col)
        line.truncate(ws.ws_col - 1);
    put(stdout, QStringLiteral("\r\x1b[K") + line);
}

} // namespace copravo
