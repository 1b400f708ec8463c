/*
 * Turns the Help entry of Copy.ini into a URL and hands it to the desktop. OpenHelpPage reads the
 * entry, lets helpAddressUrl choose between shipped page, scheme address and local file, and shows
 * a message box when that fails. An empty QUrl is the signal that no entry is set and no shipped
 * page was found.
 */
#include "link.h"

#include "clsIniFile.h"

#include "framework/Services.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

namespace copravo::link {

QString localHelpPage()
{
    const QDir bin(QCoreApplication::applicationDirPath());
    const QString page = bin.absoluteFilePath(QStringLiteral("../share/copravo/help/index.html"));
    const QFileInfo info(page);
    // Canonical, so the ".." is resolved before the path is opened or shown to the user.
    return info.isFile() ? info.canonicalFilePath() : QString();
}

namespace {

// Trimmed, so an entry of blanks counts as empty and selects the shipped page.
QString writtenHelpAddress()
{
    clsIniFile settings;
    settings.IniFileName = QStringLiteral("Copy.ini");
    settings.CurrentSection = QStringLiteral("Copy");
    return settings.IniString(QStringLiteral("Help")).trimmed();
}

// "C:\…" is a drive, not a scheme; a scheme has two letters or more.
bool hasScheme(const QString& address)
{
    static const QRegularExpression scheme(QStringLiteral("^[A-Za-z][A-Za-z0-9+.-]+:"));
    return scheme.match(address).hasMatch();
}

} // namespace

QUrl helpAddressUrl(const QString& address)
{
    if (address.isEmpty()) {
        const QString page = localHelpPage();
        return page.isEmpty() ? QUrl() : QUrl::fromLocalFile(page);
    }
    // Tolerant: people write blanks in addresses; they are sent encoded.
    if (hasScheme(address)) {
        // An address that has a scheme but does not parse falls through and is treated as a file
        // name.
        const QUrl url(address, QUrl::TolerantMode);
        if (url.isValid())
            return url;
    }
    // A Windows-style path names its folders with backslashes, unless the file of that very
    // name is here.
    QString path = address;
    // Without such a file, "C:\help\a.html" becomes "C:/help/a.html".
    if (path.contains(QLatin1Char('\\')) && !QFileInfo::exists(path))
        path.replace(QLatin1Char('\\'), QLatin1Char('/'));
    // Existence is not checked here: a missing file still gives a non-empty URL.
    return QUrl::fromLocalFile(path);
}

QUrl helpPageUrl() { return helpAddressUrl(writtenHelpAddress()); }

QString helpPageFailureText(const QUrl& url, const QString& written)
{
    if (url.isEmpty()) {
        clsIniFile settings;
        settings.IniFileName = QStringLiteral("Copy.ini");
        return QStringLiteral("The help page is not installed. Its address can be given as "
                              "Help= in section [Copy] of %1.")
            .arg(settings.filePath());
    }
    // With nothing written, the shipped page appears as a plain path, not as a file: URL.
    const QString shown = !written.isEmpty() ? written : url.isLocalFile() ? url.toLocalFile() : url.toDisplayString();
    return QStringLiteral("No program here opens the help page. Open this address yourself:\n\n%1").arg(shown);
}

void OpenHelpPage(QWidget* parent)
{
    const QString written = writtenHelpAddress();
    const QUrl url = helpAddressUrl(written);
    fw::Services& services = fw::Services::current();
    // The empty test comes first, so openUrl is never called without an address.
    if (url.isEmpty() || !services.openUrl(url))
        services.messageBox(parent, helpPageFailureText(url, written), fw::MessageIcon::None,
                            QStringLiteral("Copravo"));
}

} // namespace copravo::link
