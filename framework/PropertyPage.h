#pragma once

#include "framework/Dispatch.h"
#include "framework/Error.h"
#include "framework/Export.h"
#include "framework/Services.h"

#include <QList>
#include <QSize>
#include <QString>
#include <QWidget>

namespace fw {

// What a designer's property dialog offers the page it shows.
class FW_EXPORT PropertyPageSite {
public:
    virtual ~PropertyPageSite();
    virtual QList<Dispatch*> selectedObjects() const = 0;
    virtual void setChanged(bool changed) = 0;
    // A step the user started on the page (a click) failed: nobody but the site can tell
    // the user, and the failure must not travel through the event loop.
    virtual void pageFailed(const Error& error)
    {
        Services::current().messageBox(nullptr, error.description(), MessageIcon::Critical, QString());
    }
};

class FW_EXPORT PropertyPage : public QWidget {
    Q_OBJECT
public:
    explicit PropertyPage(QWidget* parent = nullptr);
    ~PropertyPage() override;

    void setSite(PropertyPageSite* site) { m_site = site; }
    PropertyPageSite* site() const { return m_site; }

    virtual QString caption() const = 0;
    virtual QSize twipsSize() const = 0;

    // The site shows the page for a selection, or the selection changed.
    virtual void selectionChanged() = 0;
    // The site applies the page (OK or Apply).
    virtual void applyChanges() = 0;

protected:
    // The first selected object; throws fw::Error when there is none.
    Dispatch* firstSelected() const;

private:
    PropertyPageSite* m_site = nullptr;
};

} // namespace fw
