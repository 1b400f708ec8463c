#pragma once

#include "framework/Export.h"

#include <QByteArray>
#include <QColor>
#include <QDateTime>
#include <QFont>
#include <QIcon>
#include <QPalette>
#include <QPixmap>
#include <QSharedDataPointer>
#include <QString>

#include <variant>

namespace fw {

class Dispatch;

// A font object as controls persist it: name, size in points, weight, character set and
// attributes. A saved bag keeps naming the original face ("MS Sans Serif", "宋体"); toQFont()
// lets QFont's substitution table pick an installed face for it.
struct FW_EXPORT Font {
    QString name = QStringLiteral("MS Sans Serif");
    float size = 8.25f; // points
    int weight = 400;   // 400 normal, 700 bold
    int charset = 0;    // 0 western, 134 simplified Chinese, …
    bool italic = false;
    bool underline = false;
    bool strikethrough = false;

    bool bold() const { return weight >= 700; }
    void setBold(bool on) { weight = on ? 700 : 400; }

    QFont toQFont() const;
    static Font fromQFont(const QFont& font, int charset = 0);

    bool operator==(const Font& other) const = default;
};

// Registers the substitutions for the faces that saved forms name but Linux lacks
// ("MS Sans Serif" → the desktop's sans face, "宋体"/"SimSun" → an installed CJK face).
// Safe to call more than once; Control and Form call it before their first font use.
FW_EXPORT void installFontSubstitutions();

// A picture object: an image or a multi-size icon, with the encoded bytes it came from
// (kept so that saving a form writes back exactly what was loaded).
class FW_EXPORT Picture {
public:
    Picture();
    Picture(const Picture&);
    Picture& operator=(const Picture&);
    ~Picture();

    static Picture fromData(const QByteArray& encoded); // ICO, PNG, BMP, …; null when undecodable
    static Picture fromFile(const QString& path);       // null when unreadable
    static Picture fromImage(const QImage& image);      // encoded as PNG

    bool isNull() const;
    QSize size() const;                        // natural size in pixels (the largest image of an icon)
    QPixmap pixmap(const QSize& pixels) const; // the best image for that size, scaled to it
    QIcon icon() const;
    QByteArray data() const;   // encoded bytes
    QByteArray format() const; // "ico", "png", "bmp", …

    bool operator==(const Picture& other) const; // same encoded bytes (two null pictures are equal)

private:
    struct Data;
    QSharedDataPointer<Data> d;
};

// OLE colours: 0x00BBGGRR, or with the top bit set the index of a system colour, which maps
// to the application palette (0x80000005 Base, 0x80000008 Text, 0x80000012 ButtonText, …).
struct OleColor {
    quint32 value = 0;
    bool operator==(const OleColor&) const = default;
};
FW_EXPORT QColor oleToColor(quint32 ole, const QPalette& palette);
FW_EXPORT QColor oleToColor(quint32 ole);          // with the application palette
FW_EXPORT quint32 colorToOle(const QColor& color); // a plain RGB value, top bit clear
constexpr quint32 rgbToOle(int r, int g, int b) { return quint32(r) | (quint32(g) << 8) | (quint32(b) << 16); }

enum class VarType { Empty, Boolean, Int16, Int32, Single, Double, Text, DateTime, OleColor, Font, Picture, Object };

// The tagged value that property bags, by-name calls and events pass around.
// Conversions follow the classic automation rules: numbers round half to even when made
// integral and fail with Overflow when out of range; True is -1; text converts to a number
// only when it reads as one (C locale) and to Boolean only from "True"/"False" (any letter
// case) or a number; "&H…" is hexadecimal (up to 8 digits, a Long: "&H80000012&" is
// negative); anything else fails with TypeMismatch. Every failure is an fw::Error.
class FW_EXPORT Value {
public:
    Value() = default;
    Value(bool v) : m_v(v) {}
    Value(qint16 v) : m_v(v) {}
    Value(qint32 v) : m_v(v) {}
    Value(float v) : m_v(v) {}
    Value(double v) : m_v(v) {}
    Value(const QString& v) : m_v(v) {}
    Value(const char* utf8) : m_v(QString::fromUtf8(utf8)) {}
    Value(const QDateTime& v) : m_v(v) {}
    Value(OleColor v) : m_v(v) {}
    Value(const Font& v) : m_v(v) {}
    Value(const Picture& v) : m_v(v) {}
    Value(Dispatch* v) : m_v(v) {}

    static Value oleColor(quint32 ole) { return Value(OleColor{ole}); }

    VarType type() const { return static_cast<VarType>(m_v.index()); }
    bool isEmpty() const { return type() == VarType::Empty; }
    bool isNumeric() const;   // Boolean counts as numeric, as in automation
    QString typeName() const; // "Empty", "Boolean", "Integer", "Long", "Single", …

    bool toBool() const;
    qint16 toInt16() const;
    qint32 toInt32() const;
    float toSingle() const;
    double toDouble() const;
    QString toText() const; // True/False for Boolean, shortest round-trip form for numbers,
                            // "&H80000012&" for an OLE colour, a font's name
    QDateTime toDateTime() const;
    quint32 toOleColor() const; // from OleColor or any integral number
    Font toFont() const;
    Picture toPicture() const; // Empty gives a null picture
    Dispatch* toObject() const;

    // Same kind and value; numbers (and OLE colours) compare by value across their types,
    // so a bag write of Int32 0 against a default of Int16 0 stores nothing.
    bool operator==(const Value& other) const;
    bool operator!=(const Value& other) const { return !(*this == other); }

    QString debugString() const;

private:
    std::variant<std::monostate, bool, qint16, qint32, float, double, QString, QDateTime, OleColor, Font, Picture,
                 Dispatch*>
        m_v;
};

} // namespace fw
