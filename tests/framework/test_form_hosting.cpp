// The form hosting the real command control, as the program does.
#include "framework/Control.h"
#include "framework/Form.h"
#include "framework/FormFile.h"
#include "framework/Server.h"

#include "qt_print.h"

#include <QApplication>
#include <QImage>

#include <gtest/gtest.h>

using namespace fw;

namespace {

// One button of each picture layout whose bag sets the font size (14 pt) after the font
// (8.25 pt) and the layout.
QByteArray formWithEveryLayout()
{
    QByteArray text = "CopravoForm 1\nbegin form frmLayouts\n    ClientWidth     Long    9000\n"
                      "    ClientHeight    Long    3000\nend\n";
    for (int layout = 0; layout <= 6; ++layout) {
        text += QStringLiteral("begin Facetra.command cmd%1\n"
                               "    @rect           %2 120 1200 1200\n"
                               "    _extentx        Long     2117\n"
                               "    _extenty        Long     2117\n"
                               "    caption         String   \"复制\"\n"
                               "    图               Long     %1\n"
                               "    icon            Picture  file \"icons/copy.ico\"\n"
                               "    font            Font     \"MS Sans Serif\" 8.25 400 0\n"
                               "    fontsize        Single   14\n"
                               "end\n")
                    .arg(layout)
                    .arg(120 + layout * 1260)
                    .toUtf8();
    }
    return text;
}

} // namespace

// The container lays the control out after its bag load: what a fresh resize to the same
// size draws is what the loaded control already shows.
TEST(FormHosting, EveryPictureLayoutIsLaidOutForTheBagsFont)
{
    ObjectFactory::addServerLibrary(QStringLiteral("Lumisk"));
    QStringList warnings;
    const FormData data = FormFile::parse(formWithEveryLayout(), QStringLiteral(COPRAVO_UI_DIR), &warnings);
    ASSERT_TRUE(warnings.isEmpty()) << warnings.join('\n').toStdString();
    Form form;
    form.load(data);
    ASSERT_TRUE(form.warnings().isEmpty()) << form.warnings().join('\n').toStdString();
    form.show();
    QApplication::processEvents();
    for (int layout = 0; layout <= 6; ++layout) {
        SCOPED_TRACE(layout);
        Control* c = form.control(QStringLiteral("cmd%1").arg(layout));
        ASSERT_TRUE(c);
        const QImage loaded = c->grab().toImage();
        const int w = c->twipsWidth();
        const int h = c->twipsHeight();
        c->setTwipsSize(w + 150, h + 150);
        c->setTwipsSize(w, h);
        QApplication::processEvents();
        EXPECT_TRUE(c->grab().toImage() == loaded);
    }
}
