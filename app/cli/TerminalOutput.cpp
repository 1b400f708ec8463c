/*
 * Encodes text for the terminal and redraws a block of lines in place; the count kept from the
 * last redraw tells how far up the next begins.
 */
#include "TerminalOutput.h"

#include <QByteArray>

#include <sys/ioctl.h>
#include <unistd.h>

namespace copravo::cli {

void put(std::FILE* stream, const QString& text)
{
    const QByteArray bytes = text.toLocal8Bit();
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stream);
}

void TerminalLines::show(const QStringList& lines)
{
    struct winsize ws;
    const bool haveWidth = ioctl(STDOUT_FILENO, TIOCGWINSZ, &ws) == 0 && ws.ws_col > 1;
    QString out = QStringLiteral("\r");
    // Three lines shown need a move up of two; for one line none is sent, as terminals take a
    // count of 0 as 1.
    if (m_shown > 1)
        out += QStringLiteral("\x1b[%1A").arg(m_shown - 1);
    for (qsizetype i = 0; i < lines.size(); ++i) {
        QString line = lines[i];
        // At 80 columns, 80 characters or more are cut to 79.
        if (haveWidth && line.size() >= ws.ws_col)
            line.truncate(ws.ws_col - 1);
        out += (i > 0 ? QStringLiteral("\n\x1b[K") : QStringLiteral("\x1b[K")) + line;
    }
    // A block that shrank leaves nothing of its old lines below.
    if (lines.size() < m_shown)
        out += QStringLiteral("\x1b[J");
    put(stdout, out);
    m_shown = lines.isEmpty() ? 0 : int(lines.size());
}

void TerminalLines::end()
{
    // With no block open, a newline would only leave an empty line.
    if (m_shown == 0)
        return;
    put(stdout, QStringLiteral("\n"));
    std::fflush(stdout);
    m_shown = 0;
}

} // namespace copravo::cli
