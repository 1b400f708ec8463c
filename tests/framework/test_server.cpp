// The object factory and the class registry, against the test server's flavours. The
// same file runs as several programs (FW_TEST_LAYOUT_…): one with no server beside it,
// one with a server beside it, one with a server in ../lib, one with a broken one beside.
#include "framework/Control.h"
#include "framework/Error.h"
#include "framework/PropertyPage.h"
#include "framework/Server.h"

#include "TestServerIds.h"
#include "qt_print.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLibrary>

#include <functional>
#include <gtest/gtest.h>
#include <memory>

using namespace fw;

// Not every layout uses every helper.
namespace {

// Resolves links and dot segments so that paths compare equal as text; a path that does not exist
// gives an empty string.
[[maybe_unused]] QString canonical(const char* path) { return QFileInfo(QString::fromUtf8(path)).canonicalFilePath(); }

// A missing file and an empty one both read as empty bytes, so tests that care about the file
// being gone ask QFileInfo::exists instead.
[[maybe_unused]] QByteArray readRegistry()
{
    QFile f(Registry::filePath());
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// ASSERT_TRUE needs a function returning void, and a failure leaves just this helper, not the
// calling test. The folder is made first because opening a file for writing does not create its
// parents.
[[maybe_unused]] void writeRegistry(const QByteArray& text)
{
    QDir().mkpath(QFileInfo(Registry::filePath()).absolutePath());
    QFile f(Registry::filePath());
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(text);
}

// Copes with the shapes the unwritable-registry test leaves behind: a folder where the file
// belongs, or a file where its folder belongs. Without both branches, such leftovers would block
// the tests that follow.
void clearRegistry()
{
    const QString path = Registry::filePath();
    QFileInfo info(path);
    if (info.isDir())
        QDir(path).removeRecursively();
    else
        QFile::remove(path);
    const QString folder = info.absolutePath();
    if (QFileInfo(folder).isFile())
        QFile::remove(folder);
}

// Returns the code of the Error that the call throws. The recorded failure matters because the
// fallback value, General, is also a code that one test expects; without it, a call that throws
// nothing would pass there.
[[maybe_unused]] ErrorCode errorOf(const std::function<void()>& f, QString* description = nullptr)
{
    try {
        f();
    } catch (const Error& e) {
        if (description)
            *description = e.description();
        return e.code();
    }
    ADD_FAILURE() << "no error";
    return ErrorCode::General;
}

class ServerTest : public ::testing::Test {
protected:
    // Cleaning happens before a test rather than after it, so a run that stopped halfway cannot
    // disturb the next one. The registry of the last test stays on disk.
    void SetUp() override
    {
        clearRegistry();
        ObjectFactory::addServerLibrary(QStringLiteral("FwTestServer"));
    }
};

} // namespace

// The identifier is the one COM defines for its class factory interface, so it must not change.
// The second check ties the registry to XDG_CONFIG_HOME; these tests delete and overwrite that
// file, so the variable decides whose registry is touched.
TEST_F(ServerTest, ClassFactoryInterfaceIdentifier)
{
    EXPECT_EQ(iidClassFactory(), QUuid::fromString(u"{00000001-0000-0000-C000-000000000046}"));
    EXPECT_EQ(Registry::filePath(), qEnvironmentVariable("XDG_CONFIG_HOME") + QStringLiteral("/Facetra/classes.ini"));
}

#ifdef FW_TEST_LAYOUT_REGISTRY

// Goes through a server's whole life: register, create, count objects and locks, unregister. The
// server's exported functions are called directly while objects come from the factory, so both
// views of the same library can be compared.
TEST_F(ServerTest, RegisterCreateByNameUnregister)
{
    // Entries of other servers and hand edits must come through untouched.
    const QByteArray before = "; hand-written\n[CLSID {11111111-2222-3333-4444-555555555555}]\nName=other\n"
                              "Library=/opt/other.so\nnot a key line\n";
    writeRegistry(before);

    // Destroying a QLibrary does not unload the library, and the function pointers resolved below
    // are used while it is still loaded.
    QLibrary server(QString::fromUtf8(FW_TEST_REGISTERED));
    ASSERT_TRUE(server.load()) << server.errorString().toStdString();
    // A missing export resolves to null; the four pointers are checked together before the first
    // call through them.
    auto reg = reinterpret_cast<DllRegisterServerFn>(server.resolve("DllRegisterServer"));
    auto unreg = reinterpret_cast<DllUnregisterServerFn>(server.resolve("DllUnregisterServer"));
    auto canUnload = reinterpret_cast<DllCanUnloadNowFn>(server.resolve("DllCanUnloadNow"));
    auto getClassObject = reinterpret_cast<DllGetClassObjectFn>(server.resolve("DllGetClassObject"));
    ASSERT_TRUE(reg && unreg && canUnload && getClassObject);

    ASSERT_EQ(reg(), hr::Ok);
    // New entries go after the existing text, so the old content must survive as an exact prefix.
    EXPECT_TRUE(readRegistry().startsWith(before));
    EXPECT_EQ(Registry::libraryFor(testids::clsidControl), canonical(FW_TEST_REGISTERED));
    EXPECT_EQ(Registry::classIdFor(QStringLiteral("fwtest.CONTROL")), testids::clsidControl);
    EXPECT_EQ(reg(), hr::Ok); // registering twice changes nothing
    // Taken after the second registration, so the third one shows that the bytes no longer change.
    const QByteArray registered = readRegistry();
    EXPECT_EQ(reg(), hr::Ok);
    EXPECT_EQ(readRegistry(), registered);

    // A class can be named by its ProgID, whatever the case of its letters, or by its identifier
    // as text; both lead to the same class.
    EXPECT_EQ(ObjectFactory::resolveClassId(QStringLiteral("FwTest.control")), testids::clsidControl);
    EXPECT_EQ(ObjectFactory::resolveClassId(testids::clsidControl.toString()), testids::clsidControl);
    EXPECT_EQ(canUnload(), hr::Ok);
    {
        // The inner block ends the control's life before the server is asked again. While the
        // control exists the answer is False, and after the closing brace it must return to Ok.
        std::unique_ptr<Control> c(ObjectFactory::createControl(QStringLiteral("FwTest.control"), nullptr));
        ASSERT_TRUE(c);
        EXPECT_EQ(canUnload(), hr::False);
        EXPECT_EQ(c->propertyByName(QStringLiteral("Flavour")).toText(), QStringLiteral("registered"));
        c->setPropertyByName(QStringLiteral("caption"), Value("复制"));
        EXPECT_EQ(c->propertyByName(QStringLiteral("Caption")).toText(), QStringLiteral("复制"));
        // Bump changes its argument in place, so the result is read from the list: 41 goes in and
        // 42 comes out.
        QList<Value> args{Value(qint32(41))};
        c->callByName(QStringLiteral("Bump"), args);
        EXPECT_EQ(args[0].toInt32(), 42);
        EXPECT_EQ(ObjectFactory::libraryPathFor(testids::clsidControl), canonical(FW_TEST_REGISTERED));
        // A class without type information yields null, so this has to stop the test before the
        // next line dereferences the pointer.
        ASSERT_TRUE(ObjectFactory::typeLibraryFor(testids::clsidControl));
        EXPECT_EQ(ObjectFactory::typeLibraryFor(testids::clsidControl)->name, QStringLiteral("FwTest"));
    }
    EXPECT_EQ(canUnload(), hr::Ok);

    // A lock keeps the server loaded with no object alive.
    void* raw = nullptr;
    // The entry point takes the identifier by address, so the returned value needs a named
    // variable.
    const QUuid iid = iidClassFactory();
    ASSERT_EQ(getClassObject(&testids::clsidControl, &iid, &raw), hr::Ok);
    auto* factory = static_cast<ClassFactory*>(raw);
    factory->lockServer(true);
    EXPECT_EQ(canUnload(), hr::False);
    factory->lockServer(false);
    // The factory is still held at this point, yet the server may unload: the lock counts, a
    // factory reference alone does not. The factory is released afterwards and not used again.
    EXPECT_EQ(canUnload(), hr::Ok);
    factory->release();
    // A known class asked for through an unsuitable interface is a different failure from an
    // unknown class, so the two results are checked separately.
    const QUuid wrongIid = testids::iidControl;
    EXPECT_EQ(getClassObject(&testids::clsidControl, &wrongIid, &raw), hr::NoInterface);
    EXPECT_EQ(getClassObject(&testids::clsidUnknown, &iid, &raw), hr::ClassNotAvailable);

    // The other kinds of object, and a factory that fails.
    {
        std::unique_ptr<PropertyPage> page(ObjectFactory::createPropertyPage(testids::clsidPage, nullptr));
        EXPECT_EQ(page->caption(), QStringLiteral("Test"));
        EXPECT_EQ(canUnload(), hr::False);
    }
    // The class exists and can be created, but what it makes is not a control. The wrong kind of
    // object must be destroyed on the way out, which the later unload check confirms.
    EXPECT_EQ(errorOf([] { ObjectFactory::createControl(QStringLiteral("FwTest.page"), nullptr); }),
              ErrorCode::TypeMismatch);
    EXPECT_EQ(errorOf([] { ObjectFactory::createControl(QStringLiteral("FwTest.widget"), nullptr); }),
              ErrorCode::TypeMismatch);
    // Receives the error's description, to show that the text of the server's own failure reaches
    // the caller and not just the general code.
    QString why;
    EXPECT_EQ(errorOf([] { ObjectFactory::createControl(QStringLiteral("FwTest.throws"), nullptr); }, &why),
              ErrorCode::General);
    EXPECT_TRUE(why.contains(QStringLiteral("always fails"))) << why.toStdString();
    // None of the three failed creations may leave an object counted, or the server could not
    // unload again.
    EXPECT_EQ(canUnload(), hr::Ok);

    ASSERT_EQ(unreg(), hr::Ok);
    EXPECT_EQ(readRegistry(), before);
    // With its entry gone the class is unknown both by name and by identifier, although the
    // library is still loaded in this process.
    EXPECT_EQ(errorOf([] { ObjectFactory::resolveClassId(QStringLiteral("FwTest.control")); }),
              ErrorCode::ClassNotAvailable);
    EXPECT_EQ(errorOf([] { ObjectFactory::createInstance(testids::clsidControl, nullptr); }),
              ErrorCode::ClassNotAvailable);
    EXPECT_EQ(ObjectFactory::libraryPathFor(testids::clsidControl), QString());

    // Unregistering from a file that registering created removes the file.
    clearRegistry();
    ASSERT_EQ(reg(), hr::Ok);
    ASSERT_EQ(unreg(), hr::Ok);
    EXPECT_FALSE(QFileInfo::exists(Registry::filePath()));
}

TEST_F(ServerTest, LoadingFailuresAreClearErrors)
{
    // The inner block closes the file, which flushes the text to disk before anything tries to
    // load it.
    const QString garbage = QDir::temp().filePath(QStringLiteral("libGarbage.so"));
    {
        QFile f(garbage);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("this is not a library\n");
    }
    // One way for loading to go wrong: the library to register, the expected code, and a fragment
    // that the description must contain beside the library's path.
    struct Case {
        const char* what;
        QString library;
        ErrorCode code;
        const char* mentions;
    };
    const QList<Case> cases = {
        {"missing file", QStringLiteral("/nonexistent/libFwTestServer.so"), ErrorCode::LoadFailed, "missing"},
        {"not a library", garbage, ErrorCode::LoadFailed, "libGarbage.so"},
        {"no DllGetClassObject", QString::fromUtf8(FW_TEST_BROKEN), ErrorCode::LoadFailed, "DllGetClassObject"},
        {"does not serve the class", QString::fromUtf8(FW_TEST_REGISTERED), ErrorCode::ClassNotAvailable,
         "does not serve"},
    };
    // Asking for the type library of the same class must give null rather than throw, even though
    // creating the object fails.
    const auto expectFailure = [](const Case& c) {
        QString why;
        EXPECT_EQ(errorOf([] { ObjectFactory::createControl(QStringLiteral("FwTest.elsewhere"), nullptr); }, &why),
                  c.code);
        EXPECT_TRUE(why.contains(QString::fromUtf8(c.mentions))) << why.toStdString();
        EXPECT_TRUE(why.contains(c.library)) << why.toStdString();
        EXPECT_EQ(ObjectFactory::typeLibraryFor(testids::clsidUnknown), nullptr);
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Reuses one class identifier, so a new round replaces the library of the round before.
        ASSERT_TRUE(Registry::registerClass(testids::clsidUnknown, QStringLiteral("FwTest.elsewhere"),
                                            QStringLiteral("elsewhere"), c.library));
        expectFailure(c);
    }

    // A relative library path is never looked for in the current folder, not even when a
    // library of that name lies there; registering one is refused, and one written into
    // the file by hand fails by name.
    const QFileInfo server(QString::fromUtf8(FW_TEST_REGISTERED));
    // The current folder belongs to the whole process, so it is saved here and put back after the
    // loop.
    const QString here = QDir::currentPath();
    // Moving into the server's own folder makes the relative names point at a real, loadable
    // library. A refusal then comes from the path being relative, not from a missing file.
    ASSERT_TRUE(QDir::setCurrent(server.absolutePath()));
    for (const QString& relative : {server.fileName(), QStringLiteral("./") + server.fileName()}) {
        SCOPED_TRACE(relative.toStdString());
        EXPECT_FALSE(Registry::registerClass(testids::clsidUnknown, QStringLiteral("FwTest.elsewhere"),
                                             QStringLiteral("elsewhere"), relative));
        EXPECT_FALSE(
            Registry::registerTypeLibrary(testids::libid, QStringLiteral("X"), QStringLiteral("1.0"), relative));
        // The entry is written by hand because registerClass has just refused the same path; this
        // tests the check made when loading. The file needs both sections, since the ProgID leads
        // to the identifier and the identifier to the library.
        writeRegistry(
            QStringLiteral("[CLSID %1]\nProgID=FwTest.elsewhere\nLibrary=%2\n\n[ProgID FwTest.elsewhere]\nCLSID=%1\n")
                .arg(testids::clsidUnknown.toString(QUuid::WithBraces).toUpper(), relative)
                .toUtf8());
        expectFailure({"relative", relative, ErrorCode::LoadFailed, "not an absolute path"});
    }
    ASSERT_TRUE(QDir::setCurrent(here));
    EXPECT_EQ(errorOf([] { ObjectFactory::resolveClassId(QStringLiteral("Nobody.nothing")); }),
              ErrorCode::ClassNotAvailable);
    // Text in braces that does not parse is a bad argument, whereas a well-formed name that nobody
    // registered is an unavailable class.
    EXPECT_EQ(errorOf([] { ObjectFactory::resolveClassId(QStringLiteral("{not-a-guid}")); }),
              ErrorCode::InvalidArgument);
    EXPECT_EQ(errorOf([] { ObjectFactory::resolveClassId(QString()); }), ErrorCode::InvalidArgument);
}

TEST_F(ServerTest, RegistryEdits)
{
    const QUuid a = testids::clsidControl, b = testids::clsidPage;
    ASSERT_TRUE(Registry::registerClass(a, QStringLiteral("X.one"), QStringLiteral("one"), QStringLiteral("/a.so")));
    // Snapshot with one class registered, compared again near the end after everything has been
    // removed and this class added back.
    const QByteArray onlyA = readRegistry();
    ASSERT_TRUE(Registry::registerClass(b, QStringLiteral("X.two"), QStringLiteral("two"), QStringLiteral("/b.so")));
    ASSERT_TRUE(Registry::registerTypeLibrary(testids::libid, QStringLiteral("X"), QStringLiteral("1.0"),
                                              QStringLiteral("/a.so")));

    // Moving a class to another identifier and library drops its old identifier.
    ASSERT_TRUE(Registry::registerClass(a, QStringLiteral("X.uno"), QStringLiteral("one"), QStringLiteral("/c.so")));
    // The class had X.one and now has X.uno; the old name must no longer lead anywhere, or it
    // would point at a class that dropped it.
    EXPECT_TRUE(Registry::classIdFor(QStringLiteral("X.one")).isNull());
    EXPECT_EQ(Registry::classIdFor(QStringLiteral("X.uno")), a);
    EXPECT_EQ(Registry::libraryFor(a), QStringLiteral("/c.so"));

    // An identifier taken over by another class is not the old class's to remove.
    ASSERT_TRUE(Registry::registerClass(b, QStringLiteral("X.uno"), QStringLiteral("two"), QStringLiteral("/b.so")));
    // At this point X.uno leads to the second class, although the first one registered it earlier.
    // Removing the first class must therefore check who owns the name before deleting it.
    ASSERT_TRUE(Registry::unregisterClass(a));
    EXPECT_EQ(Registry::classIdFor(QStringLiteral("X.uno")), b);
    EXPECT_TRUE(Registry::libraryFor(a).isEmpty());

    ASSERT_TRUE(Registry::unregisterClass(b));
    ASSERT_TRUE(Registry::unregisterTypeLibrary(testids::libid));
    // The file goes away once its last entry does, which here takes the second class and the type
    // library as well.
    EXPECT_FALSE(QFileInfo::exists(Registry::filePath()));
    EXPECT_TRUE(Registry::unregisterClass(b)); // nothing to do is no failure

    ASSERT_TRUE(Registry::registerClass(a, QStringLiteral("X.one"), QStringLiteral("one"), QStringLiteral("/a.so")));
    // The same registration gives the same bytes as at the start, so earlier additions and
    // removals leave no trace in the file.
    EXPECT_EQ(readRegistry(), onlyA);

    // Values that would break the file's lines are refused.
    EXPECT_FALSE(
        Registry::registerClass(b, QStringLiteral("X.two"), QStringLiteral("two"), QStringLiteral("/b\n[CLSID x]")));
    // A closing bracket inside the name would end the section header early, just as the line break
    // in the path above would start a header of its own.
    EXPECT_FALSE(Registry::registerClass(b, QStringLiteral("X]two"), QStringLiteral("two"), QStringLiteral("/b.so")));
    EXPECT_FALSE(
        Registry::registerClass(QUuid(), QStringLiteral("X.two"), QStringLiteral("two"), QStringLiteral("/b.so")));
    // A refused registration must not leave a partial entry behind.
    EXPECT_EQ(readRegistry(), onlyA);
}

// A registry edited elsewhere keeps its line ends, its blank lines and its odd lines through a
// register and unregister, and a library path with blanks and quotes reads back whole.
TEST_F(ServerTest, RegistryKeepsAHandWrittenFileByteForByte)
{
    // Windows line ends, a line without an equals sign and two blank lines at the end are the
    // details that a parse-and-rewrite would most easily lose.
    const QByteArray before = "; hand-written\r\n[CLSID {11111111-2222-3333-4444-555555555555}]\r\n"
                              "Library=/opt/other.so\r\nno key here\r\n\r\n\r\n";
    writeRegistry(before);
    // The quotes and the trailing blank are part of the path, so trimming or unquoting on reading
    // would return a different one.
    const QString odd = QStringLiteral("/opt/\"my lib\" ");
    ASSERT_TRUE(Registry::registerClass(testids::clsidControl, QStringLiteral("X.one"), QStringLiteral(" one"), odd));
    EXPECT_TRUE(readRegistry().startsWith(before));
    // A doubled carriage return would appear if a line that kept its own were written out with a
    // Windows line end again.
    EXPECT_FALSE(readRegistry().contains("\r\r"));
    EXPECT_EQ(Registry::libraryFor(testids::clsidControl), odd);
    // One class is the hand-written entry and the other was just registered, so added lines must
    // not hide existing ones.
    EXPECT_EQ(Registry::classIds().size(), 2);
    ASSERT_TRUE(Registry::unregisterClass(testids::clsidControl));
    EXPECT_EQ(readRegistry(), before);
}

// Covers two obstacles in turn. Writing has to report false, and reading has to come back empty,
// without an exception in either case.
TEST_F(ServerTest, UnwritableRegistryIsAFalseResult)
{
    // Running as root, permissions stop nothing: put a folder where the file goes, and a
    // file where the folder goes.
    ASSERT_TRUE(QDir().mkpath(Registry::filePath()));
    EXPECT_FALSE(Registry::registerClass(testids::clsidControl, QStringLiteral("X.one"), QStringLiteral("one"),
                                         QStringLiteral("/a.so")));
    // Unlike removing an absent class when there is no file, which succeeds, this fails because
    // the registry's path is occupied by a folder.
    EXPECT_FALSE(Registry::unregisterClass(testids::clsidControl));
    EXPECT_TRUE(Registry::libraryFor(testids::clsidControl).isEmpty());
    QLibrary server(QString::fromUtf8(FW_TEST_REGISTERED));
    // Resolving loads the library if that has not happened yet, so no separate load call is
    // needed.
    auto reg = reinterpret_cast<DllRegisterServerFn>(server.resolve("DllRegisterServer"));
    ASSERT_TRUE(reg);
    EXPECT_EQ(reg(), hr::RegisterClassFailed);

    // The folder standing in for the file has to go first; then its parent is removed so that a
    // plain file can take the parent's name.
    clearRegistry();
    const QString folder = QFileInfo(Registry::filePath()).absolutePath();
    QDir(folder).removeRecursively();
    {
        // Opening for writing is enough to create the file, and nothing needs to be put into it.
        QFile f(folder);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    EXPECT_FALSE(Registry::registerTypeLibrary(testids::libid, QStringLiteral("X"), QStringLiteral("1.0"),
                                               QStringLiteral("/a.so")));
    EXPECT_TRUE(Registry::classIdFor(QStringLiteral("X.one")).isNull());
}

#endif // FW_TEST_LAYOUT_REGISTRY

#if defined(FW_TEST_LAYOUT_BESIDE) || defined(FW_TEST_LAYOUT_LIBDIR)

// A library shipped with the program takes precedence over the one in the registry. The Flavour
// property tells which of them really made the object, and the reported path must agree with it.
TEST_F(ServerTest, TheShippedLibraryWinsOverAStaleRegistration)
{
    ASSERT_TRUE(Registry::registerClass(testids::clsidControl, QStringLiteral("FwTest.control"),
                                        QStringLiteral("control"), QString::fromUtf8(FW_TEST_STALE)));
#ifdef FW_TEST_LAYOUT_BESIDE
    const QString expected = QStringLiteral("beside");
    const QString path = QCoreApplication::applicationDirPath() + QStringLiteral("/libFwTestServer.so");
#else
    const QString expected = QStringLiteral("libdir");
    // Folds the parent step in the text; the comparison below resolves links as well, because the
    // factory reports a canonical path.
    const QString path =
        QDir::cleanPath(QCoreApplication::applicationDirPath() + QStringLiteral("/../lib/libFwTestServer.so"));
#endif
    std::unique_ptr<Control> c(ObjectFactory::createControl(QStringLiteral("FwTest.control"), nullptr));
    EXPECT_EQ(c->propertyByName(QStringLiteral("Flavour")).toText(), expected);
    EXPECT_EQ(ObjectFactory::libraryPathFor(testids::clsidControl), QFileInfo(path).canonicalFilePath());
#ifdef FW_TEST_LAYOUT_BESIDE
    // With no registration at all, the shipped library still serves its classes by name.
    clearRegistry();
    // With the registry empty, the name can be resolved only through the shipped library itself,
    // and again without regard to case.
    std::unique_ptr<Control> again(ObjectFactory::createControl(QStringLiteral("fwtest.control"), nullptr));
    EXPECT_EQ(again->propertyByName(QStringLiteral("Flavour")).toText(), expected);
    ASSERT_TRUE(ObjectFactory::typeLibraryFor(testids::clsidControl));
#else
    // This flavour carries no type information: the class was found by asking its factory.
    EXPECT_EQ(ObjectFactory::typeLibraryFor(testids::clsidControl), nullptr);
#endif
}

#endif

#ifdef FW_TEST_LAYOUT_BROKENBESIDE

// A shipped library that is present but unusable must stop the search. Falling back to the
// registered one would hide the broken installation behind a different server.
TEST_F(ServerTest, ABrokenShippedLibraryIsAnErrorNotTheRegisteredOne)
{
    ASSERT_TRUE(Registry::registerClass(testids::clsidControl, QStringLiteral("FwTest.control"),
                                        QStringLiteral("control"), QString::fromUtf8(FW_TEST_STALE)));
    QString why;
    // Asks by identifier, so no name lookup is involved and the failure comes from loading the
    // library.
    EXPECT_EQ(errorOf([] { ObjectFactory::createInstance(testids::clsidControl, nullptr); }, &why),
              ErrorCode::LoadFailed);
    // The description names the missing export, which shows that the shipped library was the one
    // tried.
    EXPECT_TRUE(why.contains(QStringLiteral("DllGetClassObject"))) << why.toStdString();
}

#endif
