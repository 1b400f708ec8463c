#include "StandardStreams.h"
#include "Startup.h"
#include "frmCopy.h"

#include "framework/Services.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    // Before any file is opened: a closed descriptor 1 or 2 would otherwise
    // become a destination that Qt's warnings are written into.
    if (!copravo::ensureStandardDescriptors())
        return 1;
    const auto app = copravo::startup::makeApplication(argc, argv);

    copravo::frmCopy window;
    QString error;
    if (!copravo::startup::loadWindow(window, &error)) {
        fw::Services::current().messageBox(nullptr, error, fw::MessageIcon::Critical,
                                           QStringLiteral("Copravo"));
        return 1;
    }
    QObject::connect(&window, &copravo::frmCopy::ended, app.get(), &QCoreApplication::quit);
    window.showCentred();
    // Without its control library the window has no buttons: say why,
    // rather than leave a person with a window that cannot copy.
    const QStringList warnings = window.warnings();
    if (!warnings.isEmpty()) {
        QString text = warnings.first();
        if (warnings.size() > 1)
            text += QStringLiteral("\n(and %1 more like it)").arg(warnings.size() - 1);
        fw::Services::current().messageBox(&window, text, fw::MessageIcon::Critical,
                                           QStringLiteral("Copravo"));
    }
    return app->exec();
}
