#pragma once

#include <QApplication>

#include <memory>
#include <string>

// The application object of the windows, made only when a display can be reached: without one
// Qt would end the process with an abort (and a core dump) after several lines of its own.
struct DisplayConnection
{
    std::unique_ptr<QApplication> Application;
    // Why there is no application: one line for the user.
    std::string Failure;
};

// argc and argv must outlive the application (Qt keeps references to them).
DisplayConnection ConnectToDisplay(int& argc, char** argv);

// The reason no display can be used under these environment values, or empty when one may be:
// the platform named by QT_QPA_PLATFORM, else X11 through DISPLAY.
std::string MissingDisplayReason(const char* platform, const char* display, const char* waylandDisplay);
