/*
 * Hosts the property pages that the selected controls have in common, one tab each, and serves as
 * their site. commonPages() finds the page ids, createPages() builds the pages and tells them of
 * the selection, and OK or Apply has them write their changes. A failure while applying is shown
 * to the user and keeps the dialog open.
 */
#include "designer/PropertyDialog.h"

#include "framework/Error.h"
#include "framework/Server.h"
#include "framework/Services.h"

#include <QDialogButtonBox>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

namespace designer {

PropertyDialog::PropertyDialog(const QList<fw::Control*>& selection, const QString& title, QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("propertyDialog"));
    setWindowTitle(title);
    for (fw::Control* control : selection)
        m_selection.append(control);

    m_tabs = new QTabWidget(this);
    m_buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel | QDialogButtonBox::Apply, this);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_tabs);
    layout->addWidget(m_buttons);
    // Ties the dialog to its layout's size hint, so the user cannot resize it.
    layout->setSizeConstraint(QLayout::SetFixedSize);

    connect(m_buttons, &QDialogButtonBox::accepted, this, &PropertyDialog::accept);
    connect(m_buttons, &QDialogButtonBox::rejected, this, &PropertyDialog::reject);
    connect(m_buttons->button(QDialogButtonBox::Apply), &QPushButton::clicked, this, [this] { apply(); });
}

PropertyDialog::~PropertyDialog()
{
    // The pages hold this dialog as their site: they go while it is still whole.
    for (fw::PropertyPage* page : m_pages)
        delete page;
    m_pages.clear();
}

// Keeps the first control's order and drops each page that another control lacks: with A, B, C on
// the first and C, A on the second, A, C remain.
QList<QUuid> PropertyDialog::commonPages(const QList<fw::Control*>& selection)
{
    if (selection.isEmpty())
        return {};
    QList<QUuid> pages = selection.first()->propertyPages();
    for (fw::Control* control : selection.mid(1)) {
        const QList<QUuid> theirs = control->propertyPages();
        pages.removeIf([&theirs](const QUuid& id) { return !theirs.contains(id); });
    }
    return pages;
}

bool PropertyDialog::createPages(const QList<QUuid>& pages, QString* error)
{
    try {
        for (const QUuid& clsid : pages) {
            fw::PropertyPage* page = fw::ObjectFactory::createPropertyPage(clsid, nullptr);
            if (!page)
                throw fw::Error(fw::ErrorCode::ClassNotAvailable,
                                QStringLiteral("The property page %1 cannot be created.").arg(clsid.toString()));
            // Recorded before the calls below, so the destructor frees the page even if one of
            // them, or a later page, throws.
            m_pages.append(page);
            page->setSite(this);
            m_tabs->addTab(page, page->caption());
        }
        // Told of the selection only after each page has its site and its tab.
        for (fw::PropertyPage* page : m_pages)
            page->selectionChanged();
    } catch (const fw::Error& e) {
        if (error)
            *error = e.description();
        return false;
    }
    return !m_pages.isEmpty();
}

// Stops at the first page that throws; what earlier pages applied is not rolled back.
bool PropertyDialog::apply()
{
    try {
        for (fw::PropertyPage* page : m_pages)
            page->applyChanges();
    } catch (const fw::Error& e) {
        pageFailed(e);
        return false;
    }
    return true;
}

void PropertyDialog::accept()
{
    if (apply())
        QDialog::accept();
}

// Controls destroyed since the dialog was made are skipped, so the list can be shorter than the
// selection, or empty.
QList<fw::Dispatch*> PropertyDialog::selectedObjects() const
{
    QList<fw::Dispatch*> objects;
    for (const QPointer<fw::Control>& control : m_selection) {
        if (control)
            objects.append(control.data());
    }
    return objects;
}

void PropertyDialog::setChanged(bool)
{
    // OK and Apply apply every page, changed or not: there is nothing to keep track of.
}

void PropertyDialog::pageFailed(const fw::Error& error)
{
    fw::Services::current().messageBox(this, error.description(), fw::MessageIcon::Critical, windowTitle());
}

} // namespace designer
