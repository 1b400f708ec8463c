#include "StandardStreams.h"
#include "Startup.h"
#include "StopSignals.h"
#include "frmCopy.h"

#include "framework/Services.h"

#include <QApplication>

#include <csignal>

int main(int argc, char* argv[])
{
    // Before any file is opened: a closed descriptor 1 or 2 would otherwise
    // become a destination that Qt's warnings are written into.
    if (!copravo::ensureStandardDescriptors())
        return 1;
    const auto app = copravo::startup::makeApplication(argc, argv);

    copravo::frmCopy window;
    QString error;
    if (!copravo::startup::loadWindow(window, &error)) {
        fw::Services::current().messageBox(nullptr, error, fw::MessageIcon::Critical, QStringLiteral("Copravo"));
        return 1;
    }
    QObject::connect(&window, &copravo::frmCopy::ended, app.get(), &QCoreApplication::quit);
    // A logout, a closed terminal or Ctrl+C is a close request like the
    // window's own: a running job stops after the call in hand and saves its
    // map first. A second one, while a read still hangs, ends the program at
    // once as the signal would have (the writes so far are the system's already).
    int stopSignals = 0;
    copravo::routeStopSignals([&window, &stopSignals](int signal) {
        if (++stopSignals > 1) {
            std::signal(signal, SIG_DFL);
            std::raise(signal);
            return;
        }
        window.close();
    });
    window.showCentred();
    // Without its control library the window has no buttons: say why,
    // rather than leave a person with a window that cannot copy.
    const QStringList warnings = window.warnings();
    if (!warnings.isEmpty()) {
        QString text = warnings.first();
        if (warnings.size() > 1)
            text += QStringLiteral("\n(and %1 more like it)").arg(warnings.size() - 1);
        fw::Services::current().messageBox(&window, text, fw::MessageIcon::Critical, QStringLiteral("Copravo"));
    }
    return app->exec();
}
