#pragma once

#include "framework/PropertyPage.h"

class QWidget;

namespace lumisk {

// The style property page of the command control.
class Page : public fw::PropertyPage {
    Q_OBJECT
public:
    explicit Page(QWidget* parent = nullptr);
    ~Page() override;

    QString caption() const override;
    QSize twipsSize() const override;
    void selectionChanged() override;
    void applyChanges() override;
};

// What the server's class factory for Page calls.
QWidget* createPage(QWidget* parent);

} // namespace lumisk
