/*
 * Base of the property pages, which reach the selected objects through their site.
 */
#include "framework/PropertyPage.h"

#include "framework/Error.h"

namespace fw {

PropertyPageSite::~PropertyPageSite() = default;

PropertyPage::PropertyPage(QWidget* parent) : QWidget(parent) {}

PropertyPage::~PropertyPage() = default;

Dispatch* PropertyPage::firstSelected() const
{
    // A null first entry counts as no selection, even when others follow it.
    if (m_site) {
        const QList<Dispatch*> selection = m_site->selectedObjects();
        if (!selection.isEmpty() && selection.first())
            return selection.first();
    }
    throw Error(ErrorCode::InvalidArgument, QStringLiteral("No object is selected"));
}

} // namespace fw
