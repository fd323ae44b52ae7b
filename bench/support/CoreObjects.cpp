// The program-wide objects of the core, for the benchmarks that run the core alone: the program's
// own set (src/app/ProgramObjects.cpp) also builds the application object, which loads the window
// kit's libraries at start, a cost that belongs to the program's start and not to what is measured.
// Built in the program's order, so they are destroyed in its reverse order.

#include "engine/SearchEngine.h"
#include "formats/FileTypes.h"
#include "foundation/LanguageManager.h"
#include "foundation/LogFile.h"
#include "foundation/ProgramInfo.h"
#include "foundation/RegistrySettings.h"

CProgramInfo theProgramInfo;
CLogFile theLog;
CLanguageManager theLanguageManager;
CRegistrySettings theSettings;

CFileTypes theFileTypes;

SearchSelection theSearchSelection;
ResultSetList theResultSetList;
ScannedSourceList theScannedSourceList;
CSearchEngine theSearchEngine(theSearchSelection, theResultSetList, theScannedSourceList, theSettings);
