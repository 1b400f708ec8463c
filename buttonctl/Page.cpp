#include "buttonctl/Page.h"

namespace lumisk {

Page::Page(QWidget* parent)
    : fw::PropertyPage(parent)
{
}

Page::~Page() = default;

QString Page::caption() const
{
    return QStringLiteral("Lumisk new 1.0");
}

QSize Page::twipsSize() const
{
    return QSize(5130, 4155);
}

void Page::selectionChanged()
{
}

void Page::applyChanges()
{
}

QWidget* createPage(QWidget* parent)
{
    return new Page(parent);
}

} // namespace lumisk
