/*
 * Writes a languages list and two small language files into a scratch folder, then points the
 * global language manager at that folder and loads the list. If the manager has no known
 * languages, it fills them from kKnownLanguages.
 */
#include "support/TestLanguages.h"

#include "foundation/LanguageManager.h"
#include "support/TestPaths.h"

#include <fstream>
#include <utility>

namespace fs = std::filesystem;

namespace ondrevo::test {

void LoadTestLanguages()
{
    // A manager already counting more than one language is left alone, so repeated calls write and
    // load only once.
    if (theLanguageManager.GetLanguageCount() > 1)
        return;
    const fs::path folder = BuildScratchDir() / "test-languages";
    fs::create_directories(folder);
    const std::pair<const char*, const char*> languages[] = {
        {"German", "<mdFile>&amp;Datei</mdFile><mdReady>Bereit</mdReady><adAbout>Über %s</adAbout>"
                   "<mdLanguage>&amp;Sprache</mdLanguage><swdOptions>&amp;Optionen</swdOptions>"
                   "<uwdOptions>&amp;Optionen</uwdOptions>"},
        {"Klingon", "<mdFile>&amp;De'</mdFile>"}};
    std::ofstream list(folder / "Languages.xml");
    list << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Languages><Program name=\"Ondrevo\"/>";
    for (const auto& [name, strings] : languages) {
        list << "<Language name=\"" << name << "\" filename=\"" << name << ".xml\"/>";
        // Each language file is closed and flushed at the end of its loop pass, before anything
        // reads it.
        std::ofstream file(folder / (std::string(name) + ".xml"));
        file << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Language name=\"" << name
             << "\"><Program name=\"Ondrevo\"/><LocaleID>7</LocaleID><HelpFileName>" << name
             << ".chm</HelpFileName><Strings>" << strings << "</Strings></Language>\n";
    }
    list << "</Languages>\n";
    // The list is closed here so its closing tag is on disk before LoadLanguagesList reads it.
    list.close();
    theLanguageManager.SetProgramFolder(folder);
    theLanguageManager.LoadLanguagesList((folder / "Languages.xml").wstring());
    // Known languages are added only when none exist, so a manager that already has them gets no
    // duplicates.
    if (theLanguageManager.GetKnownLanguages().empty())
        for (const KnownLanguageDefinition& known : kKnownLanguages)
            theLanguageManager.AddKnownLanguage(known.EnglishName, known.NativeName, known.IconId);
}

} // namespace ondrevo::test
