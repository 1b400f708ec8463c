// A tiny control server for the object-factory tests, built in several flavours (one
// per folder) from this file: TEST_SERVER_FLAVOUR names the copy, TEST_SERVER_BROKEN
// leaves out DllGetClassObject, TEST_SERVER_NO_TYPELIB leaves out DllGetTypeLibrary.
#include "framework/Control.h"
#include "framework/Error.h"
#include "framework/PropertyPage.h"
#include "framework/Server.h"

#include "TestServerIds.h"

using namespace fw;

namespace {

// Shared by the whole library: objects report their creation and end here and factories their
// locks, and DllCanUnloadNow answers from it.
ServerModule g_module;

// A control with a text property, a read-only property and one method. The numbers that invoke
// handles must match those that testlib() publishes.
class TestControl : public Control {
public:
    // Paired with the destructor, so the count is right however the control is deleted, also when
    // its parent widget does it.
    TestControl(QWidget* parent) : Control(parent) { g_module.objectCreated(); }
    ~TestControl() override { g_module.objectDestroyed(); }

    // testlib() adds an interface with this id, which is what makes the dereference valid.
    const InterfaceInfo& interfaceInfo() const override { return *testlib().findInterface(testids::iidControl); }
    Value invoke(qint32 dispid, MemberKind kind, QList<Value>& args) override
    {
        switch (dispid) {
        case 1:
            // Reading and writing share number 1, so kind decides; a kind other than PropertyGet
            // is taken as a write.
            if (kind == MemberKind::PropertyGet)
                return Value(m_caption);
            // value(0) gives an empty Value when the list is empty, so a write without an argument
            // clears the caption.
            m_caption = args.value(0).toText();
            return Value();
        case 2:
            // The flavour is compiled in, so a caller can tell which copy of the library made the
            // object.
            return Value(QStringLiteral(TEST_SERVER_FLAVOUR));
        case 3:
            // The result goes back through the argument list, not the return value: a 4 passed in
            // becomes 5. The caller must pass one argument.
            args[0] = Value(qint32(args[0].toInt32() + 1));
            return Value();
        }
        throw Error(ErrorCode::MemberNotFound, QStringLiteral("no member %1").arg(dispid));
    }
    // Without a stored caption the text becomes empty; it does not stay at the flavour.
    void readProperties(const PropertyBag& bag) override { m_caption = bag.read(QStringLiteral("Caption")).toText(); }
    void writeProperties(PropertyBag& bag) override { bag.write(QStringLiteral("Caption"), Value(m_caption)); }

    static const TypeLibInfo& testlib();

private:
    QString m_caption = QStringLiteral(TEST_SERVER_FLAVOUR);
};

class TestPage : public PropertyPage {
public:
    TestPage(QWidget* parent) : PropertyPage(parent) { g_module.objectCreated(); }
    ~TestPage() override { g_module.objectDestroyed(); }
    QString caption() const override { return QStringLiteral("Test"); }
    QSize twipsSize() const override { return QSize(3000, 2000); }
    void selectionChanged() override {}
    void applyChanges() override {}
};

const TypeLibInfo& TestControl::testlib()
{
    // Built on the first call and kept while the library is loaded, so the references and pointers
    // handed out stay valid.
    static const TypeLibInfo lib = [] {
        TypeLibInfo t;
        t.name = QStringLiteral("FwTest");
        t.libid = testids::libid;
        InterfaceInfo i;
        i.name = QStringLiteral("_control");
        i.iid = testids::iidControl;
        auto add = [&](const char* name, qint32 dispid, MemberKind kind) {
            MemberInfo m;
            m.name = QString::fromUtf8(name);
            m.dispid = dispid;
            m.kind = kind;
            i.members << m;
        };
        add("Caption", 1, MemberKind::PropertyGet);
        add("Caption", 1, MemberKind::PropertyPut);
        add("Flavour", 2, MemberKind::PropertyGet);
        add("Bump", 3, MemberKind::Method);
        // The interface is copied into the list here, so members added to i after this line would
        // be lost.
        t.interfaces << i;
        auto cls = [&](const char* name, const QUuid& id, const char* progId, bool control) {
            CoClassInfo c;
            c.name = QString::fromUtf8(name);
            c.clsid = id;
            c.progId = QString::fromUtf8(progId);
            c.isControl = control;
            t.classes << c;
        };
        // These names cover the outcomes of creation: a control, a property page, a class whose
        // creation fails, and one listed as a control that creates a plain QWidget.
        cls("control", testids::clsidControl, "FwTest.control", true);
        cls("page", testids::clsidPage, "FwTest.page", false);
        cls("throws", testids::clsidThrows, "FwTest.throws", true);
        cls("widget", testids::clsidWidget, "FwTest.widget", true);
        return t;
    }();
    return lib;
}

// Serves a single class, fixed by the id given at construction.
class Factory : public ClassFactory {
public:
    explicit Factory(const QUuid& clsid) : m_clsid(clsid) {}
    QWidget* createInstance(QWidget* parent) override
    {
        if (m_clsid == testids::clsidControl)
            return new TestControl(parent);
        if (m_clsid == testids::clsidPage)
            return new TestPage(parent);
        if (m_clsid == testids::clsidWidget)
            return new QWidget(parent);
        // Reached for clsidThrows, which is listed in the type library but has no branch above.
        throw Error(ErrorCode::General, QStringLiteral("this class always fails"));
    }
    void lockServer(bool on) override { g_module.lock(on); }

private:
    QUuid m_clsid;
};

} // namespace

extern "C" {

Q_DECL_EXPORT qint32 DllRegisterServer()
{
    // The address of a function in this library leads to the file it was loaded from, so each copy
    // registers its own path.
    const QString self = libraryPathOf(reinterpret_cast<const void*>(&DllRegisterServer));
    const TypeLibInfo& lib = TestControl::testlib();
    for (const CoClassInfo& c : lib.classes) {
        if (!Registry::registerClass(c.clsid, c.progId, c.name, self))
            return hr::RegisterClassFailed;
    }
    return Registry::registerTypeLibrary(lib.libid, lib.name, QStringLiteral("1.0"), self) ? hr::Ok
                                                                                           : hr::RegisterClassFailed;
}

Q_DECL_EXPORT qint32 DllUnregisterServer()
{
    bool ok = true;
    // The call stands before "&& ok" so that it runs even after a failure, and the remaining
    // entries are still removed.
    for (const CoClassInfo& c : TestControl::testlib().classes)
        ok = Registry::unregisterClass(c.clsid) && ok;
    ok = Registry::unregisterTypeLibrary(TestControl::testlib().libid) && ok;
    return ok ? hr::Ok : hr::RegisterClassFailed;
}

#ifndef TEST_SERVER_BROKEN
// The pointers are checked before anything is written, and the result is then set to null so that
// the later failures leave no stale pointer. The factory is cast to ClassFactory before it becomes
// a void pointer, because the caller casts it back to that type. The server keeps no pointer to
// it.
Q_DECL_EXPORT qint32 DllGetClassObject(const QUuid* clsid, const QUuid* iid, void** factory)
{
    if (!clsid || !iid || !factory)
        return hr::Pointer;
    *factory = nullptr;
    if (*iid != iidClassFactory())
        return hr::NoInterface;
    // Only ids in the type library get a factory; others are refused here and not in
    // createInstance.
    if (!TestControl::testlib().findClass(*clsid))
        return hr::ClassNotAvailable;
    *factory = static_cast<ClassFactory*>(new Factory(*clsid));
    return hr::Ok;
}
#endif

// False is the answer "still in use", given while the module does not allow unloading.
Q_DECL_EXPORT qint32 DllCanUnloadNow() { return g_module.canUnload() ? hr::Ok : hr::False; }

#ifndef TEST_SERVER_NO_TYPELIB
Q_DECL_EXPORT const TypeLibInfo* DllGetTypeLibrary() { return &TestControl::testlib(); }
#endif

} // extern "C"
