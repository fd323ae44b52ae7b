#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

// One loaded interface language: its texts by string id, from an XML language file.
class CLanguage
{
public:
    // A language without texts; relative file names and the help file are taken from the
    // program folder.
    CLanguage(std::wstring name, std::filesystem::path programFolder);
    CLanguage(const CLanguage&) = delete;
    CLanguage& operator=(const CLanguage&) = delete;

    const std::wstring& GetName() const { return m_name; }
    const std::wstring& GetHelpFile() const { return m_helpFile; }
    int GetLocaleID() const { return m_localeId; }

    // 0 loaded; -1 the file cannot be opened; -22 it is empty; else the result of Parse.
    int LoadFile(const std::wstring& fileName);
    // 0 parsed; -2 not well-formed; -3 no "Language"; -4 no "Program"; -5 "Program" without
    // "name"; -6 no "LocaleID"; -7 no "HelpFileName"; -8 no "Strings".
    int Parse(const char* bytes, size_t length);

    // The text of the id, or this language's own empty text (see EmptyText) when it has none.
    const wchar_t* FindText(std::string_view id) const;
    const wchar_t* EmptyText() const { return m_empty; }

private:
    int m_localeId = 0;
    wchar_t m_empty[1] = {0};
    std::wstring m_name;
    std::wstring m_fileName;
    std::wstring m_helpFile;
    std::filesystem::path m_programFolder;
    std::vector<std::string> m_ids;
    std::vector<std::wstring> m_texts;
    std::unordered_map<std::string, size_t> m_index; // id -> its first position
};

// The number of a LocaleID text read as the C library's atol reads it (leading blanks, a sign,
// the leading digits, saturating); any value outside 1-255 gives 9 (English).
int ParseLocaleID(const char* text);

// A language-file path: a bare name or a relative path lies in the program folder ('\' and '/'
// both separate folders, as language files carry Windows paths).
std::filesystem::path ResolveInProgramFolder(const std::filesystem::path& programFolder,
                                             std::wstring_view name);
