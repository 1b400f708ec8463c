#include "link.h"

#include "clsIniFile.h"

#include "framework/Services.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace copravo::link {

QString localHelpPage()
{
    const QDir bin(QCoreApplication::applicationDirPath());
    const QString page = bin.absoluteFilePath(QStringLiteral("../share/copravo/help/index.html"));
    const QFileInfo info(page);
    return info.isFile() ? info.canonicalFilePath() : QString();
}

QUrl helpPageUrl()
{
    clsIniFile settings;
    settings.IniFileName = QStringLiteral("Copy.ini");
    settings.CurrentSection = QStringLiteral("Copy");
    const QString address = settings.IniString(QStringLiteral("Help")).trimmed();
    if (address.isEmpty()) {
        const QString page = localHelpPage();
        return page.isEmpty() ? QUrl() : QUrl::fromLocalFile(page);
    }
    // "C:\…" or "/usr/…" are files; only a scheme of two letters or more
    // makes an address.
    const QUrl url(address, QUrl::StrictMode);
    if (url.isValid() && url.scheme().size() > 1)
        return url;
    return QUrl::fromLocalFile(QDir::fromNativeSeparators(address));
}

QString helpPageFailureText(const QUrl &url)
{
    if (url.isEmpty()) {
        clsIniFile settings;
        settings.IniFileName = QStringLiteral("Copy.ini");
        return QStringLiteral("The help page is not installed. Its address can be given as "
                              "Help= in section [Copy] of %1.")
            .arg(settings.filePath());
    }
    return QStringLiteral("No program here opens the help page. Open this address yourself:\n\n%1")
        .arg(url.toDisplayString());
}

void OpenHelpPage(QWidget *parent)
{
    const QUrl url = helpPageUrl();
    fw::Services &services = fw::Services::current();
    if (url.isEmpty() || !services.openUrl(url))
        services.messageBox(parent, helpPageFailureText(url), fw::MessageIcon::None,
                            QStringLiteral("Copravo"));
}

} // namespace copravo::link
