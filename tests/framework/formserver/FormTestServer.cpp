// A control server for the form tests: "FwForm.fake", a small control that records what its
// container does to it, and "FwForm.throws", whose bag load always fails.
#include "framework/Control.h"
#include "framework/Error.h"
#include "framework/Server.h"

#include <QPainter>

using namespace fw;

namespace {

// The four identifiers differ only in their last byte; typeLib() ties them together, and the
// factory picks the control's behaviour by comparing with kClsidThrows.
const QUuid kLibid{0x7a31c6e0, 0x44d2, 0x4c1b, 0x8e, 0x07, 0x51, 0x3b, 0x90, 0x2d, 0x11, 0x01};
const QUuid kIid{0x7a31c6e0, 0x44d2, 0x4c1b, 0x8e, 0x07, 0x51, 0x3b, 0x90, 0x2d, 0x11, 0x02};
const QUuid kClsidFake{0x7a31c6e0, 0x44d2, 0x4c1b, 0x8e, 0x07, 0x51, 0x3b, 0x90, 0x2d, 0x11, 0x03};
const QUuid kClsidThrows{0x7a31c6e0, 0x44d2, 0x4c1b, 0x8e, 0x07, 0x51, 0x3b, 0x90, 0x2d, 0x11, 0x04};

// Shared by the controls, which count themselves in and out, and by lockServer();
// DllCanUnloadNow() answers from it.
ServerModule g_module;

enum : qint32 { DCaption = 1, DEnabled = 2, DLog = 3, DFire = 4, DSite = 5, DAmbient = 6 };

const TypeLibInfo& typeLib()
{
    // Built by the lambda on the first call and kept as a static, so the references and pointers
    // handed out stay valid while the library is loaded.
    static const TypeLibInfo lib = [] {
        TypeLibInfo t;
        t.name = QStringLiteral("FwForm");
        t.libid = kLibid;
        InterfaceInfo i;
        i.name = QStringLiteral("_fake");
        i.iid = kIid;
        const auto add = [&](const char* name, qint32 dispid, MemberKind kind) {
            MemberInfo m;
            m.name = QString::fromUtf8(name);
            m.dispid = dispid;
            m.kind = kind;
            i.members << m;
        };
        // A readable and writable property takes two entries under one dispid, one for each kind.
        // Those with a single PropertyGet entry are read-only by name.
        add("Caption", DCaption, MemberKind::PropertyGet);
        add("Caption", DCaption, MemberKind::PropertyPut);
        add("Enabled", DEnabled, MemberKind::PropertyGet);
        add("Enabled", DEnabled, MemberKind::PropertyPut);
        add("Log", DLog, MemberKind::PropertyGet);
        add("Fire", DFire, MemberKind::Method);
        add("SiteRect", DSite, MemberKind::PropertyGet);
        add("AmbientFontName", DAmbient, MemberKind::PropertyGet);
        t.interfaces << i;
        // Both classes share one interface; the loop gives "FwForm.fake" and "FwForm.throws" as
        // program ids.
        for (const auto& [name, id] : {std::pair{"fake", kClsidFake}, std::pair{"throws", kClsidThrows}}) {
            CoClassInfo c;
            c.name = QString::fromLatin1(name);
            c.clsid = id;
            c.progId = QStringLiteral("FwForm.") + c.name;
            c.defaultInterface = kIid;
            c.isControl = true;
            t.classes << c;
        }
        return t;
    }();
    return lib;
}

class FakeControl : public Control {
public:
    FakeControl(QWidget* parent, bool throws) : Control(parent), m_throws(throws)
    {
        g_module.objectCreated();
        setFocusPolicy(Qt::StrongFocus);
    }
    ~FakeControl() override { g_module.objectDestroyed(); }

    // Dereferenced without a check: this relies on typeLib() having added the interface under
    // kIid.
    const InterfaceInfo& interfaceInfo() const override { return *typeLib().findInterface(kIid); }

    // Caption and Enabled treat whatever is not a PropertyGet as a put, while the other members
    // ignore the kind. A put without arguments reads a default Value, since args.value(0) does not
    // fail on an empty list.
    Value invoke(qint32 dispid, MemberKind kind, QList<Value>& args) override
    {
        const bool get = kind == MemberKind::PropertyGet;
        switch (dispid) {
        case DCaption:
            if (get)
                return Value(m_caption);
            m_caption = args.value(0).toText();
            // Told after the member is set, so a listener that reads Caption back gets the new
            // text.
            notifyPropertyChanged(QStringLiteral("Caption"));
            return Value();
        case DEnabled:
            if (get)
                return Value(isEnabled());
            setEnabled(args.value(0).toBool());
            notifyPropertyChanged(QStringLiteral("Enabled"));
            return Value();
        case DLog:
            return Value(m_log.join(u';'));
        case DFire: {
            // Event 7 with one by-reference argument: the handler may change it.
            QList<Value> eventArgs{Value(qint16(5))};
            // The list goes to the handler by reference, and its first element is then returned: 5
            // if nobody changes it, 50 if a handler multiplies it by ten.
            raiseEvent(7, eventArgs);
            return eventArgs.value(0);
        }
        case DSite: {
            // Without a site the name is empty and the rectangle null, which gives ":0,0,0,0".
            const QRect r = site() ? site()->extenderRect() : QRect();
            return Value(QStringLiteral("%1:%2,%3,%4,%5")
                             .arg(site() ? site()->extenderName() : QString())
                             .arg(r.x())
                             .arg(r.y())
                             .arg(r.width())
                             .arg(r.height()));
        }
        case DAmbient:
            return Value(ambientFont().name);
        }
        throw Error(ErrorCode::MemberNotFound, QStringLiteral("no member %1").arg(dispid));
    }

    void readProperties(const PropertyBag& bag) override
    {
        // Logged before the possible throw, so the log shows the size the control had when its bag
        // arrived, even if the load fails.
        m_log << QStringLiteral("read %1x%2").arg(twipsWidth()).arg(twipsHeight());
        if (m_throws)
            throw Error(ErrorCode::TypeMismatch, QStringLiteral("this bag cannot be read"));
        // A bag without the key leaves an empty caption.
        m_caption = bag.read(QStringLiteral("Caption"), Value(QString())).toText();
    }
    void writeProperties(PropertyBag& bag) override
    {
        bag.write(QStringLiteral("Caption"), Value(m_caption));
        // Written on each save but never read back, so a test can tell whether a key that was not
        // in the loaded bag gets into the saved form.
        bag.write(QStringLiteral("Written"), Value(true));
    }
    void showNotify() override { m_log << QStringLiteral("show"); }

protected:
    void resized() override { m_log << QStringLiteral("resize %1x%2").arg(twipsWidth()).arg(twipsHeight()); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.fillRect(rect(), isEnabled() ? Qt::blue : Qt::gray);
    }

private:
    bool m_throws;
    QString m_caption;
    QStringList m_log;
};

class Factory : public ClassFactory {
public:
    explicit Factory(const QUuid& clsid) : m_clsid(clsid) {}
    QWidget* createInstance(QWidget* parent) override { return new FakeControl(parent, m_clsid == kClsidThrows); }
    void lockServer(bool on) override { g_module.lock(on); }

private:
    QUuid m_clsid;
};

} // namespace

extern "C" {

// Registration is refused both ways.
Q_DECL_EXPORT qint32 DllRegisterServer() { return hr::Fail; }
Q_DECL_EXPORT qint32 DllUnregisterServer() { return hr::Fail; }

Q_DECL_EXPORT qint32 DllGetClassObject(const QUuid* clsid, const QUuid* iid, void** factory)
{
    if (!clsid || !iid || !factory)
        return hr::Pointer;
    *factory = nullptr;
    if (*iid != iidClassFactory())
        return hr::NoInterface;
    if (!typeLib().findClass(*clsid))
        return hr::ClassNotAvailable;
    *factory = static_cast<ClassFactory*>(new Factory(*clsid));
    return hr::Ok;
}

Q_DECL_EXPORT qint32 DllCanUnloadNow() { return g_module.canUnload() ? hr::Ok : hr::False; }

Q_DECL_EXPORT const TypeLibInfo* DllGetTypeLibrary() { return &typeLib(); }

} // extern "C"
