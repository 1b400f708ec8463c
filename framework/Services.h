#pragma once

#include "framework/Export.h"

#include <QString>
#include <QStringList>
#include <QUrl>

class QWidget;

namespace fw {

enum class MessageIcon { None, Critical };

// The few desktop services a program asks for. Tests install their own implementation
// with setCurrent() to answer dialogs and record messages.
class FW_EXPORT Services {
public:
    virtual ~Services();

    // A modal message box with an OK button only.
    virtual void messageBox(QWidget* parent, const QString& text, MessageIcon icon, const QString& title) = 0;
    // A modal question with Yes and No buttons, Yes the default; true for Yes. Closing the box
    // answers No. The default implementation is the desktop's box.
    virtual bool questionBox(QWidget* parent, const QString& text, const QString& title);
    // The open-file box. filter is "description|pattern[|description|pattern…]" ("" = none);
    // a name that does not exist yet is accepted, nothing asks about overwriting.
    // Returns false when cancelled; *fileName is then unchanged.
    virtual bool openFileBox(QWidget* parent, const QString& filter, QString* fileName) = 0;
    // Opens an address with the desktop's default handler; false when nothing opened it.
    virtual bool openUrl(const QUrl& url) = 0;

    static Services& current();
    // Installs a replacement (not owned); nullptr restores the desktop's own services.
    static void setCurrent(Services* services);
};

// The open-file box's "description|pattern[|…]" filter in Qt's form: "description (p1 p2)"
// for each pair, ";" between patterns becoming a blank, "*.*" meaning every file.
FW_EXPORT QStringList qtNameFilters(const QString& filter);

} // namespace fw
