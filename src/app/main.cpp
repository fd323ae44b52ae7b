#include "app/OVQApp.h"

#include <clocale>

int main()
{
    // Wide texts are formatted and case-mapped as UTF-8 whatever the caller's locale; set once,
    // before any thread starts.
    std::setlocale(LC_CTYPE, "C.UTF-8");
    theApp.InitInstance();
    return theApp.ExitCode();
}
