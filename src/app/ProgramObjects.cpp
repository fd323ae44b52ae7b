// The program-wide objects, defined here in the order the program needs them built:
// C++ fixes construction order only within one translation unit, and they are destroyed in
// the reverse order.

#include "formats/FileTypes.h"
#include "foundation/LogFile.h"
#include "foundation/ProgramInfo.h"
#include "foundation/RegistrySettings.h"

// Subsystem 1: theApp, theProgramInfo, theLog, theLanguageManager, theSettings.
CProgramInfo theProgramInfo;
CLogFile theLog;
CRegistrySettings theSettings;

// Subsystem 3.
CFileTypes theFileTypes;
