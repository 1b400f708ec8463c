#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <optional>

// The INI text itself, as bytes: finding a value and changing one value while every other byte of
// the file stays as it was. No file access here, so the rules can be tested and fuzzed on their own.
//
// The layout read and written:
// - lines end in LF, CRLF or a lone CR; the last line may have no line end; a UTF-8 byte order
//   mark in front of the first line is kept and otherwise ignored;
// - "[name]" (blanks around it allowed, text after the last ']' ignored) starts a section; lines in
//   front of the first section header belong to the section with the empty name;
// - "key=value" is a key line, split at the first '='; blanks around key and value do not count, and
//   a value enclosed in a matching pair of single or double quotes is read without them (and with
//   every blank inside them);
// - a line starting with ';' or '#' is a comment; any other line (a key without '=', a header
//   without its ']') is kept as it stands and never read as a value;
// - section and key names match without regard to letter case; the first matching section and the
//   first matching key in it are the ones read and written.
// Blanks are spaces, tabs, vertical tabs and form feeds.
namespace copravo::initext {

// The value of key sKey in section sSection, blanks and quotes taken off, as the file holds its
// bytes; nullopt when the section or the key is absent.
std::optional<QByteArray> findValue(QByteArrayView file, QStringView sSection, QStringView sKey);

// The file text with sKey of sSection set to sValue (its bytes; the text form stores UTF-8): an
// existing key line is rewritten as "key=value" where it stands (keeping the file's spelling of the
// key and the line's end), a new key goes behind the last non-blank line of its section, a new
// section at the end of the file. A key whose value already reads back as sValue is left as it
// stands, so the result is the file itself: a hand-written `  From = "/a b"  ` survives a write of
// "/a b". A value that would not read back bare (blanks at either end, or enclosed in a pair of
// quotes) is written inside double quotes. Nothing is cut: the value is written whole.
// nullopt when the names or the value cannot be stored so that they read back: a line break or NUL
// in any of them, an empty key, or a key that would read as something else ('=' in it, a leading
// ';' or '#', a section-like "[…]").
std::optional<QByteArray> withValue(QByteArrayView file, QStringView sSection, QStringView sKey, QByteArrayView sValue);
std::optional<QByteArray> withValue(QByteArrayView file, QStringView sSection, QStringView sKey, QStringView sValue);

// The names of the file's section headers, in file order, as the file spells them.
QStringList sectionNames(QByteArrayView file);

using KeyValues = QList<QPair<QString, QString>>;

// The file text with the first section named sSection holding exactly `values`, in that order, as
// "key=value" lines: the lines of an existing section are replaced (the blank lines behind them,
// which part it from the next section, stay); a new section goes at the end of the file, behind a
// blank line when the file has any. Every other byte of the file stays as it was. A value is
// written as withValue() writes it. nullopt for the empty section name, which has no header, and
// for names or values that withValue() refuses.
std::optional<QByteArray> withSection(QByteArrayView file, QStringView sSection, const KeyValues& values);

// The file text without the first section named sSection: its header and every line up to the
// next header, or, for the last section of the file, up to the end together with the blank line
// in front of it. So removing a section that withSection() added gives back the file as it was.
// nullopt when there is no such section (or the name is empty).
std::optional<QByteArray> withoutSection(QByteArrayView file, QStringView sSection);

} // namespace copravo::initext
