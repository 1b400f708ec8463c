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

void OpenHelpPage()
{
    const QUrl url = helpPageUrl();
    if (!url.isEmpty())
        fw::Services::current().openUrl(url);
}

} // namespace copravo::link
