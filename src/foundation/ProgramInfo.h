#pragma once

#include <filesystem>
#include <map>
#include <string>

// What became of an override file (start-up ignores it; it tells tests which step stopped).
enum class InfoFileStatus {
    Missing,       // no file, or it cannot be opened
    Refused,       // not a regular file owned by root or this user, writable by others, or over 1 MiB
    WrongSize,     // 40 bytes or less, or not a multiple of 8
    NoMarker,      // wrong key or damaged
    NotXml,        // not well-formed
    NoProgramInfo, // no "ProgramInfo" element
    Applied,       // its values were applied (those that passed their checks)
};

// The program's names, version, addresses and settings path by key (the object theProgramInfo).
// Values may hold placeholders such as "#program_name#", replaced by the other values when stored.
class CProgramInfo
{
public:
    // Values holding '#' go through SetExpandedValue.
    void SetValue(const std::string& key, const std::wstring& value);
    void SetExpandedValue(const std::string& key, const std::wstring& value);
    // A copy of the value; a key never set gives an empty text (and is present from then on).
    std::wstring GetValue(const std::string& key);

    // Applies "Info.xml" of the program folder when it is there and sound (see InfoFileStatus).
    // Values that change behaviour must pass their checks, else the built-in value stays.
    InfoFileStatus LoadInfoFile(const std::wstring& passphrase, const std::string& marker,
                                const std::filesystem::path& programFolder);

private:
    std::wstring Expand(const std::wstring& value);

    std::map<std::string, std::wstring> m_values;
};

extern CProgramInfo theProgramInfo;
