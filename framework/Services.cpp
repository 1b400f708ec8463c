#include "framework/Services.h"

#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMessageBox>
#include <QProcess>
#include <QStandardPaths>
#include <QStringList>

namespace fw {

Services::~Services() = default;

// "Text (*.txt)|*.txt;*.log|All|*.*" → {"Text (*.txt) (*.txt *.log)", "All (*.*)"}
QStringList qtNameFilters(const QString& filter)
{
    QStringList out;
    if (filter.isEmpty())
        return out;
    const QStringList parts = filter.split(QLatin1Char('|'));
    for (qsizetype i = 0; i < parts.size(); i += 2) {
        const QString description = parts[i].trimmed();
        QString pattern = i + 1 < parts.size() ? parts[i + 1].trimmed() : QString();
        if (description.isEmpty() && pattern.isEmpty())
            continue;
        QStringList patterns = pattern.split(QLatin1Char(';'), Qt::SkipEmptyParts);
        for (QString& p : patterns)
            p = p.trimmed();
        patterns.removeAll(QString());
        if (patterns.isEmpty())
            patterns << QStringLiteral("*");
        // Qt matches every file with "*.*" only if it has a dot; "*" is what is meant.
        for (QString& p : patterns) {
            if (p == QLatin1String("*.*"))
                p = QStringLiteral("*");
        }
        out << QStringLiteral("%1 (%2)").arg(description.isEmpty() ? pattern : description,
                                             patterns.join(QLatin1Char(' ')));
    }
    return out;
}

bool Services::questionBox(QWidget* parent, const QString& text, const QString& title)
{
    QMessageBox box(QMessageBox::Question, title.isEmpty() ? QGuiApplication::applicationDisplayName() : title, text,
                    QMessageBox::Yes | QMessageBox::No, parent);
    box.setTextFormat(Qt::PlainText);
    box.setDefaultButton(QMessageBox::Yes);
    box.setEscapeButton(QMessageBox::No);
    return box.exec() == QMessageBox::Yes;
}

namespace {

class DesktopServices final : public Services {
public:
    void messageBox(QWidget* parent, const QString& text, MessageIcon icon, const QString& title) override
    {
        QMessageBox box(icon == MessageIcon::Critical ? QMessageBox::Critical : QMessageBox::NoIcon,
                        title.isEmpty() ? QGuiApplication::applicationDisplayName() : title, text, QMessageBox::Ok,
                        parent);
        box.setTextFormat(Qt::PlainText); // a file name is never markup
        box.exec();
    }

    bool openFileBox(QWidget* parent, const QString& filter, QString* fileName) override
    {
        QFileDialog dialog(parent);
        dialog.setAcceptMode(QFileDialog::AcceptOpen);
        // A destination that does not exist yet must be accepted as typed.
        dialog.setFileMode(QFileDialog::AnyFile);
        dialog.setOption(QFileDialog::DontConfirmOverwrite, true);
        const QStringList filters = qtNameFilters(filter);
        if (!filters.isEmpty())
            dialog.setNameFilters(filters);
        if (fileName && !fileName->isEmpty()) {
            const QFileInfo proposed(*fileName);
            if (proposed.isDir()) {
                dialog.setDirectory(proposed.absoluteFilePath());
            } else {
                if (proposed.absoluteDir().exists())
                    dialog.setDirectory(proposed.absolutePath());
                dialog.selectFile(proposed.fileName());
            }
        }
        if (dialog.exec() != QDialog::Accepted)
            return false;
        const QStringList chosen = dialog.selectedFiles();
        if (chosen.isEmpty() || chosen.first().isEmpty())
            return false;
        if (fileName)
            *fileName = QDir::toNativeSeparators(chosen.first());
        return true;
    }

    bool openUrl(const QUrl& url) override
    {
#if defined(Q_OS_UNIX) && !defined(Q_OS_MACOS)
        // Qt starts xdg-open and reports success once it runs, even where it then finds no
        // program for the address and exits with 3 or 4: the user would see nothing at all.
        // Wait a moment for its verdict; one still running then has handed the address to a
        // program (a browser it waits for), and it keeps running on its own.
        const QString opener = QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
        if (!opener.isEmpty()) {
            static const QString waitBriefly = QStringLiteral("\"$0\" \"$1\" & p=$!\n"
                                                              "for i in 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15; do\n"
                                                              "  kill -0 $p 2>/dev/null || { wait $p; exit $?; }\n"
                                                              "  sleep 0.1\n"
                                                              "done\n"
                                                              "exit 0\n");
            QProcess process;
            process.setProcessChannelMode(QProcess::ForwardedChannels);
            process.setStandardInputFile(QProcess::nullDevice());
            process.start(QStringLiteral("/bin/sh"),
                          {QStringLiteral("-c"), waitBriefly, opener, url.toString(QUrl::FullyEncoded)});
            if (!process.waitForFinished(5000)) {
                process.kill();
                process.waitForFinished();
                return false;
            }
            return process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
        }
#endif
        return QDesktopServices::openUrl(url);
    }
};

Services* g_current = nullptr;

} // namespace

Services& Services::current()
{
    static DesktopServices desktop;
    return g_current ? *g_current : desktop;
}

void Services::setCurrent(Services* services) { g_current = services; }

} // namespace fw
