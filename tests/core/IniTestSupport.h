/*
 * PrintTo overloads, which GoogleTest finds by argument-dependent lookup, turn byte arrays,
 * variants and optional byte arrays into text for failure messages. The fixture points
 * XDG_CONFIG_HOME at a temporary folder before a test and puts the earlier value back afterwards.
 * Its file helpers write and read Copy.ini below that folder unless they are given another path.
 */
#pragma once

// Shared by the settings store tests: readable messages for byte texts and variants, and a configuration folder
// of each test's own.

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <QTemporaryDir>
#include <QVariant>

#include "PrintQt.h"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>

// The listed ini punctuation stays readable; a line break shows as %0A, so a difference in line
// ends is visible.
QT_BEGIN_NAMESPACE
inline void PrintTo(const QByteArray& b, std::ostream* os)
{
    *os << '"' << QString::fromUtf8(b.toPercentEncoding(" /=[];#\"'.,:-_")).toStdString() << '"';
}
inline void PrintTo(const QVariant& v, std::ostream* os)
{
    *os << v.typeName() << '(' << v.toString().toStdString() << ')';
}
QT_END_NAMESPACE

namespace std {
// Lookup for an optional searches std, hence the namespace. An empty value prints as two quotes,
// unlike an absent one.
inline void PrintTo(const optional<QByteArray>& b, ostream* os)
{
    if (b)
        PrintTo(*b, os);
    else
        *os << "(absent)";
}
} // namespace std

// Gives each test its own XDG_CONFIG_HOME, so no test sees another's Copy.ini.
class IniFileTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_home.isValid());
        m_oldHome = qgetenv("XDG_CONFIG_HOME");
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_home.path()));
    }
    void TearDown() override { qputenv("XDG_CONFIG_HOME", m_oldHome); }

    QString home() const { return m_home.path(); }
    QString copyIni() const { return m_home.path() + QStringLiteral("/Copravo/Copy.ini"); }

    void putFile(const QByteArray& bytes, const QString& path = QString()) const
    {
        const QString p = path.isEmpty() ? copyIni() : path;
        QDir().mkpath(QFileInfo(p).path());
        QFile f(p);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ASSERT_EQ(f.write(bytes), bytes.size());
    }
    // The marker text keeps a missing file distinct from an empty one.
    QByteArray fileText(const QString& path = QString()) const
    {
        QFile f(path.isEmpty() ? copyIni() : path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("(no file)");
    }

private:
    QTemporaryDir m_home;
    QByteArray m_oldHome;
};
