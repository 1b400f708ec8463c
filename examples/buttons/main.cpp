// Three Lumisk buttons from a Qt Designer form: each click is counted in the label.
// With --check the window shows, clicks each button once and exits 0 when every
// click arrived (the test suite runs it that way, offscreen).

#include "ui_ButtonsWindow.h"

#include <QApplication>
#include <QKeyEvent>
#include <QTimer>

#include <cstdio>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QWidget window;
    Ui::ButtonsWindow ui;
    ui.setupUi(&window);

    int clicks = 0;
    for (Lumisk::Button* button : {ui.skyBlue, ui.oliveGreen, ui.silver}) {
        QObject::connect(button, &Lumisk::Button::clicked, &window, [&clicks, &ui, button] {
            ++clicks;
            ui.status->setText(QStringLiteral("%1 clicked (%2 in all)").arg(button->caption()).arg(clicks));
        });
    }
    window.show();

    if (app.arguments().contains(QStringLiteral("--check"))) {
        QTimer::singleShot(0, &window, [&] {
            bool skinned = true;
            for (Lumisk::Button* button : {ui.skyBlue, ui.oliveGreen, ui.silver}) {
                skinned = skinned && button->isSkinned();
                if (!button->isSkinned())
                    std::fprintf(stderr, "%s\n", qPrintable(button->errorString()));
                // The control's own click, as a key press of Space on the focused button.
                button->setFocus();
                for (QEvent::Type type : {QEvent::KeyPress, QEvent::KeyRelease}) {
                    QKeyEvent key(type, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "));
                    QApplication::sendEvent(button->control(), &key);
                }
            }
            std::printf("styles %d %d %d, clicks %d\n", int(ui.skyBlue->style()), int(ui.oliveGreen->style()),
                        int(ui.silver->style()), clicks);
            QApplication::exit(skinned && clicks == 3 ? 0 : 1);
        });
    }
    return app.exec();
}
