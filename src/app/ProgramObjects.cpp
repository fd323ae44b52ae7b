// The program-wide objects, defined here in the order the program needs them built:
// C++ fixes construction order only within one translation unit, and they are destroyed in
// the reverse order.

#include "app/OVQApp.h"
#include "engine/SearchEngine.h"
#include "formats/FileTypes.h"
#include "foundation/LanguageManager.h"
#include "foundation/LogFile.h"
#include "foundation/ProgramInfo.h"
#include "foundation/RegistrySettings.h"

// Subsystem 1: theApp, theProgramInfo, theLog, theLanguageManager, theSettings.
COVQApp theApp;
CProgramInfo theProgramInfo;
CLogFile theLog;
CLanguageManager theLanguageManager;
CRegistrySettings theSettings;

// Subsystem 3.
CFileTypes theFileTypes;

// Subsystem 4: the search selection, the lists that outlive a run, and the engine.
SearchSelection theSearchSelection;
ResultSetList theResultSetList;
ScannedSourceList theScannedSourceList;
CSearchEngine theSearchEngine(theSearchSelection, theResultSetList, theScannedSourceList, theSettings);
