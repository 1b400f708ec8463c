#pragma once

#include <QString>

#include <cstdio>

namespace copravo {

// Text in the user's locale encoding, as the terminal shows it.
void put(std::FILE *stream, const QString &text);

// Rewrites the terminal's current line of standard output with `line`,
// cut to the terminal's width: a line that wrapped would be rewritten only
// in its last part.
void rewriteTerminalLine(QString line);

} // namespace copravo
