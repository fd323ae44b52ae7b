/*
 * Runs start-up in a fixed order: built-in program information, then the info file from the
 * program folder, the administrator check, the settings, the log, the languages and the main
 * window. The rights check comes before the settings are loaded. A refused start shows its fixed
 * English message through ShowMessage, sets exit code 1 and returns. ShowMessage writes to
 * standard error unless something replaces it. The log opens only when the settings give a
 * non-zero mode and a file name.
 */
#include "app/OVQApp.h"

#include "foundation/LanguageManager.h"
#include "foundation/LogFile.h"
#include "foundation/ProgramInfo.h"
#include "foundation/ProgramInfoDefaults.h"
#include "foundation/RegistrySettings.h"
#include "platform/ProgramPath.h"
#include "platform/TextEncoding.h"
#include "platform/UserRights.h"

#include <cstdio>

// Fixed English: no language is loaded when they are shown.
const char COVQApp::kRightsCaption[] = "Administrator rights";
const char COVQApp::kRightsText[] =
    "Please run the program under an account with administrative rights.\n"
    "To get direct access to logical and physical disks the program must be executed under an account with "
    "administrative rights.";

namespace {

void WriteToStandardError(const std::string& caption, const std::string& text)
{
    std::fprintf(stderr, "%s\n%s\n", caption.c_str(), text.c_str());
}

} // namespace

// Standard error is the default until ShowMessage is replaced, as with ShowMessageBox once Qt
// runs.
COVQApp::COVQApp() : ShowMessage(WriteToStandardError) {}

bool COVQApp::InitInstance()
{
    // Built-in values go in first, so the info file loaded next can override them.
    for (const auto& [key, value] : BuiltInProgramInfo())
        theProgramInfo.SetValue(key, value);
    const std::filesystem::path programFolder = ondrevo::platform::ProgramFolder();
    theProgramInfo.LoadInfoFile(InfoFilePassphrase(), kInfoFileMarker, programFolder);

    // Checked before anything touches the settings: a refused start leaves no trace.
    if (!ondrevo::platform::IsUserAdministrator()) {
        ShowMessage(kRightsCaption, kRightsText);
        m_exitCode = 1;
        return false;
    }

    theSettings.Load();
    OpenLog();
    LoadLanguages(programFolder);
    RunMainWindow();
    // Returns false even after the main window closes: the program ends here, and ExitCode tells
    // how.
    return false;
}

void COVQApp::OpenLog()
{
    const std::wstring key = L"Options\\Preferences\\Log File";
    uint32_t mode = 0;
    theSettings.GetDword(key, L"Mode", mode);
    if (mode == 0)
        return;
    std::wstring name;
    theSettings.GetString(key, L"Name", name);
    if (name.empty())
        return;
    // A log that cannot be opened (or a mode outside 1-4) stays closed.
    theLog.Open(name, static_cast<LogMode>(mode), theProgramInfo.GetValue("ProgramName"),
                theProgramInfo.GetValue("ProgramMajorVersion"),
                theProgramInfo.GetValue("ProgramMinorVersion"), theProgramInfo.GetValue("AuthorName"),
                theProgramInfo.GetValue("AuthorSite"), theProgramInfo.GetValue("CompilationDate"),
                theProgramInfo.GetValue("CompilationTime"));
}

void COVQApp::LoadLanguages(const std::filesystem::path& programFolder)
{
    theLanguageManager.SetProgramName(theProgramInfo.GetValue("ProgramName"));
    theLanguageManager.SetProgramFolder(programFolder);
    theLanguageManager.LoadDefaultLanguage();
    // Without a known program folder only the built-in language is there (never the current folder's).
    if (programFolder.is_absolute())
        theLanguageManager.LoadLanguagesList(ondrevo::Utf8ToWide((programFolder / "Languages.xml").string()));
    // Known languages are added whether or not Languages.xml was read.
    for (const KnownLanguageDefinition& known : kKnownLanguages)
        theLanguageManager.AddKnownLanguage(known.EnglishName, known.NativeName, known.IconId);
}
