#include "Startup.h"

#include "frmCopy.h"

#include "framework/Error.h"
#include "framework/Server.h"
#include "framework/Value.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QIcon>
#include <QRegularExpression>

#include <cstdio>
#include <cstdlib>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace copravo::startup {

namespace {

QtMessageHandler g_previousHandler = nullptr;
// The platform plugin Qt was asked for and could not find, if any.
QString g_missingPlugin;

void noDisplay(const QByteArray& which)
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
// A platform plugin that is not there (QT_QPA_PLATFORM=bogus, -platform
// bogus) is no fault of the display: name the plugin and those there are.
void noPlugin(const QString& plugin, const QString& fatalMessage)
{
    const QByteArray variable = qgetenv("QT_QPA_PLATFORM");
    std::fprintf(stderr, "copravo: the Qt platform plugin \"%s\" was not found%s.\n", qPrintable(plugin),
                 variable.isEmpty() ? "" : (" (QT_QPA_PLATFORM=" + variable + ")").constData());
    const QRegularExpressionMatch available =
        QRegularExpression(QStringLiteral("Available platform plugins are: ([^\n]*)")).match(fatalMessage);
    if (available.hasMatch())
        std::fprintf(stderr, "The platform plugins here are: %s\n", qPrintable(available.captured(1)));
    std::fprintf(stderr, "%s",
                 variable.isEmpty() ? "Start it without -platform, or name one of them.\n"
                                    : "Unset QT_QPA_PLATFORM, or name one of them.\n");
}

void openingHandler(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (type == QtFatalMsg) {
        if (!g_missingPlugin.isEmpty())
            noPlugin(g_missingPlugin, message);
        else
            noDisplay(displayName());
        std::fflush(stderr);
        std::_Exit(1);
    }
    if (context.category && qstrcmp(context.category, "qt.qpa.plugin") == 0) {
        const QRegularExpressionMatch missing =
            QRegularExpression(QStringLiteral("^Could not find the Qt platform plugin \"([^\"]*)\"")).match(message);
        if (missing.hasMatch())
            g_missingPlugin = missing.captured(1);
        return;
    }
    if (g_previousHandler)
        g_previousHandler(type, context, message);
}

// Where XDG_RUNTIME_DIR is not set (a root shell from su, a session without
// a login manager) Qt warns on every start and falls back to
// TMPDIR/runtime-USER. That folder is set up here as Qt expects it, ours and
// private, and named in the environment, so the start is quiet. A folder of
// that name that is not ours, or not a folder, is left to Qt's warning.
void prepareRuntimeFolder()
{
    if (!qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR"))
        return;
    const uid_t uid = geteuid();
    const struct passwd* pw = getpwuid(uid);
    const QByteArray user = pw && pw->pw_name && *pw->pw_name ? QByteArray(pw->pw_name) : QByteArray::number(uid);
    const QByteArray folder = QFile::encodeName(QDir::tempPath()) + "/runtime-" + user;
    ::mkdir(folder.constData(), 0700);
    struct stat st;
    if (::lstat(folder.constData(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != uid)
        return;
    if ((st.st_mode & 07777) != 0700 && ::chmod(folder.constData(), 0700) != 0)
        return;
    qputenv("XDG_RUNTIME_DIR", folder);
}

} // namespace

std::unique_ptr<QApplication> makeApplication(int& argc, char** argv)
{
    prepareRuntimeFolder();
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

bool loadWindow(frmCopy& window, QString* error)
{
    try {
        window.loadForm();
        return true;
    } catch (const fw::Error& e) {
        if (error)
            *error = e.description();
        return false;
    }
}

} // namespace copravo::startup
