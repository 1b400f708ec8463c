// The INI text rules on their own: which bytes a read finds, and the exact file a write leaves.

#include "IniTestSupport.h"
#include "IniText.h"

using copravo::initext::findValue;
using copravo::initext::KeyValues;
using copravo::initext::sectionNames;
using copravo::initext::withoutSection;
using copravo::initext::withSection;
using copravo::initext::withValue;

namespace {

// One lookup and its answer. Names are asked as text, while file and answer are raw bytes, so a
// value that is not valid UTF-8 must come back unchanged: the bytes c3 28 are expected as they
// stand in the file.
struct ReadCase {
    const char* what;
    // A plain literal ends at its first NUL when it becomes a QByteArray, so the case with a NUL
    // inside gives its length, 13, by hand.
    QByteArray file;
    QString section;
    QString key;
    // No value means the key was not found; an empty array means it was found with nothing behind
    // the "=". The optional keeps the two apart, as comparing two QByteArrays would not tell null
    // from empty.
    std::optional<QByteArray> expected;
};

// The UTF-8 byte order mark. A read has to step over it, or a header on the first line would not
// begin with "["; a write has to leave it in front.
const QByteArray kBom("\xEF\xBB\xBF");

// The first match wins at both levels: a second section of the same name, letter case aside, is
// not searched even when the first lacks the key. The empty section name stands for the lines
// before any header, not for a "[]" section.
TEST(IniTextRead, FindsValuesAsTheProfileRulesSay)
{
    using B = QByteArray;
    const std::optional<QByteArray> absent;
    // Blanks are trimmed first, then one matching pair of quotes is taken off: From=" x " gives
    // the three bytes blank, x, blank. A pair needs two equal quote characters, so "/a' and a
    // single " are returned with their quotes.
    const ReadCase cases[] = {
        {"plain", "[Copy]\nFrom=/a\nTo=/b\n", "Copy", "To", B("/b")},
        {"letter case of names", "[copy]\nfrom=/a\n", "COPY", "FROM", B("/a")},
        {"non-ASCII names", "[Kopie]\n\xc3\x84rger=1\n", "kopie", "\xc3\xa4rger", B("1")},
        {"blanks around names and value", "  [ Copy ]  \n \t From  =  /a b \t \n", "Copy", "From", B("/a b")},
        {"blanks around the asked names", "[Copy]\nFrom=/a\n", " Copy ", " From\t", B("/a")},
        {"double quotes", "[Copy]\n  From = \"/a b\"  \n", "Copy", "From", B("/a b")},
        {"single quotes", "[Copy]\nFrom='/a b'\n", "Copy", "From", B("/a b")},
        {"quotes keep inner blanks", "[Copy]\nFrom=\" x \"\n", "Copy", "From", B(" x ")},
        {"unmatched quotes stay", "[Copy]\nFrom=\"/a'\n", "Copy", "From", B("\"/a'")},
        {"a lone quote stays", "[Copy]\nFrom=\"\n", "Copy", "From", B("\"")},
        {"empty value", "[Copy]\nFrom=\n", "Copy", "From", B("")},
        {"split at the first =", "[Copy]\nk=a=b\n", "Copy", "k", B("a=b")},
        {"NUL bytes are the reader's business", B("[Copy]\nk=a\0b\n", 13), "Copy", "k", B("a\0b", 3)},
        {"absent file", "", "Copy", "From", absent},
        {"absent section", "[Other]\nFrom=/a\n", "Copy", "From", absent},
        {"absent key", "[Copy]\nTo=/b\n", "Copy", "From", absent},
        {"key of the next section", "[Copy]\nTo=/b\n[Other]\nFrom=/a\n", "Copy", "From", absent},
        {"first of two keys", "[Copy]\nk=1\nk=2\n", "Copy", "k", B("1")},
        {"only the first section of a name", "[A]\nx=1\n[a]\nk=2\n", "A", "k", absent},
        {"lines before any header", "k=0\n[A]\nk=1\n", "", "k", B("0")},
        {"empty header", "[A]\nk=1\n[]\nk=2\n", "", "k", absent},
        {"header with a note behind", "[Copy] ; paths\nFrom=/a\n", "Copy", "From", B("/a")},
        {"header with ] inside", "[a]b]\nk=1\n", "a]b", "k", B("1")},
        {"header without bracket is no header", "[Copy\nFrom=/a\n", "Copy", "From", absent},
        {"... and its keys stay where they were", "[Copy\nFrom=/a\n", "", "From", B("/a")},
        {"key without =", "[Copy]\nFrom\n", "Copy", "From", absent},
        {"; comment", "[Copy]\n;From=/a\n", "Copy", "From", absent},
        {"# comment", "[Copy]\n # From=/a\n", "Copy", "From", absent},
        {"CRLF", "[Copy]\r\nFrom=/a\r\nTo=/b\r\n", "Copy", "From", B("/a")},
        {"lone CR", "[Copy]\rFrom=/a\rTo=/b", "Copy", "To", B("/b")},
        {"no final line end", "[Copy]\nFrom=/a", "Copy", "From", B("/a")},
        {"byte order mark", kBom + "[Copy]\nFrom=/a\n", "Copy", "From", B("/a")},
        {"byte order mark only", kBom, "Copy", "From", absent},
        {"invalid UTF-8 around", "\xff\xfe[\x80]\n[Copy]\nFrom=\xc3(\n", "Copy", "From", B("\xc3(")},
    };
    for (const ReadCase& c : cases) {
        // All cases share one loop, so the trace is what names the failing one.
        SCOPED_TRACE(c.what);
        EXPECT_EQ(findValue(c.file, c.section, c.key), c.expected);
    }
}

// One write, with the whole file before and after it. Comparing every byte also shows that
// comments, odd lines, line ends and broken UTF-8 elsewhere are left alone.
struct WriteCase {
    const char* what;
    QByteArray before;
    QString section;
    QString key;
    QString value;
    QByteArray after;
};

// A key that exists has its line rebuilt as key=value: the file's spelling of the key and its line
// end stay, indentation and blanks around "=" go. A new key goes behind the section's last line
// that is not blank and takes over that line's kind of line end.
TEST(IniTextWrite, ChangesOnlyTheLineItWrites)
{
    // Quotes are added only where the bare value would read back differently. The value "q",
    // quotes included, is written as ""q"", since the reader takes one pair off; /a "b" c stays
    // bare. If the present value already reads back equal, the line is not touched: k= x reads as
    // x without blanks, so asking for blank, x, blank does rewrite it.
    const WriteCase cases[] = {
        {"new file", "", "Copy", "From", "/a", "[Copy]\nFrom=/a\n"},
        {"second key behind the first", "[Copy]\nFrom=/a\n", "Copy", "To", "/b", "[Copy]\nFrom=/a\nTo=/b\n"},
        {"replace where it stands, comments kept",
         "; paths of the last copy\n[Copy]\n  From = \"/old\"  \n; the destination\nTo=/b\n", "Copy", "from", "/new",
         "; paths of the last copy\n[Copy]\nFrom=/new\n; the destination\nTo=/b\n"},
        {"the file's spelling of the key", "[COPY]\nFROM=/old\n", "copy", "From", "/new", "[COPY]\nFROM=/new\n"},
        {"value that reads back bare is written bare", "", "Copy", "From", "/a \"b\" c", "[Copy]\nFrom=/a \"b\" c\n"},
        {"blanks at the ends put the value in quotes", "", "Copy", "From", "/x/ name ", "[Copy]\nFrom=\"/x/ name \"\n"},
        {"a tab too", "", "Copy", "From", "\t/x", "[Copy]\nFrom=\"\t/x\"\n"},
        {"enclosing double quotes are quoted again", "", "Copy", "k", "\"q\"", "[Copy]\nk=\"\"q\"\"\n"},
        {"enclosing single quotes too", "", "Copy", "k", "'q'", "[Copy]\nk=\"'q'\"\n"},
        {"a lone quote needs none", "", "Copy", "k", "\"", "[Copy]\nk=\"\n"},
        {"a value that reads back equal leaves the file as it is", "[Copy]\n  From = \"/a b\"  \r\nTo='/c'", "Copy",
         "from", "/a b", "[Copy]\n  From = \"/a b\"  \r\nTo='/c'"},
        {"... also in single quotes", "[Copy]\nTo='/c'", "Copy", "To", "/c", "[Copy]\nTo='/c'"},
        {"... but not when the blanks were the file's", "[Copy]\nk= x \n", "Copy", "k", " x ", "[Copy]\nk=\" x \"\n"},
        {"empty value", "[Copy]\nFrom=/a\n", "Copy", "From", "", "[Copy]\nFrom=\n"},
        {"append to a section before the blank line that ends it", "[Copy]\nFrom=/a\n\n[Other]\nk=v\n", "Copy", "To",
         "/b", "[Copy]\nFrom=/a\nTo=/b\n\n[Other]\nk=v\n"},
        {"append behind a trailing comment of the section", "[Copy]\nFrom=/a\n; end of copy\n\n[Other]\n", "Copy", "To",
         "/b", "[Copy]\nFrom=/a\n; end of copy\nTo=/b\n\n[Other]\n"},
        {"first key of an empty section", "[Copy]\n[Other]\n", "Copy", "From", "/a", "[Copy]\nFrom=/a\n[Other]\n"},
        {"new section at the end", "[Other]\nk=v\n", "Copy", "From", "/a", "[Other]\nk=v\n[Copy]\nFrom=/a\n"},
        {"no final line end", "[Copy]\nFrom=/a", "Copy", "To", "/b", "[Copy]\nFrom=/a\nTo=/b\n"},
        {"no final line end, new section", "[Other]\nk=v", "Copy", "From", "/a", "[Other]\nk=v\n[Copy]\nFrom=/a\n"},
        {"replace on the last line without line end", "[Copy]\nFrom=/a", "Copy", "From", "/b", "[Copy]\nFrom=/b"},
        {"CRLF kept and used", "[Copy]\r\nFrom=/a\r\n", "Copy", "To", "/b", "[Copy]\r\nFrom=/a\r\nTo=/b\r\n"},
        {"lone CR kept and used", "[Copy]\rFrom=/a\r", "Copy", "To", "/b", "[Copy]\rFrom=/a\rTo=/b\r"},
        {"mixed line ends: the line above decides", "[Copy]\rFrom=/a\n\n[B]\n", "Copy", "To", "/b",
         "[Copy]\rFrom=/a\nTo=/b\n\n[B]\n"},
        {"byte order mark kept", kBom + "[Copy]\nFrom=/a\n", "Copy", "From", "/b", kBom + "[Copy]\nFrom=/b\n"},
        {"odd lines kept", "garbage\n[Copy\n[Copy]\nnote without equals\n;From=/x\nFrom=/a\n", "Copy", "From", "/b",
         "garbage\n[Copy\n[Copy]\nnote without equals\n;From=/x\nFrom=/b\n"},
        {"only the first of two keys", "[Copy]\nk=1\nk=2\n", "Copy", "k", "3", "[Copy]\nk=3\nk=2\n"},
        {"keys before any header", "k=1\n\n[A]\n", "", "j", "2", "k=1\nj=2\n\n[A]\n"},
        {"first key before the first header", "[A]\n", "", "j", "2", "j=2\n[A]\n"},
        {"names trimmed", "", " Copy ", " From ", "/a", "[Copy]\nFrom=/a\n"},
        {"UTF-8 text", "", "Kopie", "Quelle", "/media/\u5b8b\u4f53.bin",
         "[Kopie]\nQuelle=/media/\xe5\xae\x8b\xe4\xbd\x93.bin\n"},
        {"invalid UTF-8 elsewhere untouched", "\xff\n[Copy]\nFrom=\xc3(\n", "Copy", "From", "/b",
         "\xff\n[Copy]\nFrom=/b\n"},
    };
    for (const WriteCase& c : cases) {
        SCOPED_TRACE(c.what);
        const auto after = withValue(c.before, c.section, c.key, c.value);
        // Reading an empty optional below would be undefined, so a refusal has to end the test
        // here; the remaining cases are then not run.
        ASSERT_TRUE(after.has_value());
        EXPECT_EQ(*after, c.after);
    }
}

TEST(IniTextWrite, WrittenValuesReadBack)
{
    // The other section comes first and has the same key, so a search that ignored sections would
    // find /other or overwrite it.
    QByteArray file = "; keep me\n[Other]\nFrom=/other\n";
    // Each value could be mistaken for syntax or lose something on the way: a second "=", a header
    // or comment look, blanks at the ends, quotes of its own. The 5000 characters would show a
    // limit on length.
    const QString values[] = {
        "/a",  "",      "x=y", "[not a header]", ";not a comment", "C:\\dir",          " lead", "trail\t",
        "   ", "\"q\"", "'q'", "\"\"",           "\"a\" \"b\"",    QString(5000, u'x')};
    for (const QString& v : values) {
        SCOPED_TRACE(v.toStdString());
        const auto after = withValue(file, u"Copy", u"From", v);
        ASSERT_TRUE(after.has_value());
        // The result is the next round's input. The first value appends the section and the later
        // ones replace a line that may be quoted or bare, so no remains of the previous value may
        // show up in the next.
        file = *after;
        EXPECT_EQ(findValue(file, u"Copy", u"From"), v.toUtf8());
        EXPECT_EQ(findValue(file, u"Other", u"From"), QByteArray("/other"));
        EXPECT_TRUE(file.startsWith("; keep me\n[Other]\nFrom=/other\n"));
    }
}

// A refusal is an empty optional, with no partly changed file. The key a=b would be read back as
// key a, and ;k as a comment. A line break would start a new line, which the reader could take for
// a header or another key. A NUL is refused here although a read returns one that is already in a
// file.
TEST(IniTextWrite, RefusesWhatWouldNotReadBack)
{
    struct Case {
        const char* what;
        QString section, key, value;
    };
    // The last case depends on key and value together: the line [k=v] begins with "[" and has a
    // "]", so it would be read as a header. Checking the key alone is not enough. The NUL case
    // passes the length 4, as the text would otherwise end at the NUL.
    const Case cases[] = {
        {"LF in value", "Copy", "From", "/a\n[Evil]"},
        {"CR in value", "Copy", "From", "/a\rTo=/x"},
        {"NUL in value", "Copy", "From", QString::fromUtf16(u"/a\0b", 4)},
        {"line break in key", "Copy", "Fr\nom", "/a"},
        {"line break in section", "Co\npy", "From", "/a"},
        {"empty key", "Copy", "", "/a"},
        {"blank key", "Copy", "  ", "/a"},
        {"= in key", "Copy", "a=b", "/a"},
        {"; key", "Copy", ";k", "/a"},
        {"# key", "Copy", "#k", "/a"},
        {"header-like key", "Copy", "[k]", "/a"},
        {"key and value that make a header", "Copy", "[k", "v]"},
    };
    const QByteArray before = "[Copy]\nFrom=/old\n";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_FALSE(withValue(before, c.section, c.key, c.value).has_value());
    }
}

// Whole sections, as the class registry keeps one entry per section.
TEST(IniTextSections, ReplaceOrAppendOneSectionOnly)
{
    struct Case {
        const char* what;
        QByteArray before;
        QByteArray after;
    };
    // The pairs are written in the order given here: ProgID comes out before Library, which
    // sorting by name would turn round.
    const KeyValues entry{{"ProgID", "X.one"}, {"Library", "/a b.so"}};
    // The header line keeps its spelling and everything below it up to the closing blank lines is
    // replaced, hand-written comments included. A new section is set off by a blank line unless
    // the file is empty; withValue adds none. In the lone CR case the last new line ends in CR LF:
    // a CR alone would join the LF of the blank line behind it and that line would be lost.
    const Case cases[] = {
        {"new file", "", "[S]\nProgID=X.one\nLibrary=/a b.so\n"},
        {"behind a blank line", "; mine\n[A]\nx=1\n", "; mine\n[A]\nx=1\n\n[S]\nProgID=X.one\nLibrary=/a b.so\n"},
        {"no final line end", "[A]\nx=1", "[A]\nx=1\n\n[S]\nProgID=X.one\nLibrary=/a b.so\n"},
        {"CRLF kept and used", "[A]\r\nx=1\r\n", "[A]\r\nx=1\r\n\r\n[S]\r\nProgID=X.one\r\nLibrary=/a b.so\r\n"},
        {"the old lines go, the blank line before the next section stays",
         "[s]\nProgID=X.old\n; hand edit\nName=n\n\n[T]\nt=1\n", "[s]\nProgID=X.one\nLibrary=/a b.so\n\n[T]\nt=1\n"},
        {"only the first section of the name", "[S]\nk=1\n[S]\nk=2\n",
         "[S]\nProgID=X.one\nLibrary=/a b.so\n[S]\nk=2\n"},
        {"a header without line end", "[S]", "[S]\nProgID=X.one\nLibrary=/a b.so\n"},
        {"a lone CR in front of a blank line does not swallow it", "[S]\rold=1\n\n[T]\n",
         "[S]\rProgID=X.one\rLibrary=/a b.so\r\n\n[T]\n"},
        {"written as it is read: the same entry again changes nothing", "[S]\nProgID=X.one\nLibrary=/a b.so\n\n[T]\n",
         "[S]\nProgID=X.one\nLibrary=/a b.so\n\n[T]\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto after = withSection(c.before, u"S", entry);
        ASSERT_TRUE(after.has_value());
        EXPECT_EQ(*after, c.after);
        // Reading the entry back checks that reader and writer agree on where lines end, also in
        // the CRLF and lone CR cases.
        EXPECT_EQ(findValue(*after, u"S", u"Library"), QByteArray("/a b.so"));
    }
    // Values are written as single keys are, so that they read back.
    const auto quoted = withSection("", u"S", {{"Name", " lead"}, {"Path", "\"q\""}});
    ASSERT_TRUE(quoted.has_value());
    EXPECT_EQ(findValue(*quoted, u"S", u"Name"), QByteArray(" lead"));
    EXPECT_EQ(findValue(*quoted, u"S", u"Path"), QByteArray("\"q\""));
}

TEST(IniTextSections, RemovingWhatWasAddedGivesBackTheFile)
{
    // The last file already ends in two blank lines. Removal may take only the separator that
    // adding put in, so both must still be there afterwards.
    const QByteArray files[] = {
        "", "[A]\na=1\n", "; only a comment\n", "[A]\na=1", "[A]\r\na=1\r\n\r\n[B]\r\n", "k=0\n\n\n",
    };
    for (const QByteArray& file : files) {
        SCOPED_TRACE(file.toStdString());
        const auto added = withSection(file, u"CLSID {1}", {{"Library", "/x.so"}});
        ASSERT_TRUE(added.has_value());
        if (file.endsWith('\n')) {
            EXPECT_TRUE(added->startsWith(file));
        }
        // Removal finds the section in other letter case too. A file without a final line end
        // comes back with one, because adding had to close its last line: [A] and a=1 return with
        // a line end behind a=1. An empty file stays empty.
        EXPECT_EQ(withoutSection(*added, u"clsid {1}"), file.endsWith('\n') || file.isEmpty() ? file : file + '\n');
    }

    // A section in the middle goes with the blank lines behind it, which part it from the next.
    EXPECT_EQ(withoutSection("[A]\na=1\n\n[S]\nk=v\n\n[T]\nt=1\n", u"S"), QByteArray("[A]\na=1\n\n[T]\nt=1\n"));
    // Removing the only section gives an empty file, which is a result; the empty optional further
    // down means there was nothing to remove.
    EXPECT_EQ(withoutSection("[S]\nk=v\n", u"S"), QByteArray(""));
    // One call removes one section, so a repeated name needs a call for each.
    EXPECT_EQ(withoutSection("[S]\nk=1\n[S]\nk=2\n", u"S"), QByteArray("[S]\nk=2\n"));
    EXPECT_FALSE(withoutSection("[A]\n", u"S").has_value());
    // The empty name reaches the lines before any header in findValue and withValue, but those
    // lines cannot be removed as a section.
    EXPECT_FALSE(withoutSection("k=1\n", u"").has_value());
}

TEST(IniTextSections, NamesAndRefusals)
{
    // Names come back trimmed and in the file's spelling. Lines before the first header add no
    // empty name, a bracket inside a comment or without its partner does not count, and a header
    // at the very end needs no line end.
    EXPECT_EQ(sectionNames("k=0\n[CLSID {1}]\n; [no]\n [ ProgID X.one ] \n[broken\n[TypeLib {2}]"),
              QStringList({"CLSID {1}", "ProgID X.one", "TypeLib {2}"}));
    EXPECT_TRUE(sectionNames("").isEmpty());

    const QByteArray before = "[A]\na=1\n";
    // Unlike withValue, withSection does not accept the empty name.
    EXPECT_FALSE(withSection(before, u"", {{"k", "v"}}).has_value());
    EXPECT_FALSE(withSection(before, u"S\nx", {{"k", "v"}}).has_value());
    // Keys and values follow the rules for single writes, and one bad pair refuses the whole
    // section.
    EXPECT_FALSE(withSection(before, u"S", {{"k", "a\n[Evil]"}}).has_value());
    EXPECT_FALSE(withSection(before, u"S", {{"", "v"}}).has_value());
    EXPECT_FALSE(withSection(before, u"S", {{"a=b", "v"}}).has_value());
}

} // namespace
