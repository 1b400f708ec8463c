/*
 * Describes the library's enumerations, interfaces and classes as data that registration and
 * callers by name can read. build assembles the whole description on the first call of
 * typeLibrary, and later calls return that same object. The control's own interface is taken from
 * its member table, while its events and the page's interface are written out here. Ids and values
 * must agree with the code that raises the events and stores the properties.
 */
#include "buttonctl/TypeLibrary.h"

#include "buttonctl/CommandTypes.h"
#include "buttonctl/Guids.h"
#include "buttonctl/command_p.h"

namespace lumisk {

namespace {

using fw::MemberInfo;
using fw::MemberKind;
using fw::ParamInfo;

MemberInfo member(const char* name, qint32 id, MemberKind kind, const char* type, QList<ParamInfo> params = {},
                  quint32 flags = fw::NoMemberFlags, const QString& description = QString())
{
    MemberInfo m;
    m.name = QString::fromUtf8(name);
    m.dispid = id;
    m.kind = kind;
    m.type = QString::fromUtf8(type);
    m.params = std::move(params);
    m.flags = flags;
    m.description = description;
    return m;
}

// Event arguments go by reference because the control reads them back after the handlers have run:
// a handler can change the key code, for example.
ParamInfo byRef(const char* name, const char* type)
{
    return ParamInfo{QString::fromUtf8(name), QString::fromUtf8(type), true, false};
}

// Keeps the constants in the order given, which need not be the order of their values.
fw::EnumInfo enumeration(const char* name, std::initializer_list<std::pair<const char*, qint32>> constants)
{
    fw::EnumInfo e;
    e.name = QString::fromUtf8(name);
    for (const auto& [text, value] : constants)
        e.constants << fw::EnumConstant{QString::fromUtf8(text), value};
    return e;
}

fw::InterfaceInfo buildCommandEvents()
{
    fw::InterfaceInfo i;
    i.name = QStringLiteral("__command");
    i.iid = kIidCommandEvents;
    i.flags = fw::InterfaceDispatchOnly | fw::InterfaceHidden | fw::InterfaceSource;

    // Same order as the argument list fireMouse builds: button, shift, x, y.
    const QList<ParamInfo> mouse{byRef("Button", "Integer"), byRef("Shift", "Integer"), byRef("X", "Single"),
                                 byRef("Y", "Single")};
    const QList<ParamInfo> key{byRef("KeyCode", "Integer"), byRef("Shift", "Integer")};
    QList<MemberInfo>& m = i.members;
    m << member("Click", dispid::Click, MemberKind::Method, "", {}, fw::MemberDefault);
    m << member("MouseGoOut", dispid::MouseGoOut, MemberKind::Method, "");
    m << member("mouseIsOver", dispid::mouseIsOver, MemberKind::Method, "");
    m << member("MouseDown", dispid::MouseDown, MemberKind::Method, "", mouse);
    m << member("MouseUp", dispid::MouseUp, MemberKind::Method, "", mouse);
    m << member("MouseMove", dispid::MouseMove, MemberKind::Method, "", mouse);
    m << member("DblClick", dispid::DblClick, MemberKind::Method, "");
    m << member("KeyDown", dispid::KeyDown, MemberKind::Method, "", key);
    // One argument only, unlike KeyDown and KeyUp: fireKey leaves out the shift state for this
    // event.
    m << member("KeyPress", dispid::KeyPress, MemberKind::Method, "", {byRef("KeyAscii", "Integer")});
    m << member("KeyUp", dispid::KeyUp, MemberKind::Method, "", key);
    m << member("Resize", dispid::Resize, MemberKind::Method, "");
    return i;
}

// Has no members; it gives the page class an interface to name as its default.
fw::InterfaceInfo buildPageInterface()
{
    fw::InterfaceInfo i;
    i.name = QStringLiteral("_Page");
    i.iid = kIidPage;
    i.flags = fw::InterfaceDual | fw::InterfaceHidden;
    return i;
}

fw::TypeLibInfo build()
{
    fw::TypeLibInfo lib;
    lib.name = QString::fromUtf8(kTypeLibName);
    lib.libid = kLibId;
    // DllRegisterServer joins the two numbers into the registered version, "1.0".
    lib.majorVersion = 1;
    lib.minorVersion = 0;
    lib.lcid = 0x409;

    // In the order a property browser lists them.
    lib.enums << enumeration("风格type", {{"天蓝色", 0}, {"橄榄绿", 1}, {"银色", 2}});
    // 0 is the choice that shows the frame, matching the page's first option and its restored
    // default.
    lib.enums << enumeration("虚线框type", {{"有焦点时显示虚线框", 0}, {"有焦点时不显示虚线框", 1}});
    lib.enums << enumeration("蓝色框type", {{"是的一直有蓝色边框", 1}, {"仅当获得焦点时才有", 0}});
    lib.enums << enumeration("状态", {{"蓝色", 0}, {"黄色", 1}, {"白色", 2}});
    // Listed 0, 5, 6, 2, 1, 3, 4 on purpose of display. The numbers are what the control saves
    // under 图, so entries may move but must keep their values.
    lib.enums << enumeration("图标type", {{"⊙0×0没有图标", 0},
                                          {"⊙无大小限制图片位于字前", 5},
                                          {"⊙无大小限制图片位于字上面", 6},
                                          {"⊙32×32图标居上", 2},
                                          {"⊙16×16图标居左", 1},
                                          {"⊙图片居中", 3},
                                          {"⊙图片平铺", 4}});

    // The control's own interface comes from its member table, which also dispatches it.
    lib.interfaces << commandMembers().info() << buildCommandEvents() << buildPageInterface();

    fw::CoClassInfo command;
    command.name = QStringLiteral("command");
    command.clsid = kClsidCommand;
    command.progId = QString::fromUtf8(kProgIdCommand);
    command.defaultInterface = kIidCommand;
    command.eventInterface = kIidCommandEvents;
    command.isControl = true;

    fw::CoClassInfo page;
    page.name = QStringLiteral("Page");
    page.clsid = kClsidPage;
    page.progId = QString::fromUtf8(kProgIdPage);
    page.defaultInterface = kIidPage;

    // Registration and unregistration walk this list, so a class missing here would not be
    // registered.
    lib.classes << command << page;
    return lib;
}

} // namespace

const fw::TypeLibInfo& typeLibrary()
{
    static const fw::TypeLibInfo lib = build();
    return lib;
}

// Goes straight to the member table and does not cause the type library to be built.
const fw::InterfaceInfo& commandInterface() { return commandMembers().info(); }

// The dereference relies on build adding the interface with this id; removing it there would leave
// a null pointer here.
const fw::InterfaceInfo& commandEvents() { return *typeLibrary().findInterface(kIidCommandEvents); }

} // namespace lumisk
