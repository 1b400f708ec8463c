/*
 * Words what copravo-cli tells the user about a rescue: the live progress line, the closing
 * summary and the command that continues the job. The texts are computed from a RescueProgress,
 * RescueMap or RescueOutcome and returned, not printed, and no state is kept between calls.
 * Commands are built by commandText, which edits the original words and passes them through
 * shellWord, so that the result can be pasted into a shell.
 */
#include "ClosingNotes.h"

#include "StatusText.h"

#include <QStringDecoder>

namespace copravo::cli {

namespace {

// One character outside this set puts the whole word in quotes; that includes letters beyond
// ASCII, which the ranges leave out.
bool safeInShell(QChar c)
{
    return (c >= QLatin1Char('a') && c <= QLatin1Char('z')) || (c >= QLatin1Char('A') && c <= QLatin1Char('Z'))
           || (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || QStringLiteral("_-./:=,+@%").contains(c);
}

QString bytesText(qint64 n) { return n == 1 ? QStringLiteral("1 byte") : QStringLiteral("%1 bytes").arg(n); }

QString areasText(qint64 n) { return n == 1 ? QStringLiteral("1 area") : QStringLiteral("%1 areas").arg(n); }

QString passText(const RescueProgress& p)
{
    switch (p.phase) {
    case MapPhase::Copying:
        return QStringLiteral("Pass %1 copying %2")
            .arg(p.pass)
            .arg(p.backwards ? QStringLiteral("backwards") : QStringLiteral("forwards"));
    case MapPhase::Trimming:
        return QStringLiteral("Trimming");
    case MapPhase::Scraping:
        return QStringLiteral("Scraping");
    case MapPhase::Retrying:
        return QStringLiteral("Retry %1").arg(p.pass);
    case MapPhase::Finished:
        return QStringLiteral("Finished");
    default:
        return QStringLiteral("Finishing");
    }
}

// Rounds up to whole seconds, so 1 ms left shows as "1s" and not as "0s". Above an hour the
// seconds are dropped: 3725000 ms is 3725 s and gives "1h02m".
QString durationText(qint64 ms)
{
    const qint64 s = (ms + 999) / 1000;
    if (s >= 3600)
        return QStringLiteral("%1h%2m").arg(s / 3600).arg((s / 60) % 60, 2, 10, QLatin1Char('0'));
    if (s >= 60)
        return QStringLiteral("%1m%2s").arg(s / 60).arg(s % 60, 2, 10, QLatin1Char('0'));
    return QStringLiteral("%1s").arg(s);
}

} // namespace

// p.map must point to a map. An empty source counts as 100 percent, which keeps a length of 0 out
// of the percentage.
QString rescueProgressLine(const RescueProgress& p, bool final)
{
    const RescueMap& map = *p.map;
    const qint64 rescued = map.bytes(AreaStatus::Rescued);
    QString line = passText(p) + QStringLiteral(": rescued ") + ShortByteSize(rescued) + QStringLiteral(" (")
                   + (map.length() == 0 ? QStringLiteral("100.00%") : PercentText(rescued, map.length()))
                   + QStringLiteral("), failed ") + ShortByteSize(map.failedBytes())
                   + QStringLiteral(" in %1, non-tried ").arg(areasText(map.failedAreas()))
                   + ShortByteSize(map.bytes(AreaStatus::NonTried));
    if (final)
        return line;
    // Nothing read lately is what scraping a dead area looks like: a rate
    // of 0 bytes/s would read as a hang.
    if (p.rate == 0 && p.failedReads > 0)
        line += QStringLiteral(", reads failing (%1 failed)").arg(p.failedReads);
    else if (p.rate >= 0)
        line += QStringLiteral(", ") + ShortByteSize(p.rate) + QStringLiteral("/s");
    // A negative remainingMs, like a negative rate above, means there is no figure, and that part
    // of the line is left out.
    if (p.remainingMs >= 0)
        line += QStringLiteral(", ") + durationText(p.remainingMs) + QStringLiteral(" left");
    return line;
}

QString shellWord(const QByteArray& word)
{
    // Stateless makes a sequence cut off at the end of the word an error instead of a state kept
    // for a next call. The conversion runs when the result becomes a QString, so hasError has to
    // be asked after that.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = utf8.decode(word);
    if (utf8.hasError()) {
        QString out = QStringLiteral("$'");
        for (char ch : word) {
            const auto b = static_cast<unsigned char>(ch);
            // The quote and the backslash have a meaning inside $'...' and are written as hex like
            // the unprintable bytes. Two hex digits are written each time, so a following
            // character cannot be read as part of the number: the bytes 61 E9 62 give $'a\xe9b'.
            if (b >= 0x20 && b < 0x7F && b != '\'' && b != '\\')
                out += QLatin1Char(char(b));
            else
                out += QStringLiteral("\\x%1").arg(uint(b), 2, 16, QLatin1Char('0'));
        }
        return out + QLatin1Char('\'');
    }
    // An empty word has to become '' or the argument would vanish from the command; all_of alone
    // would accept it.
    if (!text.isEmpty() && std::all_of(text.begin(), text.end(), safeInShell))
        return text;
    QString quoted = text;
    // Nothing can be escaped inside single quotes, so the quote is closed, an escaped one written
    // and a new one opened: it's becomes 'it'\''s'.
    quoted.replace(QLatin1Char('\''), QStringLiteral("'\\''"));
    return QLatin1Char('\'') + quoted + QLatin1Char('\'');
}

// Each option in drop must be one that takes a value, and be listed once, because a match also
// skips the following word. The texts in add go out unquoted, so they must already be valid shell
// words.
QString commandText(const QList<QByteArray>& words, const QStringList& add, const QStringList& drop)
{
    QStringList out;
    bool optionsDone = false;
    for (qsizetype i = 0; i < words.size(); ++i) {
        // Latin-1 maps each byte to one character, so words in any encoding can be compared; the
        // output is built from the original bytes.
        const QString w = QString::fromLatin1(words[i]);
        if (i > 0 && !optionsDone) {
            // Behind "--" the words are paths, and one that looks like a dropped option has to
            // stay.
            if (w == QLatin1String("--"))
                optionsDone = true;
            bool dropped = false;
            for (const QString& option : drop) {
                if (w == option) {
                    ++i; // and its value
                    dropped = true;
                } else if (w.startsWith(option + QLatin1Char('='))) {
                    dropped = true;
                }
            }
            if (dropped)
                continue;
        }
        out << shellWord(words[i]);
        // Right behind the program the added options stand in front of any "--", after which they
        // would be read as paths.
        if (i == 0)
            out << add;
    }
    return out.join(QLatin1Char(' '));
}

QString rescueSummary(const RescueMap& map)
{
    const qint64 rescued = map.bytes(AreaStatus::Rescued);
    QString text = QStringLiteral("Rescued %1 of %2 bytes (%3)")
                       .arg(rescued)
                       .arg(map.length())
                       .arg(map.length() == 0 ? QStringLiteral("100.00%") : PercentText(rescued, map.length()));
    // Kinds with no bytes are left out, so a full rescue shows the first part alone; otherwise it
    // may go on "; bad sectors 512 bytes in 1 area; not yet scraped 1024 bytes".
    if (const qint64 bad = map.bytes(AreaStatus::BadSector))
        text += QStringLiteral("; bad sectors %1 in %2")
                    .arg(bytesText(bad), areasText(map.areaCount(AreaStatus::BadSector)));
    const struct {
        AreaStatus status;
        const char* what;
    } left[] = {
        {AreaStatus::NonTried, "not yet tried"},
        {AreaStatus::NonTrimmed, "not yet trimmed"},
        {AreaStatus::NonScraped, "not yet scraped"},
    };
    for (const auto& l : left)
        if (const qint64 n = map.bytes(l.status))
            text += QStringLiteral("; %1 %2").arg(QLatin1String(l.what), bytesText(n));
    return text;
}

QString rescueNextStep(const RescueOutcome& outcome, const RescueSettings& settings, const QList<QByteArray>& words)
{
    const RescueMap& map = outcome.map;
    switch (outcome.result) {
    case RescueResult::Complete:
        return {};
    case RescueResult::Stopped:
        return stopNote(map.currentPos, commandText(words), true);
    case RescueResult::Failed:
        // Without a single read, or with every byte already rescued, there is no progress to
        // continue, so no command is offered.
        if (outcome.reads == 0 || map.bytes(AreaStatus::Rescued) == map.length())
            return {};
        return QStringLiteral("Once that is mended, the same command continues: %1").arg(commandText(words));
    case RescueResult::Incomplete:
        break;
    }
    // The tests follow the order of the rescue's phases, and the first kind of area left decides:
    // untried or untrimmed areas need no new option, unscraped ones need --scrape, and bad sectors
    // come last.
    if (map.bytes(AreaStatus::NonTried) > 0 || map.bytes(AreaStatus::NonTrimmed) > 0)
        return QStringLiteral("The same command continues: %1").arg(commandText(words));
    if (const qint64 n = map.bytes(AreaStatus::NonScraped))
        return QStringLiteral("%1 not yet scraped; to read them sector by sector: %2")
            .arg(bytesText(n), commandText(words, {QStringLiteral("--scrape")}));
    if (const qint64 n = map.bytes(AreaStatus::BadSector)) {
        // A count the user gave is kept, otherwise 3 is proposed. The old --retries is dropped
        // before the new one is added, so it appears once: "copravo-cli --retries=5 --map m a b"
        // becomes "copravo-cli --retries 5 --map m a b".
        const int retries = settings.retries > 0 ? settings.retries : 3;
        return QStringLiteral("%1 in bad sectors; to try them again later: %2")
            .arg(bytesText(n), commandText(words, {QStringLiteral("--retries"), QString::number(retries)},
                                           {QStringLiteral("--retries")}));
    }
    return {};
}

QString stopNote(qint64 position, const QString& command, bool sameCommand)
{
    // The command is filled in together with the last placeholders, so a "%1" in one of its paths
    // stays as it is.
    return QStringLiteral("Stopped at byte %1; %2: %3")
        .arg(position)
        .arg(sameCommand ? QStringLiteral("the same command continues") : QStringLiteral("to continue"), command);
}

} // namespace copravo::cli
