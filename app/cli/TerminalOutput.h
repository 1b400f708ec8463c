#pragma once

#include <QString>
#include <QStringList>

#include <cstdio>

namespace copravo::cli {

// How often a progress line is redrawn: a terminal follows the copy, a log
// gets few enough lines to read.
inline constexpr int TerminalRefreshMs = 100;
inline constexpr int CopyLogRefreshMs = 1000;
inline constexpr int RescueLogRefreshMs = 5000;
// The blank-data line a plain copy writes into a log.
inline constexpr int BlankLogRefreshMs = 5000;

// Text in the user's locale encoding, as the terminal shows it.
void put(std::FILE* stream, const QString& text);

// The live block of lines at the end of a terminal's standard output,
// rewritten in place; anything else written there ends it first.
class TerminalLines {
public:
    // Rewrites the block shown last (the cursor at the end of its last
    // line, as this leaves it) with `lines`, each cut to the terminal's
    // width: a line that wrapped would be rewritten only in its last part.
    void show(const QStringList& lines);

    // Ends the block with a newline so that the next text starts below it.
    void end();

    bool isOpen() const { return m_shown > 0; }

private:
    int m_shown = 0;
};

} // namespace copravo::cli
