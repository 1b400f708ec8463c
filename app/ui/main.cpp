#include "frmCopy.h"

#include "framework/Error.h"
#include "framework/Server.h"
#include "framework/Services.h"
#include "framework/Value.h"

#include <QApplication>
#include <QIcon>

#include <cstdio>

int main(int argc, char *argv[])
{
    // Without a desktop, QApplication would abort with a message about
    // platform plugins; say what to do instead.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY")
        && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")) {
        std::fprintf(stderr, "copravo: no desktop to show the window on (DISPLAY is not set).\n"
                             "Run it inside a desktop session, or use copravo-cli SOURCE DESTINATION.\n");
        return 1;
    }
    QApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("Copravo"));
    QCoreApplication::setApplicationVersion(QStringLiteral("1.0"));
    QGuiApplication::setDesktopFileName(QStringLiteral("copravo"));
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/frmCopy/icons/copravo.ico")));

    // Saved forms name "MS Sans Serif" and "宋体"; Linux has neither.
    fw::installFontSubstitutions();
    // The buttons come from the control library shipped beside the program.
    fw::ObjectFactory::addServerLibrary(QStringLiteral("Lumisk"));

    copravo::frmCopy window;
    try {
        window.loadForm();
    } catch (const fw::Error &e) {
        fw::Services::current().messageBox(nullptr, e.description(), fw::MessageIcon::Critical,
                                           QStringLiteral("Copravo"));
        return 1;
    }
    QObject::connect(&window, &copravo::frmCopy::ended, &app, &QCoreApplication::quit);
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
    return app.exec();
}
