/*
 * Builds the widgets of a form from FormData and turns their present state back into FormData.
 * load() clears the old content, applies the form's own properties, creates the items with
 * containers first, applies Enabled and Visible in a second pass, chains the tab order and records
 * what the hosted controls write as a baseline. snapshot() captures them again and compares with
 * that baseline. Trouble with a single item or property becomes a warning and loading goes on. The
 * per-item lists in Private share one index, the item's position in the data.
 */
#include "framework/Form.h"

#include "framework/BuiltinObject.h"
#include "framework/Error.h"
#include "framework/HostedControl.h"
#include "framework/MemberTable.h"
#include "framework/Server.h"
#include "framework/Twips.h"

#include <QApplication>
#include <QHash>
#include <QScreen>
#include <QShowEvent>

#include <algorithm>
#include <cmath>
#include <exception>
#include <limits>
#include <vector>

namespace fw {

namespace {

bool sameName(const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) == 0; }

// A kind without a built-in entry is no container, so nothing can be placed inside a hosted
// control.
bool isContainerKind(const QString& kind)
{
    const BuiltinKind* builtin = findBuiltinKind(kind);
    return builtin && builtin->container;
}

// Kinds that take the keyboard focus and so belong in the tab order: every hosted control.
bool takesFocus(const QString& kind)
{
    const BuiltinKind* builtin = findBuiltinKind(kind);
    return !builtin || builtin->takesFocus;
}

// The what() of an Error is UTF-8, which fromLocal8Bit() could garble where the local encoding is
// another one; its description is therefore taken directly. Other exceptions are read in the local
// encoding.
QString describe(const std::exception& e)
{
    if (const auto* fe = dynamic_cast<const Error*>(&e))
        return fe->description();
    return QString::fromLocal8Bit(e.what());
}

} // namespace

// ---------------------------------------------------------------------------------------
// Form

struct Form::Private final : BuiltinHost {
    explicit Private(Form* form) : q(form), blocker(form) {}

    EventSink* eventSink() const override { return sink; }
    QWidget* dialogParent() const override { return q->window(); }
    InputBlocker& inputBlocker() override { return blocker; }
    Font ambientFont() const override { return ambient; }
    bool isLoading() const override { return loading; }

    void clear();
    void applyFormProperties();
    int findContainer(int self, const QString& name) const;
    // Containers nest this deep at most: deeper is a damaged file, not a form.
    static constexpr int kMaxNesting = 64;
    void create(int i, QList<int>& creating);
    void createBuiltin(int i, std::unique_ptr<BuiltinObject> object);
    // An item without a site holds a BuiltinObject or nothing, which is what makes the cast valid.
    // The result is null for a hosted item and for one whose creation failed.
    BuiltinObject* builtin(int i) const { return sites[i] ? nullptr : static_cast<BuiltinObject*>(objects[i].get()); }
    void createHosted(int i, QWidget* parent);
    void applyBuiltinProperties(int i, bool deferred);
    void applyTabOrder();
    void warn(const QString& text) { warnings.append(text); }
    // What saving hosted item i would write now; false (after a warning) when its control
    // fails to write its properties.
    bool capture(int i, PropertyBag& bag, QRect& rect, int& tabIndex);
    // What each hosted control wrote right after loading. A value still equal to it was
    // not changed since, so the form keeps it as the file had it (or not at all): opening
    // and saving adds no defaults, and a value clamped on loading stays as written until
    // the control is moved or resized.
    struct Baseline {
        bool valid = false;
        PropertyBag bag;
        QRect rect;
        int tabIndex = -1;
    };
    // One per item once load() has finished. An entry stays invalid for built-ins, for
    // placeholders and for a control that failed to write its properties.
    std::vector<Baseline> baseline;

    Form* q;
    // The data as it was loaded. snapshot() starts from a copy, so entries that were unknown or
    // could not be applied are still there when the form is saved.
    FormData data;
    QList<Item> items;
    std::vector<std::unique_ptr<Dispatch>> objects; // one per item
    std::vector<std::unique_ptr<HostedSite>> sites; // one per item; null for built-ins
    std::vector<bool> created;
    std::vector<int> depth;             // containers around the item's widget
    QHash<QString, int> containerIndex; // lower-case name → item
    EventSink* sink = nullptr;
    Font ambient;
    QStringList warnings;
    InputBlocker blocker;
    bool loading = false;
    bool shownOnce = false;
    bool centre = false;
};

// Detaches the controls from their sites first: a control that raises an event or reports a change
// while it is being destroyed then finds no site, and nothing reaches the host.
void Form::Private::clear()
{
    for (auto& site : sites) {
        if (site && site->m_control)
            site->m_control->setSite(nullptr);
    }
    for (qsizetype i = items.size() - 1; i >= 0; --i)
        delete items[i].widget.data(); // a container takes its children with it
    items.clear();
    // Objects and sites go after the widgets, so they still exist while the widgets' destructors
    // run.
    objects.clear();
    sites.clear();
    created.clear();
    depth.clear();
    containerIndex.clear();
    baseline.clear();
    warnings.clear();
    data = FormData();
}

namespace {

// The form's own properties as its data gives them, collected first: the size and the
// title-bar buttons are applied together once every one is known.
struct FormProperties {
    Form* form = nullptr;
    Font ambient;
    quint32 backColor = 0x8000000Fu;
    Picture icon;
    bool centre = false;
    bool maxButton = true;
    bool minButton = true;
    bool customFlags = false;
    // -1 stands for not given. The setters raise negative values to 0, so a given size cannot be
    // mistaken for a missing one.
    int clientWidth = -1;
    int clientHeight = -1;

    static const MemberTable<FormProperties>& members()
    {
        using P = FormProperties;
        // Built on the first call and shared by all forms. The accessors capture nothing and reach
        // the form through the FormProperties they are passed.
        static const MemberTable<P> table = [] {
            MemberTable<P> t(QStringLiteral("_Form"), QUuid(), InterfaceDispatchOnly);
            t.property(
                QStringLiteral("Caption"), 1, QStringLiteral("String"),
                [](const P& p) { return Value(p.form->windowTitle()); },
                [](P& p, const Value& v) { p.form->setWindowTitle(v.toText()); });
            t.property(
                QStringLiteral("BackColor"), 2, QStringLiteral("OLE_COLOR"),
                [](const P& p) { return Value::oleColor(p.backColor); },
                [](P& p, const Value& v) {
                    p.backColor = v.toOleColor();
                    QPalette pal = p.form->palette();
                    // System colours are resolved against the application's palette, not the
                    // form's own, which an earlier BackColor may have changed.
                    pal.setColor(QPalette::Window, oleToColor(p.backColor, QApplication::palette()));
                    p.form->setPalette(pal);
                    // Qt paints the palette's background by itself only for windows; a form
                    // embedded in another widget needs this to show its colour.
                    p.form->setAutoFillBackground(true);
                });
            t.property(
                QStringLiteral("ClientWidth"), 3, QStringLiteral("Long"),
                [](const P& p) { return Value(qint32(p.clientWidth)); },
                [](P& p, const Value& v) { p.clientWidth = qMax(0, v.toInt32()); });
            t.property(
                QStringLiteral("ClientHeight"), 4, QStringLiteral("Long"),
                [](const P& p) { return Value(qint32(p.clientHeight)); },
                [](P& p, const Value& v) { p.clientHeight = qMax(0, v.toInt32()); });
            t.property(
                QStringLiteral("Icon"), 5, QStringLiteral("Picture"), [](const P& p) { return Value(p.icon); },
                [](P& p, const Value& v) {
                    p.icon = v.toPicture();
                    p.form->setWindowIcon(p.icon.icon());
                });
            t.property(
                QStringLiteral("MaxButton"), 6, QStringLiteral("Boolean"),
                [](const P& p) { return Value(p.maxButton); },
                [](P& p, const Value& v) {
                    p.maxButton = v.toBool();
                    // Being given at all counts, even as True: the title bar is then built from
                    // explicit flags and no longer from Qt's defaults.
                    p.customFlags = true;
                });
            t.property(
                QStringLiteral("MinButton"), 7, QStringLiteral("Boolean"),
                [](const P& p) { return Value(p.minButton); },
                [](P& p, const Value& v) {
                    p.minButton = v.toBool();
                    p.customFlags = true;
                });
            t.property(
                QStringLiteral("StartUpPosition"), 8, QStringLiteral("Integer"),
                [](const P& p) { return Value(qint16(p.centre ? 2 : 0)); },
                [](P& p, const Value& v) { p.centre = v.toInt32() == 2; }); // centre of the screen
            // Becomes the ambient font that controls can ask for; the font of the form widget
            // itself is not changed.
            t.property(
                QStringLiteral("Font"), 9, QStringLiteral("Font"), [](const P& p) { return Value(p.ambient); },
                [](P& p, const Value& v) { p.ambient = v.toFont(); });
            return t;
        }();
        return table;
    }
};

} // namespace

void Form::Private::applyFormProperties()
{
    FormProperties props;
    props.form = q;
    // Data without a Font entry leaves the ambient font as it was.
    props.ambient = ambient;
    const MemberTable<FormProperties>& table = FormProperties::members();
    for (const auto& e : data.properties.entries()) {
        const MemberInfo* member = table.info().find(e.key, MemberKind::PropertyPut);
        if (!member) {
            warn(QStringLiteral("%1: the form property \"%2\" is not known; it is kept").arg(data.name, e.key));
            continue;
        }
        // Caught for each entry, so a value that cannot be converted costs only its own property.
        try {
            QList<Value> args{e.value};
            table.invoke(props, member->dispid, MemberKind::PropertyPut, args);
        } catch (const std::exception& ex) {
            warn(QStringLiteral("%1: %2: %3").arg(data.name, e.key, describe(ex)));
        }
    }
    ambient = props.ambient;
    centre = props.centre;
    // The two dimensions are independent: with only ClientWidth given, the form takes the new
    // width and keeps its present height in pixels.
    if (props.clientWidth >= 0 || props.clientHeight >= 0) {
        q->resize(props.clientWidth >= 0 ? twipsToPixels(props.clientWidth) : q->width(),
                  props.clientHeight >= 0 ? twipsToPixels(props.clientHeight) : q->height());
    }
    // Only a form that is its own window has a title bar to change.
    if (props.customFlags && q->isWindow()) {
        // CustomizeWindowHint switches off the default title-bar parts, so the ones to keep must
        // be named. Setting Qt::Window on an embedded form would make it a separate window, hence
        // the check above. setWindowFlags() hides a form that is already visible, and it has to be
        // shown again.
        Qt::WindowFlags flags = Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                                | Qt::WindowCloseButtonHint;
        if (props.minButton)
            flags |= Qt::WindowMinimizeButtonHint;
        if (props.maxButton)
            flags |= Qt::WindowMaximizeButtonHint;
        q->setWindowFlags(flags);
    }
}

int Form::Private::findContainer(int self, const QString& name) const
{
    // The plain control of that name, else the first member of a control array.
    const auto it = containerIndex.constFind(name.toLower());
    if (it == containerIndex.cend())
        return -1;
    // An item that names itself as its container is treated as if the container did not exist,
    // which keeps create() from waiting for itself.
    return it.value() == self ? -1 : it.value();
}

// Creates item i after its container, whatever their order in the data. creating holds the items
// that wait for their container, so finding the container in it means a cycle. With frame A in B
// and frame B in A, create(A) calls create(B) with A in the list; B is placed on the form with a
// warning, and A then goes inside B.
void Form::Private::create(int i, QList<int>& creating)
{
    if (created[i])
        return;
    const FormItem& item = data.items[i];
    QWidget* parent = q;
    // An empty container and the form's own name both mean the form itself.
    if (!item.container.isEmpty() && !sameName(item.container, data.name)) {
        const int j = findContainer(i, item.container);
        if (j < 0) {
            warn(QStringLiteral("%1: its container \"%2\" does not exist; placed on the form")
                     .arg(item.name, item.container));
        } else if (creating.contains(j)) {
            warn(QStringLiteral("%1: its containers contain each other; placed on the form").arg(item.name));
        } else if (creating.size() >= kMaxNesting) {
            // This limit bounds the recursion, which grows when containers come later in the data
            // than their contents. With containers first, the list stays short and the depth check
            // below does the work.
            warn(QStringLiteral("%1: its containers nest too deep; placed on the form").arg(item.name));
        } else if (!isContainerKind(data.items[j].kind)) {
            warn(QStringLiteral("%1: \"%2\" cannot contain controls; placed on the form")
                     .arg(item.name, item.container));
        } else {
            creating.append(i);
            create(j, creating);
            creating.removeLast();
            // Counted on the widgets, however the file orders its blocks: Qt's work for a
            // widget grows with the number of its ancestors.
            if (items[j].widget && depth[j] >= kMaxNesting) {
                warn(QStringLiteral("%1: its containers nest too deep; placed on the form").arg(item.name));
            } else if (items[j].widget) {
                parent = items[j].widget;
                // Items directly on the form keep depth 0, so an item in a frame on the form gets
                // 1. A container at depth 64 takes no children, which makes 64 the greatest depth.
                depth[i] = depth[j] + 1;
            }
        }
    }
    // Set before the object is made, so a creation that throws is not tried again when load() or a
    // contained item comes back to this one.
    created[i] = true;
    if (findBuiltinKind(item.kind))
        createBuiltin(i, BuiltinObject::create(this, item, parent));
    else
        createHosted(i, parent);
}

// Also used for placeholders. items gets plain pointers while objects owns the object, and it must
// be stored there before the properties are applied, because applyBuiltinProperties() looks it up
// through builtin().
void Form::Private::createBuiltin(int i, std::unique_ptr<BuiltinObject> object)
{
    items[i].widget = object->widget();
    items[i].object = object.get();
    objects[i] = std::move(object);
    applyBuiltinProperties(i, false);
}

// Runs twice for an item: from createBuiltin() with deferred false, and from load() with deferred
// true once all items have been through creation. An entry belongs to exactly one of the two
// passes, so it is applied, or warned about, once.
void Form::Private::applyBuiltinProperties(int i, bool deferred)
{
    const FormItem& item = data.items[i];
    BuiltinObject* object = builtin(i);
    if (!object->takesProperties())
        return;
    // Enabled and Visible come last, once everything inside a frame exists; a progress
    // bar takes its range before its value.
    const auto isDeferred = [](const QString& k) {
        return sameName(k, QLatin1String("Enabled")) || sameName(k, QLatin1String("Visible"));
    };
    // Only this copy is sorted; the data keeps its order for saving. The stable sort leaves
    // entries of equal rank in the order they were given.
    QList<PropertyBag::Entry> entries = item.properties.entries();
    std::stable_sort(entries.begin(), entries.end(),
                     [object](const PropertyBag::Entry& a, const PropertyBag::Entry& b) {
                         return object->loadRank(a.key) < object->loadRank(b.key);
                     });
    for (const auto& e : entries) {
        if (isDeferred(e.key) != deferred)
            continue;
        // Asked beforehand so that an unknown name gets its own warning instead of the text of a
        // MemberNotFound error.
        if (!object->interfaceInfo().find(e.key, MemberKind::PropertyPut)) {
            warn(QStringLiteral("%1: the property \"%2\" is not known; it is kept").arg(item.name, e.key));
            continue;
        }
        try {
            object->setPropertyByName(e.key, e.value);
        } catch (const std::exception& ex) {
            warn(QStringLiteral("%1: %2: %3").arg(item.name, e.key, describe(ex)));
        }
    }
}

// Creates the control, gives it its site, places and sizes it, lets it read its bag and lays it
// out again. The site comes before the sizing and loading because both run the control's code,
// which may ask for the ambient font or raise events.
void Form::Private::createHosted(int i, QWidget* parent)
{
    const FormItem& item = data.items[i];
    Control* control = nullptr;
    QString failure;
    // The class identifier first: it names exactly the class the form was made with.
    const QStringList ids =
        item.clsid.isNull() ? QStringList{item.kind} : QStringList{item.clsid.toString(QUuid::WithBraces), item.kind};
    // The kind is the second attempt when the identifier throws or yields nothing. failure keeps
    // the text of the last exception for the warning.
    for (const QString& id : ids) {
        try {
            control = ObjectFactory::createControl(id, parent);
        } catch (const std::exception& e) {
            failure = describe(e);
        }
        if (control)
            break;
    }
    // The placeholder has neither site nor control, so snapshot() passes over the item and its
    // data is saved as it was loaded.
    if (!control) {
        warn(QStringLiteral("%1: the control %2 cannot be created: %3")
                 .arg(item.name, item.kind, failure.isEmpty() ? QStringLiteral("no such class") : failure));
        createBuiltin(i, BuiltinObject::createPlaceholder(this, item, parent));
        return;
    }
    // Positions are relative to the parent widget, so a control created under another parent has
    // to be moved first.
    if (control->parentWidget() != parent)
        control->setParent(parent);
    control->setObjectName(item.name);
    // The site is given the address of the loading flag, not its present value, so that it can see
    // when loading ends.
    auto site = std::make_unique<HostedSite>(q, &loading, item);
    site->m_control = control;
    control->setSite(site.get());
    control->move(twipsToPixels(item.rect.x()), twipsToPixels(item.rect.y()));

    // The host keeps the extent in the bag, in HIMETRIC; without one, the rectangle.
    QSize size = item.rect.size();
    try {
        const Value x = item.properties.read(QStringLiteral("_extentx"));
        const Value y = item.properties.read(QStringLiteral("_extenty"));
        // Only a complete pair replaces the rectangle's size; a single extent is ignored.
        if (!x.isEmpty() && !y.isEmpty()) {
            // Bounded before the conversion, which rounds into an int.
            const auto bounded = [](double himetric) {
                // At the bound, 1e9 × 1440 / 2540 gives about 567 million twips, which still fits
                // an int. NaN and infinities are turned into that upper bound, since clamp() alone
                // gives no usable result for NaN.
                return std::isfinite(himetric) ? std::clamp(himetric, -1e9, 1e9) : 1e9;
            };
            size = QSize(himetricToTwips(bounded(x.toDouble())), himetricToTwips(bounded(y.toDouble())));
        }
    } catch (const std::exception& e) {
        warn(QStringLiteral("%1: its extent: %2").arg(item.name, describe(e)));
    }
    // Covers both sources of the size. A negative side is raised to 0, so -5 × 300 becomes 0 ×
    // 300.
    if (size.width() > kMaxControlTwips || size.height() > kMaxControlTwips || size.width() < 0 || size.height() < 0) {
        warn(QStringLiteral("%1: a size of %2 × %3 twips is out of range; limited to %4")
                 .arg(item.name)
                 .arg(size.width())
                 .arg(size.height())
                 .arg(kMaxControlTwips));
        size = size.boundedTo(QSize(kMaxControlTwips, kMaxControlTwips)).expandedTo(QSize(0, 0));
    }
    // The bag is read at the final size. Setting the same size again afterwards would call
    // nothing, which is why relayout() follows the load.
    control->setTwipsSize(size.width(), size.height());
    QPointer<Control> alive(control);
    try {
        control->readProperties(item.properties);
    } catch (const std::exception& e) {
        warn(QStringLiteral("%1: loading its properties: %2").arg(item.name, describe(e)));
    }
    // Sized, loaded, then resized and shown: the layout follows what the bag set.
    if (alive)
        control->relayout();
    items[i].widget = control;
    items[i].control = control;
    objects[i] = std::make_unique<HostedObject>(site.get(), control);
    items[i].object = objects[i].get();
    // Moving the unique_ptr leaves the site at its address, so the pointers held by the control
    // and the HostedObject stay valid. A filled entry also marks the item as hosted, and builtin()
    // then gives null.
    sites[i] = std::move(site);
    // Qt shows children together with their parent, but not a child added to a parent that is
    // already visible; a form loaded while it is shown needs this call.
    control->show();
}

void Form::Private::applyTabOrder()
{
    struct Entry {
        int tab;
        int order;
        QWidget* widget;
    };
    std::vector<Entry> chain;
    for (int i = 0; i < items.size(); ++i) {
        if (items[i].widget && takesFocus(items[i].kind)) {
            // A hosted control's tab index is kept in its site, a built-in's only in the data.
            const int tab = sites[i] ? sites[i]->m_tabIndex : data.items[i].tabIndex;
            // A negative index sorts behind all others: items with 2, -1 and 0 are chained as
            // third, first, second. Equal indices keep the order of the data.
            chain.push_back({tab < 0 ? std::numeric_limits<int>::max() : tab, i, items[i].widget});
        }
    }
    std::stable_sort(chain.begin(), chain.end(), [](const Entry& a, const Entry& b) { return a.tab < b.tab; });
    // Linked pair by pair from the front, because each call puts the second widget right behind
    // the first. With fewer than two entries there is nothing to link.
    for (size_t k = 1; k < chain.size(); ++k)
        QWidget::setTabOrder(chain[k - 1].widget, chain[k].widget);
}

Form::Form(QWidget* parent) : QWidget(parent), d(std::make_unique<Private>(this)) { installFontSubstitutions(); }

// Needed before the members go: the QWidget base would delete the remaining children only after d,
// when the sites they point to no longer exist.
Form::~Form() { d->clear(); }

void Form::load(const FormData& data)
{
    d->clear();
    d->data = data;
    d->loading = true;
    const int n = int(data.items.size());
    // The lists get their full length at once because create() may fill a container's entry ahead
    // of its turn.
    d->items.resize(n);
    d->objects.resize(n);
    d->sites.resize(n);
    d->created.assign(n, false);
    d->depth.assign(n, 0);
    for (int i = 0; i < n; ++i) {
        const QString key = data.items[i].name.toLower();
        const auto known = d->containerIndex.constFind(key);
        // The first item of a name is kept, except that a plain control replaces a member of a
        // control array. For Pane(0), Pane(1) and a plain Pane, the entry is first 0, stays 0 and
        // then becomes 2.
        if (known == d->containerIndex.cend() || (data.items[known.value()].index >= 0 && data.items[i].index < 0))
            d->containerIndex.insert(key, i);
    }
    // Filled in before anything is created, so item() also finds an item whose creation fails,
    // with no widget in it. Built-in kinds are lower-cased for comparison; other kinds keep their
    // spelling.
    for (int i = 0; i < n; ++i) {
        d->items[i].name = data.items[i].name;
        d->items[i].index = data.items[i].index;
        d->items[i].kind = isBuiltinKind(data.items[i].kind) ? data.items[i].kind.toLower() : data.items[i].kind;
    }
    // Before the items, since controls may ask for the ambient font while they are created and
    // loaded.
    d->applyFormProperties();
    for (int i = 0; i < n; ++i) {
        QList<int> creating;
        try {
            d->create(i, creating);
        } catch (const std::exception& e) {
            d->warn(QStringLiteral("%1: %2").arg(data.items[i].name, describe(e)));
        }
    }
    for (int i = 0; i < n; ++i) {
        // Passes over hosted items, which have a site, and items whose creation failed, which have
        // no object.
        if (!d->sites[i] && d->objects[i]) {
            d->applyBuiltinProperties(i, true);
            d->builtin(i)->applyVisible();
        }
    }
    d->applyTabOrder();
    d->loading = false;
    d->baseline.assign(n, {});
    const qsizetype loadWarnings = d->warnings.size();
    for (int i = 0; i < n; ++i) {
        Private::Baseline& b = d->baseline[i];
        if (d->items[i].control && d->sites[i])
            b.valid = d->capture(i, b.bag, b.rect, b.tabIndex);
    }
    // A control that cannot write its bag says so when the form is saved.
    d->warnings.resize(loadWarnings);
}

// Serves both the baseline after loading and snapshot(), so an unchanged control should write
// equal values both times. On false the bag may be half filled and rect and tabIndex are
// untouched; the caller must not use them.
bool Form::Private::capture(int i, PropertyBag& bag, QRect& rect, int& tabIndex)
{
    Control* c = items[i].control;
    bag.write(QStringLiteral("_extentx"), Value(qint32(twipsToHimetric(c->twipsWidth()))));
    bag.write(QStringLiteral("_extenty"), Value(qint32(twipsToHimetric(c->twipsHeight()))));
    try {
        c->writeProperties(bag);
    } catch (const std::exception& e) {
        warn(QStringLiteral("%1: saving its properties: %2").arg(data.items[i].name, describe(e)));
        return false;
    }
    // The position comes from the site in twips; taking it from the widget would bring in the
    // rounding to pixels.
    rect = QRect(sites[i]->m_pos, QSize(c->twipsWidth(), c->twipsHeight()));
    tabIndex = sites[i]->m_tabIndex;
    return true;
}

namespace {

// The bag a control writes now, with every value it wrote unchanged since loading given
// back as the file had it, and dropped where the file had none.
PropertyBag keptAsLoaded(const PropertyBag& now, const PropertyBag& baseline, const PropertyBag& loaded)
{
    PropertyBag out = now;
    // If the file has 500 and the control limits it to 100, baseline and present value are both
    // 100 and 500 is written back; a later change to 80 is saved as 80. A default the file lacked
    // is removed while it is unchanged. A key the control does not write is missing from the
    // result, even if it was loaded.
    for (const PropertyBag::Entry& e : now.entries()) {
        if (!baseline.contains(e.key) || !(baseline.read(e.key) == e.value))
            continue;
        if (loaded.contains(e.key))
            out.write(e.key, loaded.read(e.key));
        else
            out.remove(e.key);
    }
    return out;
}

} // namespace

// Built-ins and placeholders come out as they were loaded, whatever was set on them since.
// Although const, this can add a warning when a control fails to write, because the constness does
// not reach through d.
FormData Form::snapshot() const
{
    FormData out = d->data;
    for (int i = 0; i < d->items.size(); ++i) {
        if (!d->items[i].control || !d->sites[i])
            continue;
        FormItem& item = out.items[i];
        PropertyBag bag;
        QRect rect;
        int tabIndex = -1;
        // Better the bag it was loaded with than half a bag.
        if (!d->capture(i, bag, rect, tabIndex))
            continue;
        // Without a valid baseline there is nothing to compare with, so the bag, rectangle and tab
        // index are all taken as they are now.
        const Private::Baseline* b =
            size_t(i) < d->baseline.size() && d->baseline[size_t(i)].valid ? &d->baseline[size_t(i)] : nullptr;
        item.properties = b ? keptAsLoaded(bag, b->bag, item.properties) : bag;
        if (!b || rect != b->rect)
            item.rect = rect;
        if (!b || tabIndex != b->tabIndex)
            item.tabIndex = tabIndex;
    }
    return out;
}

const QList<Form::Item>& Form::items() const { return d->items; }

// Name and index must both match, so the name of a control array with the wrong index gives null.
// The pointer leads into the item list and is not valid after the next load().
const Form::Item* Form::item(const QString& name, int index) const
{
    for (const Item& it : d->items) {
        if (it.index == index && sameName(it.name, name))
            return &it;
    }
    return nullptr;
}

const Form::Item* Form::itemOf(const Dispatch* object) const
{
    if (!object)
        return nullptr;
    for (const Item& it : d->items) {
        // A hosted control can turn up as its HostedObject or as the control itself, and both lead
        // to the same item. The cast matters for the address: Dispatch is the second base of
        // Control.
        if (it.object == object || (it.control && static_cast<const Dispatch*>(it.control) == object))
            return &it;
    }
    return nullptr;
}

Dispatch* Form::object(const QString& name, int index) const
{
    const Item* it = item(name, index);
    return it ? it->object : nullptr;
}

// Null for a built-in or a placeholder too, not only for an unknown name.
Control* Form::control(const QString& name, int index) const
{
    const Item* it = item(name, index);
    return it ? it->control : nullptr;
}

// The form does not own the sink and keeps it across load(), so the caller must clear it before
// the sink is destroyed.
void Form::setEventSink(EventSink* sink) { d->sink = sink; }

EventSink* Form::eventSink() const { return d->sink; }

Font Form::ambientFont() const { return d->ambient; }

QStringList Form::warnings() const { return d->warnings; }

void Form::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Spontaneous events come from the window system, for example on restoring a minimised window.
    // The flag survives load(), so centring and the first focus happen once in the life of the
    // form.
    if (event->spontaneous() || d->shownOnce)
        return;
    d->shownOnce = true;
    if (d->centre && isWindow()) {
        if (const QScreen* s = screen()) {
            const QRect area = s->availableGeometry();
            // The frame includes the title bar and borders, and move() places a window by its
            // frame. On an area of 1920 × 1040 at the origin, a frame of 800 × 600 goes to 560,
            // 220.
            QRect frame = frameGeometry();
            frame.moveCenter(area.center());
            move(frame.topLeft());
        }
    }
    // The focus starts on the first control in tab order that can take it.
    QWidget* focus = window()->focusWidget();
    // A focus already inside the form is left alone. One elsewhere in the same window does not
    // count, and the form then takes it over.
    if (focus && (focus == this || isAncestorOf(focus)))
        return;
    // Sorted by the same rule as applyTabOrder(), but read again here because a tab index kept in
    // a site can have changed since loading.
    std::vector<std::pair<int, QWidget*>> order;
    for (int i = 0; i < d->items.size(); ++i) {
        QWidget* w = d->items[i].widget;
        if (w && takesFocus(d->items[i].kind)) {
            const int tab = d->sites[i] ? d->sites[i]->m_tabIndex : d->data.items[i].tabIndex;
            order.emplace_back(tab < 0 ? std::numeric_limits<int>::max() : tab, w);
        }
    }
    std::stable_sort(order.begin(), order.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    for (const auto& [tab, w] : order) {
        // isVisibleTo() also rules out a control inside a hidden frame, and the policy test passes
        // over controls that Tab does not reach. If none qualifies, the focus stays where it is.
        if (w->isEnabled() && w->isVisibleTo(this) && (w->focusPolicy() & Qt::TabFocus)) {
            w->setFocus(Qt::OtherFocusReason);
            break;
        }
    }
}

} // namespace fw
