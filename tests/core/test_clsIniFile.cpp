// The settings store through real files in a private configuration folder.

#include "Failure.h"
#include "IniTestSupport.h"
#include "clsIniFile.h"

#include <QDateTime>
#include <QLocale>

#include <cmath>
#include <csignal>
#include <functional>
#include <limits>

#include <linux/capability.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

using copravo::clsIniFile;
using copravo::Failure;

namespace {

// Gives a store set to the [Copy] section of Copy.ini. The name has no folder, so it resolves to
// the file that copyIni() names in the fixture's folder, the same one putFile and fileText use by
// default.
clsIniFile copyStore()
{
    clsIniFile ini;
    ini.IniFileName = QStringLiteral("Copy.ini");
    ini.CurrentSection = QStringLiteral("Copy");
    return ini;
}

TEST_F(IniFileTest, StartsEmptyAndResetClearsEveryField)
{
    clsIniFile ini;
    EXPECT_TRUE(ini.IniFileName.isEmpty());
    EXPECT_TRUE(ini.CurrentSection.isEmpty());
    EXPECT_TRUE(ini.CurrentData.isEmpty());
    ini.IniFileName = "Copy.ini";
    ini.CurrentSection = "Copy";
    ini.CurrentData = "x";
    // Section and data are cleared together with the name, so a store used again after Reset has
    // to be given its file and section anew.
    ini.Reset();
    EXPECT_TRUE(ini.IniFileName.isEmpty() && ini.CurrentSection.isEmpty() && ini.CurrentData.isEmpty());
}

TEST_F(IniFileTest, BareNameLivesInTheUserConfigFolderMadeByTheFirstWrite)
{
    clsIniFile ini = copyStore();
    EXPECT_EQ(ini.filePath(), copyIni());
    EXPECT_EQ(ini.IniString("From"), "");
    // Checked before the first write, because the setIniString below makes this folder. Moved
    // after it, the check would fail.
    EXPECT_FALSE(QFileInfo::exists(home() + "/Copravo")) << "a read creates nothing";

    ini.setIniString("From", "/media/card/photo.jpg");
    ini.setIniString("To", "/home/me/photo.jpg");
    EXPECT_EQ(fileText(), "[Copy]\nFrom=/media/card/photo.jpg\nTo=/home/me/photo.jpg\n");
    EXPECT_EQ(ini.IniString("From"), "/media/card/photo.jpg");
}

TEST_F(IniFileTest, NameWithAFolderIsUsedAsGiven)
{
    clsIniFile ini;
    ini.IniFileName = home() + "/elsewhere/my.ini";
    EXPECT_EQ(ini.filePath(), ini.IniFileName);
    ini.WriteIniStr("S", "k", "v");
    // The write into a missing folder is dropped without an exception. The same call succeeds
    // below once the test has made the folder itself.
    EXPECT_EQ(fileText(ini.IniFileName), "(no file)") << "folders given by the caller are not made";
    QDir().mkpath(home() + "/elsewhere");
    ini.WriteIniStr("S", "k", "v");
    EXPECT_EQ(fileText(ini.IniFileName), "[S]\nk=v\n");
    // Section and key are found regardless of case: what was stored under S and k is read here as
    // s and K.
    EXPECT_EQ(ini.GetIniStr("s", "K"), "v");
}

TEST_F(IniFileTest, GetIniStrReadsValuesWholeAndTrimmed)
{
    const QByteArray a1040(1040, 'a');
    struct Case {
        const char* what;
        QByteArray file;
        QString key, deflt, expected;
    };
    // The rows fix the order of steps: blanks outside the quotes are trimmed, the quotes come off,
    // and a result that is then empty gives way to the default. A default is trimmed too, unless
    // it is nothing but blanks. The rows with a NUL pass an explicit length, since a QByteArray
    // built from a plain literal would stop at that byte.
    const Case cases[] = {
        {"value", "[Copy]\nk=/a b\n", "k", "d", "/a b"},
        {"empty value gives the default", "[Copy]\nk=\n", "k", "d", "d"},
        {"absent key gives the default", "[Copy]\n", "k", "d", "d"},
        {"absent key, no default", "[Copy]\n", "k", "", ""},
        {"blanks outside quotes trimmed, inside kept", "[Copy]\nk= \"  x  \" \n", "k", "", "  x  "},
        {"blanks in quotes are a value", "[Copy]\nk=\"   \"\n", "k", "d", "   "},
        {"empty quotes give the default", "[Copy]\nk=\"\"\n", "k", "d", "d"},
        {"tab in quotes stays", "[Copy]\nk=\"\tx\"\n", "k", "", "\tx"},
        {"default trimmed", "[Copy]\n", "k", "  d  ", "d"},
        {"default of blanks unchanged", "[Copy]\n", "k", "   ", "   "},
        {"empty value, default of blanks", "[Copy]\nk=\n", "k", "   ", "   "},
        {"long value whole", "[Copy]\nk=" + a1040 + "\xc3\xa9\n", "k", "", QString(a1040) + u'\u00e9'},
        {"long default whole", "", "k", QString(a1040), QString(a1040)},
        {"NUL ends the value", QByteArray("[Copy]\nk=ab\0cd\n", 15), "k", "", "ab"},
        {"NUL first gives the default", QByteArray("[Copy]\nk=\0cd\n", 13), "k", "d", "d"},
        {"UTF-8 comes back whole", "[Copy]\nk=/\xe5\xae\x8b\xe4\xbd\x93\n", "k", "", "/\u5b8b\u4f53"},
    };
    clsIniFile ini = copyStore();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        putFile(c.file);
        EXPECT_EQ(ini.GetIniStr("Copy", c.key, c.deflt), c.expected);
    }
    QFile::remove(copyIni());
    EXPECT_EQ(ini.GetIniStr("Copy", "k", "  d"), "d") << "absent file";
    EXPECT_EQ(ini.IniString("k"), "");
}

TEST_F(IniFileTest, GetIniNumReadsSignAndLeadingDigits)
{
    // A number outside these limits is clamped to the nearer one, so 99999999999 reads as
    // 2147483647 and does not wrap.
    constexpr qint32 kMax = std::numeric_limits<qint32>::max();
    constexpr qint32 kMin = std::numeric_limits<qint32>::min();
    struct Case {
        QByteArray value;
        qint32 expected;
    };
    // Reading stops at the first character that does not belong to the number: 1.9 gives 1, and
    // 0x10 gives 0 because it stops at the x. The blank inside the quotes survives the unquoting
    // and is skipped before the digits.
    const Case cases[] = {
        {"12", 12},
        {"-7", -7},
        {"+5", 5},
        {"12abc", 12},
        {"abc", 0},
        {"1.9", 1},
        {"0x10", 0},
        {"\" 42\"", 42},
        {"-", 0},
        {"2147483647", kMax},
        {"-2147483648", kMin},
        {"99999999999", kMax},
        {"-99999999999", kMin},
    };
    clsIniFile ini = copyStore();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value.toStdString());
        putFile("[Copy]\nk=" + c.value + "\n");
        // The default 77 matches no row, so a wrong fallback would show. Text without digits, such
        // as abc, gives 0 and not the default; only an empty or absent value gives 77.
        EXPECT_EQ(ini.GetIniNum("Copy", "k", 77), c.expected);
    }
    putFile("[Copy]\nempty=\n");
    EXPECT_EQ(ini.GetIniNum("Copy", "empty", 77), 77);
    // Without a default from the caller, an absent number reads as -9999.
    EXPECT_EQ(ini.GetIniNum("Copy", "absent"), -9999);
    EXPECT_EQ(ini.GetIniNum("Copy", "absent", 5), 5);
}

TEST_F(IniFileTest, BooleansByTheStandardConversion)
{
    struct Case {
        QByteArray value;
        std::optional<bool> converts; // nullopt: type mismatch
    };
    const Case cases[] = {
        {"TRUE", true}, {"true", true},        {"True", true},       {"FaLsE", false},
        {"1", true},    {"-1", true},          {"0", false},         {"0.0", false},
        {"2.5", true},  {"yes", std::nullopt}, {"no", std::nullopt}, {"truex", std::nullopt},
    };
    clsIniFile ini = copyStore();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value.toStdString());
        putFile("[Copy]\nk=" + c.value + "\n");
        if (c.converts) {
            // The default passed is the opposite of the expected answer, so falling back to it
            // cannot pass for a conversion.
            EXPECT_EQ(ini.GetIniBoolean("Copy", "k", !*c.converts), *c.converts);
            EXPECT_EQ(ini.IniBoolean("k", !*c.converts), *c.converts);
        } else {
            // The two readers part ways on text that is no boolean: GetIniBoolean throws, while
            // IniBoolean returns the caller's default, checked below with both values.
            try {
                ini.GetIniBoolean("Copy", "k", true);
                // Reached only when nothing was thrown; without it a missing exception would pass
                // unnoticed.
                ADD_FAILURE() << "no failure";
            } catch (const Failure& f) {
                EXPECT_EQ(f.description(), "Type mismatch");
            }
            EXPECT_TRUE(ini.IniBoolean("k", true));
            EXPECT_FALSE(ini.IniBoolean("k", false));
        }
    }
    putFile("[Copy]\nempty=\n");
    // An empty value counts as absent for both readers and is no type mismatch, so GetIniBoolean
    // does not throw here.
    for (const bool d : {false, true}) {
        EXPECT_EQ(ini.GetIniBoolean("Copy", "empty", d), d);
        EXPECT_EQ(ini.GetIniBoolean("Copy", "absent", d), d);
        EXPECT_EQ(ini.IniBoolean("empty", d), d);
        EXPECT_EQ(ini.IniBoolean("absent", d), d);
    }
    EXPECT_FALSE(ini.GetIniBoolean("Copy", "absent"));
    EXPECT_FALSE(ini.IniBoolean("absent"));
}

TEST_F(IniFileTest, IniNumberReadsSinglePrecisionAndFailsBeyondIt)
{
    clsIniFile ini = copyStore();
    const QLocale here = QLocale::system();
    // half is written with the system's decimal separator and neg with a period, so under a comma
    // locale this covers reading both forms.
    putFile("[Copy]\nhalf=" + here.toString(1.5).toUtf8()
            + "\nint=2006\nneg=-0.25\nword=abc\n"
              "big=3.4e38\nempty=\nhuge=1e39\nminushuge=-1e39\nbeyond=1e400\n");
    EXPECT_EQ(ini.IniNumber("half"), 1.5f);
    EXPECT_EQ(ini.IniNumber("int"), 2006.0f);
    EXPECT_EQ(ini.IniNumber("neg"), -0.25f);
    EXPECT_EQ(ini.IniNumber("big"), 3.4e38f);
    EXPECT_EQ(ini.IniNumber("word", 7.0f), 7.0f);
    EXPECT_EQ(ini.IniNumber("empty", 7.0f), 7.0f);
    EXPECT_EQ(ini.IniNumber("absent"), 0.0f);
    // A number too large for single precision throws even though a default is given, unlike a
    // word, which falls back. 1e39 still fits a double and fails only as a float, while 1e400 is
    // beyond a double as well. The value 3.4e38 above lies just inside the float range.
    for (const char* key : {"huge", "minushuge", "beyond"}) {
        SCOPED_TRACE(key);
        try {
            ini.IniNumber(key, 1.0f);
            ADD_FAILURE() << "no failure";
        } catch (const Failure& f) {
            EXPECT_EQ(f.description(), "Overflow");
        }
    }
}

TEST_F(IniFileTest, IniValueReadTakesItsKindFromTheText)
{
    clsIniFile ini = copyStore();
    putFile("[Copy]\nyear=2006\ntime=12:30\nno=false\nyes=TRUE\nword=abc\nempty=\n"
            "stamp=2006-01-02 03:04:05\nslash=2006/1/2\nnan=nan\nbeyond=1e400\n"
            "c_decimal=1.25\nhalfnumber=12abc\n");
    struct Case {
        const char* key;
        QVariant expected;
    };
    // Numbers, dates and booleans are recognised by their text, and the rest stays text, including
    // nan and 1e400, which have no finite double. A time alone is placed on 1899-12-30, and a date
    // alone gets midnight. A number followed by letters is text as a whole, unlike in GetIniNum,
    // which would take the 12.
    const Case cases[] = {
        {"year", 2006.0},
        {"time", QDateTime(QDate(1899, 12, 30), QTime(12, 30))},
        {"no", false},
        {"yes", true},
        {"word", "abc"},
        {"empty", ""},
        {"absent", ""},
        {"stamp", QDateTime(QDate(2006, 1, 2), QTime(3, 4, 5))},
        {"slash", QDateTime(QDate(2006, 1, 2), QTime(0, 0))},
        {"nan", "nan"},
        {"beyond", "1e400"},
        {"c_decimal", 1.25}, // a file written where the period is the separator reads the same
        {"halfnumber", "12abc"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        const QVariant v = ini.IniValue(c.key);
        // The kind is compared separately because QVariant equality also holds between different
        // numeric types: an int 2006 would equal the expected double.
        EXPECT_EQ(v.typeId(), c.expected.typeId()) << v.typeName();
        EXPECT_EQ(v, c.expected);
    }
}

TEST_F(IniFileTest, IniValueWriteStoresEachKindInItsForm)
{
    clsIniFile ini = copyStore();
    const QLocale here = QLocale::system();
    struct Case {
        const char* what;
        QVariant value;
        QString stored;
        // A null string means the value reads back as stored. Only the quoted text needs its own
        // entry, since the file holds the quotes and the reader takes them off.
        QString reads = QString(); // when it differs from what is stored
    };
    // Text that reads as a date or time is stored in the normal date form, so 7:05 becomes
    // 1899-12-30 07:05:00. A float is written with its own shortest digits, 0.1, and not with the
    // longer ones it would show as a double.
    const Case cases[] = {
        {"text", "abc", "abc"},
        {"text with blanks, in quotes", " a b ", "\" a b \"", " a b "},
        {"text that reads as a date", "2006/1/2", "2006-01-02 00:00:00"},
        {"text in the locale's short date form", here.toString(QDate(2006, 1, 2), QLocale::ShortFormat),
         "2006-01-02 00:00:00"},
        {"text that reads as a time", "7:05", "1899-12-30 07:05:00"},
        {"date-time", QDateTime(QDate(2026, 12, 18), QTime(9, 5, 7)), "2026-12-18 09:05:07"},
        {"date", QDate(2006, 1, 2), "2006-01-02 00:00:00"},
        {"yes", true, "True"},
        {"no", false, "False"},
        {"integer", 2006, "2006"},
        {"negative", -42LL, here.toString(-42)},
        {"double", 1.5, here.decimalPoint() == u"," ? "1,5" : here.toString(1.5)},
        {"single", QVariant(0.1f), here.toString(0.1)},
        {"big, no group separators", 1234567.0, "1234567"},
        {"nothing", QVariant(), ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ini.setIniValue("k", c.value);
        // An empty stored value makes GetIniStr return its default, hence the expected (absent)
        // for the row without a value. The line k= is still in the file, which the next check
        // confirms.
        EXPECT_EQ(ini.GetIniStr("Copy", "k", "(absent)"), !c.reads.isNull()    ? c.reads
                                                          : c.stored.isEmpty() ? "(absent)"
                                                                               : c.stored);
        EXPECT_TRUE(fileText().contains("\nk=" + c.stored.toUtf8() + "\n")) << fileText().toStdString();
    }
}

// Every number reader against every writer, in the locale the run was started in (the suite runs
// again under a comma-decimal locale): what a writer stores is the plain positional text, and each
// reader sees the one number it stands for.
TEST_F(IniFileTest, EveryNumberReaderSeesWhatEveryWriterStored)
{
    const QLocale here = QLocale::system();
    const QString dp = here.decimalPoint();
    struct Case {
        QVariant value;
        QString stored; // with "." for the locale's decimal separator
        qint32 integer; // GetIniNum: sign and leading digits
        double number;  // IniValue
    };
    // integer shows what GetIniNum makes of the same text: 1e20 is stored as 21 plain digits and
    // clamps to the maximum, and -5000000000 clamps to the minimum. With an exponent in the file,
    // 2e7 would read as 2.
    const Case cases[] = {
        {10.0, "10", 10, 10},
        {2e7, "20000000", 20000000, 2e7},
        {0.0001, "0.0001", 0, 0.0001},
        {-2.5, "-2.5", -2, -2.5},
        {1e20, "100000000000000000000", std::numeric_limits<qint32>::max(), 1e20},
        {1.0 / 3.0, "0.3333333333333333", 0, 1.0 / 3.0},
        {QVariant(10.0f), "10", 10, 10},
        {QVariant(2e7f), "20000000", 20000000, 2e7},
        {QVariant(0.1f), "0.1", 0, 0.1},
        {QVariant(1e-5f), "0.00001", 0, 1e-5},
        {QVariant(3.4e38f), "340000000000000000000000000000000000000", std::numeric_limits<qint32>::max(), 3.4e38},
        {123456789, "123456789", 123456789, 123456789},
        {QVariant(qint64(-5000000000)), "-5000000000", std::numeric_limits<qint32>::min(), -5e9},
    };
    clsIniFile ini = copyStore();
    for (const Case& c : cases) {
        QString stored = c.stored;
        // The table is written with periods; from here on the text carries the locale's separator,
        // as the store is expected to write it.
        stored.replace(u'.', dp);
        SCOPED_TRACE(stored.toStdString());
        // The two writers: IniValue for the number, WriteIniStr for the text a person would type.
        ini.setIniValue("n", c.value);
        EXPECT_EQ(ini.IniString("n"), stored);
        ini.WriteIniStr("Copy", "typed", stored);
        for (const char* key : {"n", "typed"}) {
            SCOPED_TRACE(key);
            EXPECT_EQ(ini.GetIniNum("Copy", key), c.integer);
            EXPECT_EQ(ini.IniNumber(key), float(c.number));
            const QVariant v = ini.IniValue(key);
            EXPECT_EQ(v.typeId(), QMetaType::Double);
            // The float 0.1f is stored as 0.1 and read as the double 0.1, which differs from 0.1f
            // widened to double. Only after narrowing back to float are the two equal.
            if (c.value.typeId() == QMetaType::Float)
                EXPECT_EQ(float(v.toDouble()), c.value.toFloat());
            else
                EXPECT_EQ(v.toDouble(), c.number);
        }
    }
}

TEST_F(IniFileTest, ValuesThatWouldNotReadBackBareAreQuoted)
{
    clsIniFile ini = copyStore();
    // Each of these begins or ends with a blank, a tab or a quote. Stored bare, it would come back
    // trimmed or without its own quotes.
    for (const QString& v :
         {QString("/x/ name "), QString(" lead"), QString("\"q\""), QString("'q'"), QString("   "), QString("\t")}) {
        SCOPED_TRACE(v.toStdString());
        ini.setIniString("k", v);
        EXPECT_EQ(ini.IniString("k"), v);
        EXPECT_EQ(ini.IniValue("k"), QVariant(v));
    }
}

TEST_F(IniFileTest, LongValuesAreReadAndKeptWhole)
{
    // A hand-written value of 10 MB, and a path past any 1 KiB buffer.
    const QByteArray big(10 * 1024 * 1024, 'v');
    const QByteArray before = "[Copy]\nNote=" + big + "\nTo=/b\n";
    putFile(before);
    clsIniFile ini = copyStore();
    EXPECT_EQ(ini.IniString("Note").size(), big.size());
    ini.setIniString("Note", QString::fromLatin1(big));
    // Comparing the whole file also shows that a value of this length is neither cut nor changed
    // on its way through QString and back.
    EXPECT_EQ(fileText(), before) << "the same value is not rewritten";
    const QString path = "/media/" + QString(1040, u'p');
    ini.setIniString("To", path);
    EXPECT_EQ(ini.IniString("To"), path);
    // Changing the line after the long one leaves the long one as it was, byte for byte.
    EXPECT_EQ(fileText(), "[Copy]\nNote=" + big + "\nTo=" + path.toUtf8() + "\n");
}

TEST_F(IniFileTest, BytesOfAValueAreKeptAsTheFileHoldsThem)
{
    // These bytes are not valid UTF-8. Passed through a QString they would turn into replacement
    // characters and the path would no longer name the same file, so the byte functions have to
    // carry them unchanged.
    const QByteArray latin1Path = "/media/old/caf\xe9 \x80.jpg";
    putFile("[Copy]\nFrom=" + latin1Path + "\n");
    clsIniFile ini = copyStore();
    EXPECT_EQ(ini.GetIniBytes("Copy", "From"), latin1Path);
    // An absent key is nullopt here, not a default text.
    EXPECT_EQ(ini.GetIniBytes("Copy", "To"), std::nullopt);
    EXPECT_TRUE(ini.WriteIniBytes("Copy", "From", latin1Path));
    EXPECT_EQ(fileText(), "[Copy]\nFrom=" + latin1Path + "\n");
    // The blanks at both ends must survive too, which a bare value would lose to trimming.
    EXPECT_TRUE(ini.WriteIniBytes("Copy", "To", " \xff "));
    EXPECT_EQ(ini.GetIniBytes("Copy", "To"), QByteArray(" \xff "));
    // A NUL ends a value when read and a line break ends its line, so neither could be read back.
    // Both writes return false instead of storing part of the value.
    EXPECT_FALSE(ini.WriteIniBytes("Copy", "To", QByteArray("a\0b", 3)));
    EXPECT_FALSE(ini.WriteIniStr("Copy", "To", "a\nb"));
}

TEST(IniLocale, RunsUnderTheLocaleItWasAskedFor)
{
    // The suite runs a second time under a comma-decimal locale; that run is only worth anything
    // if the locale really took.
    const QByteArray expected = qgetenv("COPRAVO_EXPECT_DECIMAL_POINT");
    // The plain run sets no expectation and is skipped, so it neither fails nor counts as a check
    // of the locale.
    if (expected.isEmpty())
        GTEST_SKIP() << "no locale asked for";
    EXPECT_EQ(QLocale::system().decimalPoint(), QString::fromUtf8(expected));
}

TEST_F(IniFileTest, NumbersAndDatesReadBackAsWritten)
{
    clsIniFile ini = copyStore();
    // The stored text needs enough digits to give the identical double again, 1/3 being the hard
    // case. 1e-300 is too small for a float, and IniNumber then gives zero, the same as the cast,
    // and not an overflow.
    for (const double d : {1.5, -0.25, 0.1, 2006.0, 1e20, -1e-300, 123456789.125, 1.0 / 3.0}) {
        SCOPED_TRACE(d);
        ini.setIniValue("n", d);
        const QVariant back = ini.IniValue("n");
        EXPECT_EQ(back.typeId(), QMetaType::Double);
        EXPECT_EQ(back.toDouble(), d) << ini.IniString("n").toStdString();
        EXPECT_EQ(ini.IniNumber("n"), float(d));
    }
    ini.setIniValue("f", QVariant(0.1f));
    EXPECT_EQ(ini.IniNumber("f"), 0.1f);

    const QDateTime stamp(QDate(2024, 2, 29), QTime(23, 59, 58));
    ini.setIniValue("t", stamp);
    EXPECT_EQ(ini.IniValue("t"), QVariant(stamp));
    // Writes the QDateTime that IniValue returned, so a shift in either direction would show in
    // the stored text.
    ini.setIniValue("t", ini.IniValue("t")); // and once more, from what it read
    EXPECT_EQ(ini.IniString("t"), "2024-02-29 23:59:58");
}

TEST_F(IniFileTest, WritesReplaceInPlaceAndKeepEveryOtherLine)
{
    // Mixes what a rewrite could disturb: CRLF line ends, a comment, the same key in another
    // section, a line that is no entry, and a last line without an end.
    const QByteArray before = "# Copravo\r\n"
                              "[Other]\r\n"
                              "From=/not/this\r\n"
                              "\r\n"
                              "[Copy]\r\n"
                              "  From = \"/media/old\"  \r\n"
                              "a line without equals\r\n"
                              "\r\n"
                              "[Last]\r\n"
                              "x=1";
    putFile(before);
    clsIniFile ini = copyStore();
    EXPECT_EQ(ini.IniString("From"), "/media/old");
    // The old line is replaced where it stands, and its indentation, quotes and trailing blanks go
    // with it. The From in [Other] is not touched.
    ini.setIniString("From", "/media/new");
    // A new key goes after the section's last line that is not blank, so the empty line before
    // [Last] still separates the two sections.
    ini.setIniString("To", "/home/me/new");
    // A new section goes to the end of the file. The line x=1 first receives the CRLF it lacked;
    // otherwise the header would run on from it.
    ini.WriteIniStr("Fresh", "k", "v");
    EXPECT_EQ(fileText(), "# Copravo\r\n"
                          "[Other]\r\n"
                          "From=/not/this\r\n"
                          "\r\n"
                          "[Copy]\r\n"
                          "From=/media/new\r\n"
                          "a line without equals\r\n"
                          "To=/home/me/new\r\n"
                          "\r\n"
                          "[Last]\r\n"
                          "x=1\r\n"
                          "[Fresh]\r\n"
                          "k=v\r\n");
}

TEST_F(IniFileTest, AWriteThatWouldSplitTheFileIsNotMade)
{
    putFile("[Copy]\nFrom=/old\n");
    clsIniFile ini = copyStore();
    // Written as given, this value would add a second [Copy] header and a To entry of its own. A
    // lone carriage return and a line break in the key are refused in the same way.
    ini.setIniString("From", "/new\n[Copy]\nTo=/etc/passwd");
    ini.setIniString("From", "/new\rx");
    ini.setIniString("Fr\nom", "/new");
    ini.setIniValue("From", QStringLiteral("/a\nb"));
    EXPECT_EQ(fileText(), "[Copy]\nFrom=/old\n");
    // A refused write leaves the old value in force; it neither empties it nor keeps the part
    // before the break.
    EXPECT_EQ(ini.IniString("From"), "/old");
}

TEST_F(IniFileTest, AnotherWritersChangeIsSeenAtTheNextRead)
{
    // Two stores on one file stand for two programs. Neither may answer from what it read or wrote
    // earlier, so each change below must be visible to the other at once, including the removal of
    // the file.
    clsIniFile mine = copyStore();
    clsIniFile theirs = copyStore();
    mine.setIniString("From", "/a");
    EXPECT_EQ(theirs.IniString("From"), "/a");
    theirs.setIniString("From", "/b");
    EXPECT_EQ(mine.IniString("From"), "/b");
    putFile("[Copy]\nFrom=/c\n"); // an editor
    EXPECT_EQ(mine.IniString("From"), "/c");
    QFile::remove(copyIni());
    EXPECT_EQ(mine.IniString("From"), "");
}

TEST_F(IniFileTest, BadFilesNeverCrashAndKeepWhatIsNotWritten)
{
    // Repeatable noise: 7919 is odd, so the formula runs through all 256 byte values before it
    // repeats, and 4096 bytes hold each of them 16 times, NUL and both line-end characters
    // included.
    QByteArray garbage;
    for (int i = 0; i < 4096; ++i)
        garbage.append(char((i * 7919 + 13) % 256));
    const QByteArray megabyteLine(1 << 20, 'x');
    // The damaged inputs cover NULs around a header, megabyte lines, a header without its closing
    // bracket, a byte order mark with a lone carriage return as line end, and UTF-16.
    const QByteArray files[] = {
        garbage,
        QByteArray("\0\0[Copy]\0\nFrom=\0\n", 17),
        megabyteLine + "\n[Copy]\nFrom=" + megabyteLine + "\n",
        "[Copy\nFrom=/a\n",
        "\xEF\xBB\xBF[Copy]\rFrom=/a",
        QByteArray("\xff\xfe[\0C\0o\0p\0y\0]\0", 14), // UTF-16: not read, kept
    };
    clsIniFile ini = copyStore();
    for (const QByteArray& file : files) {
        SCOPED_TRACE(file.left(40).toPercentEncoding().toStdString());
        // The four reads below only have to return. IniBoolean is used because GetIniBoolean would
        // throw on text that is no boolean.
        putFile(file);
        (void)ini.IniString("From");
        (void)ini.IniValue("From");
        (void)ini.IniBoolean("From");
        (void)ini.GetIniNum("Copy", "From");
        ini.setIniString("To", "/b");
        const QByteArray after = fileText();
        EXPECT_EQ(ini.IniString("To"), "/b");
        // Nothing of the old file is gone: the write only inserted the new lines.
        qsizetype prefix = 0;
        // Counts the bytes that old and new file share from the front; the loop below does the
        // same from the back. What lies between them in the new file is what the write put in.
        while (prefix < file.size() && prefix < after.size() && file[prefix] == after[prefix])
            ++prefix;
        qsizetype suffix = 0;
        // Stops short of the prefix, so no byte is counted twice when the inserted text resembles
        // its surroundings.
        while (suffix < file.size() - prefix && suffix < after.size() - prefix
               && file[file.size() - 1 - suffix] == after[after.size() - 1 - suffix])
            ++suffix;
        // The two shared parts add up to the old size only if no old byte was lost or changed.
        EXPECT_EQ(prefix + suffix, file.size());
        const QByteArray inserted = after.mid(prefix, after.size() - prefix - suffix);
        EXPECT_TRUE(inserted.contains("To=/b")) << inserted.toStdString();
        // At most a line end, a new header and the entry may be added, 17 bytes in all; the
        // subtraction leaves out the literal's closing NUL.
        EXPECT_LE(inserted.size(), qsizetype(sizeof "\r\n[Copy]\r\nTo=/b\r\n") - 1);
    }
}

} // namespace

namespace {

// Runs fn in a child process that the file permissions bind, also when the tests run as root (as
// they do in CI): the child drops the capabilities that override them. Returns fn's exit code.
int runBoundByPermissions(const std::function<void()>& fn)
{
    // The child works on a copy of the memory, so variables that fn changes and checks that fail
    // inside it never reach the parent. Only the exit code and the files on disk come back, and
    // callers have to check those.
    const pid_t pid = fork();
    if (pid < 0)
        return -1;
    if (pid == 0) {
        if (geteuid() == 0) {
            __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
            __user_cap_data_struct data[2] = {};
            if (syscall(SYS_capget, &header, data) != 0)
                _exit(90);
            // All three bits lie below 32, so the first of the two data elements holds them. They
            // are removed from the permitted set as well, since a capability left there could be
            // made effective again.
            const quint32 overriding = (1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH) | (1u << CAP_FOWNER);
            data[0].effective &= ~overriding;
            data[0].permitted &= ~overriding;
            data[0].inheritable &= ~overriding;
            if (syscall(SYS_capset, &header, data) != 0)
                _exit(91);
        }
        fn();
        // _exit leaves out the destructors and exit handlers copied from the parent, so the child
        // cannot carry on with the test program.
        _exit(0);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    // A child ended by a signal gives -1, like a failed fork, so a crash inside fn does not pass
    // for success.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Follows links, so for a link this is the target's inode. A file that cannot be examined gives 0.
ino_t inodeOf(const QString& path)
{
    struct stat st {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_ino : 0;
}

TEST_F(IniFileTest, WritesReplaceTheFileAtomicallyAndKeepWhatItIs)
{
    clsIniFile ini = copyStore();
    putFile("[Copy]\nFrom=/a\n");
    // A narrow mode set on purpose: a replacement file made with ordinary default permissions
    // would show up in the mode check below.
    QFile::setPermissions(copyIni(), QFile::ReadOwner | QFile::WriteOwner);
    const ino_t before = inodeOf(copyIni());
    ini.setIniString("From", "/b");
    EXPECT_EQ(fileText(), "[Copy]\nFrom=/b\n");
    EXPECT_NE(inodeOf(copyIni()), before) << "replaced by a new file, not rewritten in place";
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(copyIni()).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u);

    const ino_t current = inodeOf(copyIni());
    ini.setIniString("From", "/b");
    // Equal inodes mean that no new file took the place of the old one.
    EXPECT_EQ(inodeOf(copyIni()), current) << "writing the stored value again touches nothing";

    // A link stays a link, its target is what changes; a dangling one gets its target.
    const QString target = home() + "/dotfiles/Copy.ini";
    putFile("[Copy]\nFrom=/a\n", target);
    // The plain file has to go first, because QFile::link does not replace an existing name.
    QFile::remove(copyIni());
    ASSERT_TRUE(QFile::link(target, copyIni()));
    ini.setIniString("To", "/t");
    EXPECT_TRUE(QFileInfo(copyIni()).isSymLink());
    EXPECT_EQ(fileText(target), "[Copy]\nFrom=/a\nTo=/t\n");
    QFile::remove(target);
    ini.setIniString("To", "/u");
    EXPECT_TRUE(QFileInfo(copyIni()).isSymLink());
    // The new target holds only To: the From line went with the deleted target, and nothing was
    // remembered from it.
    EXPECT_EQ(fileText(target), "[Copy]\nTo=/u\n");
}

TEST_F(IniFileTest, PermissionsDecideAndAFailedWriteKeepsTheOldFile)
{
    const QString locked = home() + "/locked"; // read-only folder
    const QString open = home() + "/open";     // writable folder
    struct Case {
        const char* what;
        QString file;
        QFile::Permissions mode;
        QByteArray after;
    };
    const QFile::Permissions rw = QFile::ReadOwner | QFile::WriteOwner;
    // A read-only folder takes no new file, so there a writable file has to be updated in place.
    // In a writable folder replacing would succeed even for a read-only file, yet its own mode
    // must still decide. The unreadable file must not be treated as empty, or the write would
    // leave just To in it.
    const Case cases[] = {
        {"writable file in a read-only folder is updated", locked + "/a.ini", rw, "[Copy]\nFrom=/old\nTo=/new\n"},
        {"read-only file in a read-only folder stays", locked + "/b.ini", QFile::ReadOwner, "[Copy]\nFrom=/old\n"},
        {"read-only file in a writable folder stays", open + "/c.ini", QFile::ReadOwner, "[Copy]\nFrom=/old\n"},
        {"unreadable file is not taken for an empty one", open + "/d.ini", QFile::WriteOwner, "[Copy]\nFrom=/old\n"},
    };
    for (const Case& c : cases) {
        putFile("[Copy]\nFrom=/old\n", c.file);
        QFile::setPermissions(c.file, c.mode);
    }
    // Locked only after the files are in it, and unlocked again below once the child is done.
    QFile::setPermissions(locked, QFile::ReadOwner | QFile::ExeOwner);

    const int code = runBoundByPermissions([&] {
        for (const Case& c : cases) {
            clsIniFile ini;
            ini.IniFileName = c.file;
            ini.WriteIniStr("Copy", "To", "/new");
        }
    });
    ASSERT_EQ(code, 0);
    QFile::setPermissions(locked, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The file with write permission alone has to be made readable before its content can be
        // compared.
        QFile::setPermissions(c.file, rw);
        EXPECT_EQ(fileText(c.file), c.after);
    }
    // Shows that a failed attempt to write a new file beside the old one leaves nothing behind.
    EXPECT_EQ(QDir(locked).entryList(QDir::Files), QStringList({"a.ini", "b.ini"})) << "no leftovers";
}

TEST_F(IniFileTest, AWriteThatRunsOutOfSpaceKeepsTheOldFileWhole)
{
    const QByteArray before = "; the old settings\n[Copy]\nFrom=/media/card/a.jpg\n";
    putFile(before);
    const int code = runBoundByPermissions([&] {
        // The file size limit fails the write as a full disk would (EFBIG instead of ENOSPC).
        signal(SIGXFSZ, SIG_IGN);
        // Room for the old content and 16 bytes more, far less than the 4000 characters written
        // below.
        const rlim_t most = rlim_t(before.size()) + 16;
        const rlimit limit{most, most};
        setrlimit(RLIMIT_FSIZE, &limit);
        clsIniFile ini = copyStore();
        // This setter reports nothing, so the outcome is judged by the file and the folder's
        // contents.
        ini.setIniString("To", QString(4000, u'x'));
    });
    ASSERT_EQ(code, 0);
    EXPECT_EQ(fileText(), before);
    EXPECT_EQ(QDir(home() + "/Copravo").entryList(QDir::Files), QStringList({"Copy.ini"}))
        << "no half-written file left behind";
}

// Where the folder takes no new file the old one is rewritten where it stands; when that runs out
// of space, the old content goes back, whole, and the write reports that it failed.
TEST_F(IniFileTest, AnInPlaceRewriteThatFailsPutsTheOldContentBack)
{
    const QString folder = home() + "/locked";
    const QString path = folder + "/Copy.ini";
    const QByteArray before = "; mine\n[Copy]\nFrom=/media/card/a.jpg\n; my last lines\n";
    putFile(before, path);
    // Entering the folder is still allowed, but creating a file in it is not, which forces the
    // rewrite in place.
    QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner);
    const int code = runBoundByPermissions([&] {
        signal(SIGXFSZ, SIG_IGN);
        // The limit leaves room for the old content, so putting it back can succeed after the
        // larger write has failed.
        const rlim_t most = rlim_t(before.size()) + 16;
        const rlimit limit{most, most};
        setrlimit(RLIMIT_FSIZE, &limit);
        clsIniFile ini;
        ini.IniFileName = path;
        const bool tooBig = ini.WriteIniStr("Copy", "To", QString(4000, u'x'));
        // Works on what the failed write left behind: if the old content had not been restored,
        // the lines around From would be missing at the end. The new text is also shorter than the
        // old, so the file has to be cut to its new length.
        const bool fits = ini.WriteIniStr("Copy", "From", "/b");
        // The two results can leave the child only through its exit code, 0 when the large write
        // failed and the small one succeeded.
        _exit(!tooBig && fits ? 0 : 1);
    });
    QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    EXPECT_EQ(code, 0) << "the failed write reports false, the one that fits true";
    EXPECT_EQ(fileText(path), "; mine\n[Copy]\nFrom=/b\n; my last lines\n");
}

TEST_F(IniFileTest, WhatIsNoSettingsFileIsNeitherReadNorReplaced)
{
    clsIniFile ini = copyStore();
    QDir().mkpath(home() + "/Copravo");

    // Opening a pipe for reading normally waits until someone writes to it, and nobody does here,
    // so a plain open would hang the test.
    ASSERT_EQ(mkfifo(QFile::encodeName(copyIni()).constData(), 0600), 0);
    EXPECT_EQ(ini.GetIniStr("Copy", "From", "d"), "d") << "a pipe is not waited on";
    ini.setIniString("From", "/a");
    // The write must not put a regular file in the pipe's place.
    EXPECT_EQ(QFileInfo(copyIni()).isFile(), false);
    EXPECT_TRUE(QFile::remove(copyIni()));

    // The same name now belongs to a folder: reads give the default, and the write leaves the
    // folder alone.
    ASSERT_TRUE(QDir().mkpath(copyIni()));
    EXPECT_EQ(ini.GetIniNum("Copy", "n"), -9999);
    ini.setIniString("From", "/a");
    EXPECT_TRUE(QFileInfo(copyIni()).isDir());
    ASSERT_TRUE(QDir().rmdir(copyIni()));

    // Far too large to be settings (a disk image named by mistake): left alone, cheaply.
    putFile("[Copy]\nFrom=/a\n");
    {
        QFile f(copyIni());
        // Growing the file fills it with zeros. The 10 MB value in the test of long values is
        // still read, so the size limit lies between the two.
        ASSERT_TRUE(f.resize(65 * 1024 * 1024));
    }
    EXPECT_EQ(ini.IniString("From"), "");
    ini.setIniString("To", "/b");
    // Neither extended nor shortened by the write of To, and the read above gave an empty text
    // although From stands in the first lines.
    EXPECT_EQ(QFileInfo(copyIni()).size(), 65 * 1024 * 1024);
    EXPECT_TRUE(fileText().startsWith("[Copy]\nFrom=/a\n\0"));

    // With an empty name, reads give the default and writes do nothing, even though the section is
    // still set.
    ini.IniFileName.clear();
    EXPECT_EQ(ini.IniString("From"), "");
    ini.setIniString("From", "/a"); // names no file: nothing happens
}

} // namespace
