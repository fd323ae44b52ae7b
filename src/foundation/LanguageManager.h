#pragma once

#include "foundation/Language.h"

#include <atomic>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

// One language the Language menu offers: names and the flag picture (the icon's resource id and
// its index in the flag list).
struct KnownLanguage
{
    std::wstring EnglishName;
    std::wstring NativeName;
    int FlagImage = -1;
    int IconId = 0;
};

// The built-in table of known languages, added at start-up in this order.
struct KnownLanguageDefinition
{
    const wchar_t* EnglishName;
    const wchar_t* NativeName;
    int IconId;
};
extern const KnownLanguageDefinition kKnownLanguages[8];

// All loaded interface languages and the current one (the object theLanguageManager). Language 0
// is the built-in English, named "Default"; a text the current language lacks comes from it.
class CLanguageManager
{
public:
    CLanguageManager() = default;
    CLanguageManager(const CLanguageManager&) = delete;
    CLanguageManager& operator=(const CLanguageManager&) = delete;

    // Where language files without a folder are found; the running program's folder by default.
    void SetProgramFolder(std::filesystem::path folder);

    // 0 and the built-in language appended as "Default"; else the parse result.
    int LoadDefaultLanguage();
    // 0 the listed files were processed; -1 not loadable as XML; -2 no "Languages"; -3 no
    // "Program"; -4 "Program" without "name"; -5 no "Language" element.
    int LoadLanguagesList(const std::wstring& path);
    void AddKnownLanguage(const std::wstring& englishName, const std::wstring& nativeName, int iconId);

    void SetProgramName(const std::wstring& name) { m_programName = name; }
    const std::wstring& GetProgramName() const { return m_programName; }

    int GetLanguageCount() const { return static_cast<int>(m_languages.size()); }
    int GetCurrentLanguage() const { return m_current; }
    // The empty text for an index outside the loaded languages.
    const wchar_t* GetLanguageName(int index) const;
    // 0 selected; -1 no such index (nothing changes).
    int SelectLanguage(int index);
    // Selects the first language of exactly that name; -1 when none has it.
    int SelectLanguageByName(const std::wstring& name);

    // Null when no known language has that English name.
    const wchar_t* GetNativeName(const std::wstring& englishName) const;
    // -1 when no known language has that English name.
    int GetFlagImage(const std::wstring& englishName) const;
    const std::vector<KnownLanguage>& GetKnownLanguages() const { return m_known; }

    std::wstring GetHelpFile() const;

    // The text of a string id in the current language, else in language 0, else the empty text.
    // The text stays valid until the program ends.
    const wchar_t* GetText(const char* id) const;
    const wchar_t* GetTextW(const wchar_t* id) const;

private:
    std::filesystem::path ProgramFolder() const;

    std::filesystem::path m_programFolder;
    std::wstring m_programName;
    // Changed only by the interface thread; read by workers too.
    std::atomic<int> m_current{0};
    std::vector<std::unique_ptr<CLanguage>> m_languages;
    std::vector<KnownLanguage> m_known;
};

extern CLanguageManager theLanguageManager;
