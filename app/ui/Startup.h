#pragma once

#include <QString>

#include <memory>

class QApplication;

namespace copravo {

class frmCopy;

// What every program that shows frmCopy (the program itself, the window
// benchmark) does to start: make the application on a display that can be
// reached, name it, find the fonts and the control library, load the form.
namespace startup {

// Makes the application. Without a display to show the window on (none
// named, or one that cannot be opened), says so on standard error, points to
// copravo-cli and ends the process with status 1; Qt itself would abort.
std::unique_ptr<QApplication> makeApplication(int& argc, char** argv);

// Loads the form into `window`. On failure, false with the reason in *error.
bool loadWindow(frmCopy& window, QString* error);

} // namespace startup
} // namespace copravo
