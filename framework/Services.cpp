#include "framework/Services.h"

#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMessageBox>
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

namespace {

class DesktopServices final : public Services {
public:
    void messageBox(QWidget* parent, const QString& text, MessageIcon icon, const QString& title) override
    {
        QMessageBox box(icon == MessageIcon::Critical ? QMessageBox::Critical : QMessageBox::NoIcon,
                        title.isEmpty() ? QGuiApplication::applicationDisplayName() : title, text,
                        QMessageBox::Ok, parent);
        box.setTextFormat(Qt::PlainText);   // a file name is never markup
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

void Services::setCurrent(Services* services)
{
    g_current = services;
}

} // namespace fw
