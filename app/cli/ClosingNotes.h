#pragma once

// What copravo-cli says of a rescue as it goes, and when a job ends short of everything: how much of
// the source is still not in the destination and why, and the command that
// continues. Apart from the program so that the wording can be checked for
// every state a map can end in.

#include "RescueJob.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

namespace copravo::cli {

// One word of a command line as a shell reads it back: bare when that is
// safe, otherwise in single quotes; bytes that are not UTF-8 (names from old
// media) in bash's $'\xNN' form, so a pasted command opens the same file.
QString shellWord(const QByteArray& word);

// The command line `words` (the program first) as a person pastes it, with
// the options in `drop` removed together with their values and `add` put
// right after the program.
QString commandText(const QList<QByteArray>& words, const QStringList& add = {}, const QStringList& drop = {});

// The rescue's live line: the pass, what the map holds, the pace and the
// time left in the pass. The `final` one, after the job, has no pace.
QString rescueProgressLine(const RescueProgress& progress, bool final);

// The rescue's last line: "Rescued R of L bytes (P%)", then each kind of
// byte that is not rescued: bad sectors apart from those not yet tried,
// trimmed or scraped.
QString rescueSummary(const RescueMap& map);

// The note on standard error after a rescue that left something: which
// command continues it. Empty when nothing is left to do.
QString rescueNextStep(const RescueOutcome& outcome, const RescueSettings& settings, const QList<QByteArray>& words);

// The note after a stop at `position`: the job's own command continues it.
QString stopNote(qint64 position, const QString& command, bool sameCommand);

} // namespace copravo::cli
