/*
 * Keeps the loaded interface languages, the selected one, and the table of known languages for the
 * menu. LoadDefaultLanguage parses the built-in resource. It must run before LoadLanguagesList so
 * that the built-in texts sit at index 0, the language GetText falls back to. LoadLanguagesList
 * reads an XML list naming language files and appends each one that loads. Selecting only stores
 * an index in m_current; texts, help file and names are then read from the language at that index.
 */
#include "foundation/LanguageManager.h"

#include "foundation/DefaultLanguageResource.h"
#include "foundation/LanguageFiles.h"
#include "foundation/LogFile.h"
#include "platform/ProgramPath.h"
#include "platform/ReadAll.h"
#include "platform/TextEncoding.h"

#include <tinyxml2.h>

namespace {

// Attribute values and wide ids are cut to this many wide characters.
constexpr size_t kLongestAttribute = 1023;
// Shared empty text for lookups that find nothing; it has static storage, so the pointer outlives
// every language.
const wchar_t kNoText[1] = {0};

std::wstring AttributeText(const tinyxml2::XMLElement* element, const char* name)
{
    const char* value = element->Attribute(name);
    return value ? ondrevo::Utf8ToWide(value).substr(0, kLongestAttribute) : std::wstring();
}

} // namespace

const KnownLanguageDefinition kKnownLanguages[8] = {
    {L"English", L"English", 182},          {L"Russian", L"\u0420\u0443\u0441\u0441\u043a\u0438\u0439", 181},
    {L"German", L"Deutsch", 215},           {L"French", L"Fran\u00e7ais", 219},
    {L"Turkish", L"T\u00fcrk\u00e7e", 241}, {L"Spanish", L"Espa\u00f1ol", 242},
    {L"Italian", L"Italiano", 244},         {L"Portuguese", L"Portugu\u00eas", 245},
};

void CLanguageManager::SetProgramFolder(std::filesystem::path folder)
{
    m_programFolder = std::move(folder);
}

std::filesystem::path CLanguageManager::ProgramFolder() const
{
    // An empty folder means none was set, so the running program's folder is asked for on each
    // call.
    return m_programFolder.empty() ? ondrevo::platform::ProgramFolder() : m_programFolder;
}

int CLanguageManager::LoadDefaultLanguage()
{
    auto language = std::make_unique<CLanguage>(L"Default", ProgramFolder());
    std::span<const uint8_t> bytes = ondrevo::DefaultLanguageResource();
    int result = language->Parse(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    // A failed parse appends nothing and leaves the list as it was.
    if (result == 0)
        m_languages.push_back(std::move(language));
    return result;
}

int CLanguageManager::LoadLanguagesList(const std::wstring& path)
{
    const bool debug = theLog.IsDebugMode();
    // Every failure logs its message and closes the indent opened below, so the debug log's
    // indentation stays balanced.
    auto fail = [&](int result, const char* format, const char* argument) {
        if (debug) {
            theLog.Printf(format, argument);
            theLog.Unindent();
        }
        return result;
    };
    if (debug) {
        theLog.Printf("Loading languages list");
        theLog.Indent();
    }

    std::string narrowPath = ondrevo::WideToUtf8(path);
    std::string text;
    tinyxml2::XMLDocument document(true, tinyxml2::PRESERVE_WHITESPACE);
    // A file that is missing, refused (not regular or too large) or not well-formed XML gives -1
    // in each case.
    if (ondrevo::platform::ReadRegularFile(narrowPath, text, kLargestLanguageFile) !=
            ondrevo::platform::FileRead::Read ||
        document.Parse(text.data(), text.size()) != tinyxml2::XML_SUCCESS)
        return fail(-1, "Could not load file \"%s\"!", narrowPath.c_str());

    const tinyxml2::XMLElement* list = document.FirstChildElement("Languages");
    if (!list)
        return fail(-2, "%s", "Could not find \"Languages\" table!");
    const tinyxml2::XMLElement* program = list->FirstChildElement("Program");
    if (!program)
        return fail(-3, "%s", "Could not find \"Program\" element!");
    if (!program->Attribute("name"))
        return fail(-4, "Invalid program name \"%s\"!", "");
    const tinyxml2::XMLElement* entry = list->FirstChildElement("Language");
    if (!entry)
        return fail(-5, "%s", "No languages found!");

    // The loop walks every sibling element after the first Language, so elements with other names
    // between them are skipped rather than ending the list.
    for (; entry; entry = entry->NextSiblingElement()) {
        std::wstring name = AttributeText(entry, "name");
        // An entry needs a non-empty name and a filename attribute. An entry whose file fails to
        // load is dropped without changing the result, so 0 can come back with no language added.
        if (std::string_view(entry->Name()) != "Language" || name.empty() || !entry->Attribute("filename"))
            continue;
        auto language = std::make_unique<CLanguage>(name, ProgramFolder());
        if (language->LoadFile(AttributeText(entry, "filename")) == 0)
            m_languages.push_back(std::move(language));
    }

    if (debug) {
        theLog.Printf("Successfully loaded");
        theLog.Unindent();
    }
    return 0;
}

// Example: the third call stores FlagImage 2; the icon id is kept as given.
void CLanguageManager::AddKnownLanguage(const std::wstring& englishName, const std::wstring& nativeName,
                                        int iconId)
{
    // The flag's index in the picture list is the count of pictures before it.
    m_known.push_back({englishName, nativeName, static_cast<int>(m_known.size()), iconId});
}

const wchar_t* CLanguageManager::GetLanguageName(int index) const
{
    // Any index out of range, including every index when nothing is loaded, gives the shared empty
    // text.
    if (index < 0 || index >= GetLanguageCount())
        return kNoText;
    return m_languages[static_cast<size_t>(index)]->GetName().c_str();
}

int CLanguageManager::SelectLanguage(int index)
{
    if (index < 0 || index >= GetLanguageCount())
        return -1;
    // Only the index changes; nothing is loaded, so texts switch on the next lookup.
    m_current = index;
    return 0;
}

int CLanguageManager::SelectLanguageByName(const std::wstring& name)
{
    for (int i = 0; i < GetLanguageCount(); ++i)
        if (m_languages[static_cast<size_t>(i)]->GetName() == name)
            return SelectLanguage(i);
    return -1;
}

const wchar_t* CLanguageManager::GetNativeName(const std::wstring& englishName) const
{
    // Linear search; with a repeated English name, the entry added first answers.
    for (const KnownLanguage& known : m_known)
        if (known.EnglishName == englishName)
            return known.NativeName.c_str();
    return nullptr;
}

int CLanguageManager::GetFlagImage(const std::wstring& englishName) const
{
    for (const KnownLanguage& known : m_known)
        if (known.EnglishName == englishName)
            return known.FlagImage;
    return -1;
}

std::wstring CLanguageManager::GetHelpFile() const
{
    // The index is read once, so the range check and the access use the same value even if another
    // thread selects a language in between.
    int current = m_current;
    if (current < 0 || current >= GetLanguageCount())
        return {};
    return m_languages[static_cast<size_t>(current)]->GetHelpFile();
}

const wchar_t* CLanguageManager::GetText(const char* id) const
{
    if (m_languages.empty() || !id)
        return kNoText;
    // FindText's result is compared with the current language's own empty pointer, so only a
    // missing id triggers the lookup in language 0.
    const CLanguage& current = *m_languages[static_cast<size_t>(m_current)];
    const wchar_t* text = current.FindText(id);
    // When language 0 itself is selected there is no second lookup, and its empty text is
    // returned.
    if (text == current.EmptyText() && m_current != 0)
        return m_languages[0]->FindText(id);
    return text;
}

const wchar_t* CLanguageManager::GetTextW(const wchar_t* id) const
{
    if (!id)
        return kNoText;
    // The wide id is cut to 1023 characters and converted to UTF-8. The temporary lasts until
    // GetText returns, and the result points into a language, not into it.
    return GetText(ondrevo::WideToUtf8(std::wstring(id).substr(0, kLongestAttribute)).c_str());
}
