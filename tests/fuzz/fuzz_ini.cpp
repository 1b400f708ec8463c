// Random settings files against the reader and a read-modify-write cycle.
//
// Input: three selector bytes (section, key, value), then the file. Beyond "does not crash", every
// write must leave the file so that
// - the written key reads back as the same value read from a fresh file would,
// - nothing of the old file is removed except the text of the one line that is rewritten,
// - every other key of the file reads as it did before.

#include "IniText.h"
#include "IniValueText.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

using namespace copravo;

namespace {

const char16_t* const kSections[] = {u"Copy", u"", u"copy", u" Other ", u"[x]", u"K\u00f6pie"};
const char16_t* const kKeys[] = {u"From", u"to", u"From ", u"k", u"=", u";c", u"\u5b8b"};
const char16_t* const kValues[] = {u"/media/a b", u"", u"\"q\"", u"x=y", u"[S]", u" 1,5 ", u"2006/1/2", u"a\nb"};

template <typename T, size_t N>
QString pick(T (&list)[N], uint8_t selector)
{
    return QString::fromUtf16(list[selector % N]);
}

[[noreturn]] void fail(const char* what, const QByteArray& file)
{
    std::fprintf(stderr, "invariant broken: %s\nfile: %s\n", what, file.toPercentEncoding().constData());
    std::abort();
}

void exerciseConversions(const QByteArray& raw)
{
    const QString text = inivalue::valueText(raw);
    if (!raw.contains('\0') && text != QString::fromUtf8(raw))
        fail("a value is not read whole", raw);
    (void)inivalue::leadingInteger(raw);
    (void)inivalue::readNumber(text);
    (void)inivalue::readBoolean(text);
    if (const auto dt = inivalue::readDateTime(text)) {
        // What the store writes for a date must read back as that date.
        const QString stored = inivalue::dateTimeText(*dt);
        const auto back = inivalue::readDateTime(stored);
        if (!back || inivalue::dateTimeText(*back) != stored)
            fail("date text does not read back", stored.toUtf8());
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 3)
        return 0;
    const QString section = pick(kSections, data[0]);
    const QString key = pick(kKeys, data[1]);
    // Some values come from the input itself.
    const QString value = data[2] & 0x80 ? QString::fromUtf8(reinterpret_cast<const char*>(data + 3),
                                                             qsizetype(std::min<size_t>(size - 3, 40)))
                                         : pick(kValues, data[2]);
    const QByteArray file(reinterpret_cast<const char*>(data + 3), qsizetype(size - 3));

    const auto before = initext::findValue(file, section, key);
    if (before)
        exerciseConversions(*before);

    const auto after = initext::withValue(file, section, key, value);
    if (!after)
        return 0;

    const auto fresh = initext::withValue(QByteArray(), section, key, value);
    if (!fresh)
        fail("refused on a file but not on an empty one", file);
    if (initext::findValue(*after, section, key) != initext::findValue(*fresh, section, key)
        || initext::findValue(*after, section, key) != value.toUtf8())
        fail("written value does not read back", *after);

    qsizetype prefix = 0;
    while (prefix < file.size() && prefix < after->size() && file[prefix] == (*after)[prefix])
        ++prefix;
    qsizetype suffix = 0;
    while (suffix < file.size() - prefix && suffix < after->size() - prefix
           && file[file.size() - 1 - suffix] == (*after)[after->size() - 1 - suffix])
        ++suffix;
    const QByteArray removed = file.mid(prefix, file.size() - prefix - suffix);
    if (removed.contains('\n') || removed.contains('\r'))
        fail("a line break of the old file is gone", file);

    for (const auto* otherSection : kSections) {
        for (const auto* otherKey : kKeys) {
            const QString s = QString::fromUtf16(otherSection);
            const QString k = QString::fromUtf16(otherKey);
            if (s.trimmed().compare(section.trimmed(), Qt::CaseInsensitive) == 0
                && k.trimmed().compare(key.trimmed(), Qt::CaseInsensitive) == 0)
                continue;
            if (initext::findValue(file, s, k) != initext::findValue(*after, s, k))
                fail("another key changed", file);
        }
    }
    return 0;
}
