#include "app/DisplayConnection.h"
#include "app/OVQApp.h"

#include <clocale>

int main(int argc, char** argv)
{
    // Wide texts are formatted and case-mapped as UTF-8 whatever the caller's locale; set once,
    // before any thread starts.
    std::setlocale(LC_CTYPE, "C.UTF-8");
    DisplayConnection display = ConnectToDisplay(argc, argv);
    // Qt sets the locale from the environment; the program's wide-text rule holds all the same.
    std::setlocale(LC_CTYPE, "C.UTF-8");
    if (display.Application)
        theApp.ShowMessage = ShowMessageBox;
    else
        theApp.NoDisplayReason = display.Failure;
    theApp.InitInstance();
    return theApp.ExitCode();
}
