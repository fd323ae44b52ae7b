// The program-wide objects, defined here in the order the program needs them built:
// C++ fixes construction order only within one translation unit, and they are destroyed in
// the reverse order.

#include "formats/FileTypes.h"
#include "foundation/LogFile.h"

// Subsystem 1: theApp, theProgramInfo, theLog, theLanguageManager, theSettings.
CLogFile theLog;

// Subsystem 3.
CFileTypes theFileTypes;
