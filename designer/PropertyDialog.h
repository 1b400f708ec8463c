#pragma once

#include "framework/Control.h"
#include "framework/PropertyPage.h"

#include <QDialog>
#include <QList>
#include <QPointer>
#include <QUuid>

class QDialogButtonBox;
class QTabWidget;

namespace designer {

// The property dialog of a selection: one tab per property page the selected controls
// all list, and the site those pages work through. OK applies and closes, Apply
// applies, Cancel closes (what a page already changed stays changed).
class PropertyDialog : public QDialog, public fw::PropertyPageSite {
    Q_OBJECT
public:
    PropertyDialog(const QList<fw::Control*>& selection, const QString& title, QWidget* parent = nullptr);
    ~PropertyDialog() override;

    // The pages every selected control lists, in the first one's order.
    static QList<QUuid> commonPages(const QList<fw::Control*>& selection);

    // Creates the pages and runs their selection step; false (with *error) when a page
    // cannot be created or refuses the selection.
    bool createPages(const QList<QUuid>& pages, QString* error);
    const QList<fw::PropertyPage*>& pages() const { return m_pages; }

    // Runs every page's apply step; a failure is shown and the dialog stays open.
    bool apply();

    QList<fw::Dispatch*> selectedObjects() const override;
    void setChanged(bool changed) override;
    void pageFailed(const fw::Error& error) override;

    QDialogButtonBox* buttons() const { return m_buttons; }

public slots:
    void accept() override;

private:
    QList<QPointer<fw::Control>> m_selection;
    QList<fw::PropertyPage*> m_pages;
    QTabWidget* m_tabs = nullptr;
    QDialogButtonBox* m_buttons = nullptr;
};

} // namespace designer
