#pragma once

#include <QString>
#include <QStringList>

#include <cstdio>

namespace copravo {

// Text in the user's locale encoding, as the terminal shows it.
void put(std::FILE *stream, const QString &text);

// Rewrites the terminal's current line of standard output with `line`,
// cut to the terminal's width: a line that wrapped would be rewritten only
// in its last part.
void rewriteTerminalLine(QString line);

// Rewrites the last `shownLines` lines of standard output (the cursor at the
// end of the last, as this leaves it) with `lines`, each cut like one line.
void rewriteTerminalLines(const QStringList &lines, int shownLines);

} // namespace copravo
