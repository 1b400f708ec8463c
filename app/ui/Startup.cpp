#include "Startup.h"

#include "frmCopy.h"

#include "framework/Error.h"
#include "framework/Server.h"
#include "framework/Value.h"

#include <QApplication>
#include <QIcon>

#include <cstdio>
#include <cstdlib>

namespace copravo::startup {

namespace {

QtMessageHandler g_previousHandler = nullptr;

void noDisplay(const QByteArray &which)
{
    std::fprintf(stderr,
                 "copravo: no display could be opened%s.\n"
                 "Run it inside a desktop session, or use copravo-cli SOURCE DESTINATION.\n",
                 which.isEmpty() ? " (DISPLAY is not set)" : (" (" + which + ")").constData());
}

QByteArray displayName()
{
    if (!qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") && qEnvironmentVariableIsEmpty("DISPLAY"))
        return "WAYLAND_DISPLAY=" + qgetenv("WAYLAND_DISPLAY");
    return qEnvironmentVariableIsEmpty("DISPLAY") ? QByteArray() : "DISPLAY=" + qgetenv("DISPLAY");
}

// While the application connects to its display, Qt's answer to a display
// that is there but cannot be reached is a fatal message and abort(): the
// core dump and "Reinstalling the application may fix this problem" help
// nobody. Its list of platform plugins is noise then too.
void openingHandler(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (type == QtFatalMsg) {
        noDisplay(displayName());
        std::fflush(stderr);
        std::_Exit(1);
    }
    if (context.category && qstrcmp(context.category, "qt.qpa.plugin") == 0)
        return;
    if (g_previousHandler)
        g_previousHandler(type, context, message);
}

} // namespace

std::unique_ptr<QApplication> makeApplication(int &argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY")
        && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")) {
        noDisplay({});
        std::exit(1);
    }
    g_previousHandler = qInstallMessageHandler(openingHandler);
    auto app = std::make_unique<QApplication>(argc, argv);
    qInstallMessageHandler(g_previousHandler);

    QCoreApplication::setApplicationName(QStringLiteral("Copravo"));
    QCoreApplication::setApplicationVersion(QStringLiteral(COPRAVO_VERSION));
    QGuiApplication::setDesktopFileName(QStringLiteral("copravo"));
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/frmCopy/icons/copravo.ico")));
    // Saved forms name "MS Sans Serif" and "宋体"; Linux has neither.
    fw::installFontSubstitutions();
    // The buttons come from the control library shipped beside the program.
    fw::ObjectFactory::addServerLibrary(QStringLiteral("Lumisk"));
    return app;
}

bool loadWindow(frmCopy &window, QString *error)
{
    try {
        window.loadForm();
        return true;
    } catch (const fw::Error &e) {
        if (error)
            *error = e.description();
        return false;
    }
}

} // namespace copravo::startup
