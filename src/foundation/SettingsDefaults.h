#pragma once

#include <cstdint>

// One known setting with its default: a text when Text is set, else the number.
struct SettingDefault
{
    const wchar_t* KeyPath;
    const wchar_t* ValueName;
    const wchar_t* Text;
    uint32_t Number;
};

// The known settings, in the order they are read at start-up.
extern const SettingDefault kSettingDefaults[16];

const SettingDefault* FindSettingDefault(const wchar_t* keyPath, const wchar_t* valueName);
