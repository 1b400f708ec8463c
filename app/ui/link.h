#pragma once

#include <QString>
#include <QUrl>

class QWidget;

namespace copravo::link {

// The help page shipped with the program: share/copravo/help/index.html
// beside the program's bin folder (the build folder has the same layout).
// Empty when it cannot be found.
QString localHelpPage();

// The help page's address: key "Help" of section "Copy" in Copy.ini, read
// afresh every time, or the page shipped with the program when the key is
// absent or empty. A value with a scheme ("https://…", "file:///…") is used
// as it stands; anything else is a local file name.
QUrl helpPageUrl();
// The same for an address as written in Copy.ini.
QUrl helpAddressUrl(const QString& address);

// Opens the help page with the desktop's default handler. Where nothing can
// open it (no handler for the address, no page installed), a message box over
// `parent` names the address, so the user can open it by hand.
void OpenHelpPage(QWidget* parent = nullptr);

// The message shown when the help page cannot be opened: it names the address
// as the user wrote it (`written`), or the shipped page's file.
QString helpPageFailureText(const QUrl& url, const QString& written = QString());

} // namespace copravo::link
