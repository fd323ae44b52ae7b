/*
 * Holds the table of known settings with their defaults, and a lookup by key path and value name.
 * The entries are grouped by key path, which lets Load open each key only once.
 */
#include "foundation/SettingsDefaults.h"

#include <cwchar>

// A non-null Text, even an empty one, makes the setting a text; a null Text makes it a number
// whose default is Number.
const SettingDefault kSettingDefaults[16] = {
    {L"Options\\GUI\\Main dialog", L"Left", nullptr, 0},
    {L"Options\\GUI\\Main dialog", L"Top", nullptr, 0},
    {L"Options\\GUI\\Main dialog", L"Right", nullptr, 0},
    {L"Options\\GUI\\Main dialog", L"Bottom", nullptr, 0},
    {L"Options\\GUI\\Main dialog", L"Maximized", nullptr, 0},
    {L"Options\\Preferences", L"Language", L"English", 0},
    {L"Options\\Preferences\\Search", L"Determine files types", nullptr, 1},
    // In kilobytes.
    {L"Options\\Preferences\\Search", L"Default size of deleted file", nullptr, 1024},
    {L"Options\\Preferences\\Search", L"Skip temporary Internet folders", nullptr, 1},
    {L"Options\\Preferences\\Search", L"Skip temporary folders", nullptr, 1},
    {L"Options\\Preferences\\Search", L"Skip temporary files", nullptr, 1},
    {L"Options\\Preferences\\Search", L"Skip overwritten files", nullptr, 1},
    {L"Options\\Preferences\\Search", L"Skip files with overwritten first cluster", nullptr, 1},
    {L"Options\\Preferences\\Log File", L"Name", L"", 0},
    {L"Options\\Preferences\\Log File", L"Mode", nullptr, 0},
    {L"Options\\Last Settings", L"Result Folder", L"", 0},
};

const SettingDefault* FindSettingDefault(const wchar_t* keyPath, const wchar_t* valueName)
{
    // Linear search with wcscmp: both names must match exactly, case included, and a pair not in
    // the table gives nullptr.
    for (const SettingDefault& entry : kSettingDefaults)
        if (std::wcscmp(entry.KeyPath, keyPath) == 0 && std::wcscmp(entry.ValueName, valueName) == 0)
            return &entry;
    return nullptr;
}
