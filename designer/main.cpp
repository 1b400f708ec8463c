#include "designer/DesignerWindow.h"

#include "StandardStreams.h"

#include <QApplication>
#include <QCommandLineParser>

int main(int argc, char** argv)
{
    // Before any file is opened: a form file that became descriptor 2 would
    // get Qt's warnings written into it.
    if (!copravo::ensureStandardDescriptors())
        return 1;
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("lumisk-designer"));

    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Opens a form file, shows its Lumisk controls in design mode and edits them on "
                       "their property pages."));
    parser.addHelpOption();
    parser.addPositionalArgument(QStringLiteral("form"), QStringLiteral("The form file to open (.frm)."));
    parser.process(app);

    designer::DesignerWindow window;
    const QStringList files = parser.positionalArguments();
    // Nothing named: a new form to draw on, as a design program starts.
    if (files.isEmpty() || !window.openForm(files.first()))
        window.newForm();
    window.resize(window.sizeHint());
    window.show();
    return app.exec();
}
