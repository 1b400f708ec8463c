/*
 * Reads and edits INI text in one way throughout: splitLines() cuts the bytes into offset ranges,
 * classify() decides what a single line is, and the public functions walk those lines. Edits are
 * put together from untouched slices of the input and newly built lines, so bytes outside the edit
 * are copied and never reformatted. A new header or key line is first passed back through
 * classify(), so the writers accept just what the reader would return. Nothing is shared between
 * calls. The views point into the caller's bytes, which must outlive the call, while the results
 * own theirs.
 */
#include "IniText.h"

#include <QString>

#include <vector>

namespace copravo::initext {

namespace {

constexpr QByteArrayView kBom("\xEF\xBB\xBF");

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\v' || c == '\f'; }

// The range test has to come before the narrowing: U+0120 cut to a char would be 0x20 and pass for
// a space.
bool isBlank(QChar c) { return c.unicode() < 0x80 && isBlank(char(c.unicode())); }

// QByteArrayView or QStringView, with the blanks around it taken off.
template <typename View>
View trimmed(View s)
{
    // With nothing but blanks, b runs up to e and the second loop does not start, so the result is
    // an empty view and no index leaves the range.
    qsizetype b = 0, e = s.size();
    while (b < e && isBlank(s[b]))
        ++b;
    while (e > b && isBlank(s[e - 1]))
        --e;
    return s.sliced(b, e - b);
}

// Offsets count from the start of the file, byte order mark included. end == contentEnd means that
// the line has no line end, which only the last line can have; the writers test for this before
// they put anything behind it.
struct Line {
    qsizetype start;      // first byte of the content
    qsizetype contentEnd; // first byte of the line end
    qsizetype end;        // first byte of the next line
};

enum class Kind { Blank, Comment, Section, Key, Other };

struct Parsed {
    Kind kind = Kind::Other;
    QByteArrayView name;
    QByteArrayView value;
};

// Without this skip the three bytes of the mark would count as part of the first line, and a
// header there would no longer begin with '['.
qsizetype bodyStart(QByteArrayView file) { return file.startsWith(kBom) ? kBom.size() : 0; }

// The lines lie end to end: the end of one is the start of the next. "a\r\nb" gives {0,1,3} and
// {3,4,4}. A file that ends in a line end gets no extra empty line, and an empty file gives no
// lines at all.
std::vector<Line> splitLines(QByteArrayView file)
{
    std::vector<Line> lines;
    const qsizetype n = file.size();
    qsizetype start = bodyStart(file);
    qsizetype i = start;
    while (i < n) {
        const char c = file[i];
        if (c == '\n' || c == '\r') {
            const qsizetype next = (c == '\r' && i + 1 < n && file[i + 1] == '\n') ? i + 2 : i + 1;
            lines.push_back({start, i, next});
            start = i = next;
        } else {
            ++i;
        }
    }
    if (start < n)
        lines.push_back({start, n, n});
    return lines;
}

// The order of the tests decides the doubtful lines. ";a=b" is a comment because that test comes
// before the search for '='. "[a]=b" is the header of section a, while "[a=b" has no ']' and falls
// through to become the key "[a". The last ']' counts, so "[a]b]" names the section "a]b".
Parsed classify(QByteArrayView content)
{
    const QByteArrayView t = trimmed(content);
    if (t.isEmpty())
        return {Kind::Blank, {}, {}};
    if (t[0] == ';' || t[0] == '#')
        return {Kind::Comment, {}, {}};
    if (t[0] == '[') {
        const qsizetype close = t.lastIndexOf(']');
        if (close > 0)
            return {Kind::Section, trimmed(t.sliced(1, close - 1)), {}};
    }
    const qsizetype eq = t.indexOf('=');
    if (eq >= 0)
        return {Kind::Key, trimmed(t.first(eq)), trimmed(t.sliced(eq + 1))};
    return {Kind::Other, {}, {}};
}

bool sameName(QByteArrayView inFile, QStringView wanted)
{
    return QString::fromUtf8(inFile).compare(wanted, Qt::CaseInsensitive) == 0;
}

// Takes off one pair at most, and a lone quote character stays because the size must be 2 or more.
// needsQuotes() and keyLine() rely on both.
QByteArrayView unquoted(QByteArrayView v)
{
    if (v.size() >= 2 && v.front() == v.back() && (v.front() == '"' || v.front() == '\''))
        return v.sliced(1, v.size() - 2);
    return v;
}

// A line break inside a name or value would split it into two lines when read back, so the writers
// refuse it before building anything.
template <typename View>
bool storable(View s)
{
    for (auto c : s) {
        if (c == '\n' || c == '\r' || c == '\0')
            return false;
    }
    return true;
}

// Bare, the reader would take blanks at either end or a pair of enclosing quotes off the value.
bool needsQuotes(QByteArrayView v)
{
    // An empty value is written bare as "key=", which reads back as empty. The test also guards
    // front() and back() below. A value "a" that has quotes of its own is written as ""a"", and
    // the reader takes off just the outer pair.
    if (v.isEmpty())
        return false;
    if (isBlank(v.front()) || isBlank(v.back()))
        return true;
    return unquoted(v).size() != v.size();
}

// The first line that has a line end decides for new lines, even in a file that mixes them; a file
// without any gets LF.
QByteArrayView lineEndOf(QByteArrayView file, const std::vector<Line>& lines)
{
    for (const Line& l : lines) {
        if (l.end > l.contentEnd)
            return file.sliced(l.contentEnd, l.end - l.contentEnd);
    }
    return "\n";
}

// "[name]", when it reads back as the header of that section.
std::optional<QByteArray> headerLine(QStringView section)
{
    if (!storable(section))
        return std::nullopt;
    // Compared as bytes with what classify() reads. A name with blanks around it would come back
    // shorter and be refused, so the callers trim it first.
    const QByteArray name = section.toUtf8();
    QByteArray header = '[' + name + ']';
    const Parsed back = classify(header);
    if (back.kind != Kind::Section || back.name != name)
        return std::nullopt;
    return header;
}

struct KeyLine {
    QByteArray line;  // key=value
    QByteArray value; // as written, quotes included
};

// "key=value", when it reads back as that key with that value.
std::optional<KeyLine> keyLine(QStringView key, QByteArrayView value)
{
    if (!storable(key) || !storable(value) || key.isEmpty())
        return std::nullopt;
    const QByteArray keyUtf8 = key.toUtf8();
    KeyLine out;
    out.value = needsQuotes(value) ? '"' + value.toByteArray() + '"' : value.toByteArray();
    out.line = keyUtf8 + '=' + out.value;
    // The whole line is checked, since the value can change what the key means: key "[x" with
    // value 1 reads back as a key, but with value "1]" the line "[x=1]" is a header and is
    // refused. Likewise key "a=b" would come back as "a".
    const Parsed back = classify(out.line);
    if (back.kind != Kind::Key || back.name != keyUtf8 || unquoted(back.value) != value)
        return std::nullopt;
    return out;
}

struct SectionLines {
    qsizetype header; // index of the header line
    qsizetype end;    // index of the next header, or the number of lines
};

// The section ends at the next header of whatever name, so a second section of the same name is
// not part of it. For the last section, end is the number of lines and must not be used as an
// index unchecked.
std::optional<SectionLines> findSection(QByteArrayView file, const std::vector<Line>& lines, QStringView section)
{
    for (qsizetype i = 0; i < qsizetype(lines.size()); ++i) {
        const Line& l = lines[size_t(i)];
        const Parsed p = classify(file.sliced(l.start, l.contentEnd - l.start));
        if (p.kind != Kind::Section || !sameName(p.name, section))
            continue;
        qsizetype end = i + 1;
        for (; end < qsizetype(lines.size()); ++end) {
            const Line& n = lines[size_t(end)];
            if (classify(file.sliced(n.start, n.contentEnd - n.start)).kind == Kind::Section)
                break;
        }
        return SectionLines{i, end};
    }
    return std::nullopt;
}

bool isBlankLine(QByteArrayView file, const Line& l)
{
    return classify(file.sliced(l.start, l.contentEnd - l.start)).kind == Kind::Blank;
}

// Appends a line end in front of `next`: a lone CR right before an LF would join the two into
// one CRLF and swallow a line of the file.
void appendLineEnd(QByteArray& out, QByteArrayView eol, QByteArrayView next)
{
    out.append(eol);
    // The added LF completes a CRLF for the new line, and the LF that `next` starts with remains
    // the empty line it was.
    if (eol == "\r" && next.startsWith('\n'))
        out.append('\n');
}

} // namespace

// Walks the lines once and stops at the first matching key. The empty section name starts out
// inside its section, so that search ends at the first header, and a "[]" header further down is
// not looked into.
std::optional<QByteArray> findValue(QByteArrayView file, QStringView sSection, QStringView sKey)
{
    const QStringView section = trimmed(sSection);
    const QStringView key = trimmed(sKey);
    // The lines before the first header form the section with the empty name.
    bool inSection = section.isEmpty();
    bool matchedBefore = inSection;
    for (const Line& l : splitLines(file)) {
        const Parsed p = classify(file.sliced(l.start, l.contentEnd - l.start));
        if (p.kind == Kind::Section) {
            if (inSection)
                return std::nullopt; // only the first section of that name counts
            inSection = !matchedBefore && sameName(p.name, section);
            matchedBefore = matchedBefore || inSection;
        } else if (inSection && p.kind == Kind::Key && sameName(p.name, key)) {
            return unquoted(p.value).toByteArray();
        }
    }
    return std::nullopt;
}

std::optional<QByteArray> withValue(QByteArrayView file, QStringView sSection, QStringView sKey, QStringView sValue)
{
    if (!storable(sValue))
        return std::nullopt;
    // The temporary UTF-8 bytes live until the inner call returns, and its result owns its own
    // copy, so the view does not dangle.
    return withValue(file, sSection, sKey, QByteArrayView(sValue.toUtf8()));
}

// Names and value are checked before the file is looked at, so nullopt never depends on the
// content of the file. After that there are three outcomes: the key line is replaced, a line is
// added to the section found, or header and key go at the end.
std::optional<QByteArray> withValue(QByteArrayView file, QStringView sSection, QStringView sKey, QByteArrayView sValue)
{
    if (!storable(sSection) || !storable(sKey) || !storable(sValue))
        return std::nullopt;
    const QStringView section = trimmed(sSection);
    const QStringView key = trimmed(sKey);
    if (key.isEmpty())
        return std::nullopt;

    const auto header = headerLine(section);
    const auto written = keyLine(key, sValue);
    if (!header || !written)
        return std::nullopt;
    const QByteArray keyUtf8 = key.toUtf8();
    const QByteArray valueUtf8 = written->value;
    // From here on keyLine is this text and hides the function of the same name, so the call above
    // has to stay in front of it.
    const QByteArray& keyLine = written->line;

    const std::vector<Line> lines = splitLines(file);
    const QByteArrayView eol = lineEndOf(file, lines);

    bool inSection = section.isEmpty();
    // The empty section needs no header and counts as found from the start, so the last branch
    // never writes "[]" for it.
    bool found = inSection;
    qsizetype lastNonBlank = -1; // index into lines
    qsizetype keyIndex = -1;
    QByteArrayView keyInFile;
    for (qsizetype i = 0; i < qsizetype(lines.size()); ++i) {
        const Line& l = lines[size_t(i)];
        const Parsed p = classify(file.sliced(l.start, l.contentEnd - l.start));
        if (p.kind == Kind::Section) {
            if (inSection)
                break;
            if (!found && sameName(p.name, section)) {
                inSection = found = true;
                // The header itself counts as a non-blank line, so a section without entries gets
                // its first key directly below the header.
                lastNonBlank = i;
            }
            continue;
        }
        if (!inSection)
            continue;
        if (p.kind == Kind::Key && sameName(p.name, key)) {
            keyIndex = i;
            keyInFile = p.name;
            break;
        }
        if (p.kind != Kind::Blank)
            lastNonBlank = i;
    }

    QByteArray out;
    out.reserve(file.size() + header->size() + keyLine.size() + 2 * eol.size());
    if (keyIndex >= 0) {
        const Line& l = lines[size_t(keyIndex)];
        const Parsed p = classify(file.sliced(l.start, l.contentEnd - l.start));
        if (unquoted(p.value) == sValue)
            return file.toByteArray();
        // Keep the file's spelling of the key: a hand-edited "FROM" stays "FROM".
        out.append(file.first(l.start));
        out.append(keyInFile);
        out.append('=');
        out.append(valueUtf8);
        // Copying resumes at contentEnd, which brings over the old line end, or none where the
        // last line had none.
        out.append(file.sliced(l.contentEnd));
        return out;
    }

    if (found) {
        // This start position holds only for the empty section with no non-blank line in front of
        // the first header; the key then goes to the top, but behind the byte order mark.
        qsizetype at = bodyStart(file);
        bool needsEol = false;
        QByteArrayView lineEnd = eol;
        if (lastNonBlank >= 0) {
            const Line& l = lines[size_t(lastNonBlank)];
            at = l.end;
            // Adding y=2 to "[a]\nx=1" gives at = 7, the end of the file, with no line end there.
            // One is put in first, and the result is "[a]\nx=1\ny=2\n".
            needsEol = l.end == l.contentEnd;
            // The line end of the line above: a lone CR in front of an LF would join the two
            // into one CRLF and swallow a line of the file.
            if (!needsEol)
                lineEnd = file.sliced(l.contentEnd, l.end - l.contentEnd);
        }
        out.append(file.first(at));
        if (needsEol)
            out.append(eol);
        out.append(keyLine);
        out.append(lineEnd);
        out.append(file.sliced(at));
        return out;
    }

    out.append(file);
    // An empty file has no lines and starts directly with the header. An unterminated last line is
    // closed first, or the header would become part of it.
    if (!lines.empty() && lines.back().end == lines.back().contentEnd)
        out.append(eol);
    out.append(*header);
    out.append(eol);
    out.append(keyLine);
    out.append(eol);
    return out;
}

// A name that occurs twice is listed twice, and lines in front of the first header add no entry.
QStringList sectionNames(QByteArrayView file)
{
    QStringList names;
    for (const Line& l : splitLines(file)) {
        const Parsed p = classify(file.sliced(l.start, l.contentEnd - l.start));
        if (p.kind == Kind::Section)
            names << QString::fromUtf8(p.name);
    }
    return names;
}

std::optional<QByteArray> withSection(QByteArrayView file, QStringView sSection, const KeyValues& values)
{
    const QStringView section = trimmed(sSection);
    if (section.isEmpty())
        return std::nullopt;
    const auto header = headerLine(section);
    if (!header)
        return std::nullopt;
    // The lines are all built before any output, so one value that cannot be stored refuses the
    // whole change. Repeated keys are written as given, and findValue() then returns the first.
    std::vector<QByteArray> body;
    for (const auto& [key, value] : values) {
        if (!storable(QStringView(value)))
            return std::nullopt;
        const auto line = keyLine(trimmed(QStringView(key)), QByteArrayView(value.toUtf8()));
        if (!line)
            return std::nullopt;
        body.push_back(line->line);
    }

    const std::vector<Line> lines = splitLines(file);
    const QByteArrayView eol = lineEndOf(file, lines);
    QByteArray out;
    const auto found = findSection(file, lines, section);
    if (!found) {
        out.append(file);
        if (!lines.empty()) {
            if (lines.back().end == lines.back().contentEnd)
                out.append(eol);
            out.append(eol); // the blank line that parts it from the section before
        }
        out.append(*header);
        out.append(eol);
        for (const QByteArray& line : body) {
            out.append(line);
            out.append(eol);
        }
        return out;
    }

    const Line& head = lines[size_t(found->header)];
    qsizetype bodyEnd = found->end;
    while (bodyEnd > found->header + 1 && isBlankLine(file, lines[size_t(bodyEnd - 1)]))
        --bodyEnd;
    const qsizetype restAt = bodyEnd < qsizetype(lines.size()) ? lines[size_t(bodyEnd)].start : file.size();
    const QByteArrayView rest = file.sliced(restAt);
    out.append(file.first(head.end));
    // A header without a line end is the last line of the file. With no values to write it is left
    // that way.
    if (head.end == head.contentEnd && !body.empty())
        out.append(eol);
    for (size_t i = 0; i < body.size(); ++i) {
        out.append(body[i]);
        appendLineEnd(out, eol, i + 1 < body.size() ? QByteArrayView(body[i + 1]) : rest);
    }
    out.append(rest);
    return out;
}

std::optional<QByteArray> withoutSection(QByteArrayView file, QStringView sSection)
{
    const QStringView section = trimmed(sSection);
    if (section.isEmpty())
        return std::nullopt;
    const std::vector<Line> lines = splitLines(file);
    const auto found = findSection(file, lines, section);
    if (!found)
        return std::nullopt;
    qsizetype from = found->header;
    // The blank line withSection() put in front of the last section; more are the file's own.
    if (found->end == qsizetype(lines.size()) && from > 0 && isBlankLine(file, lines[size_t(from - 1)]))
        --from;
    // Both cuts fall on line starts, so no line is split. Removing b from "[a]\n\n[b]\nx=1\n\n[c]"
    // leaves "[a]\n\n[c]": the blank lines behind the section go with it and those in front stay.
    QByteArray out = file.first(lines[size_t(from)].start).toByteArray();
    if (found->end < qsizetype(lines.size()))
        out.append(file.sliced(lines[size_t(found->end)].start));
    return out;
}

} // namespace copravo::initext
