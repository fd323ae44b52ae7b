#pragma once

#include "platform/KeyStore.h"

#include <cstdint>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

// One stored value of the settings, keyed by its key path (relative to the settings path) and
// value name. The value keeps the type found in the store.
struct SettingsEntry
{
    std::wstring KeyPath;
    std::wstring ValueName;
    ondrevo::platform::RegistryValue Value;
};

// The program's preferences and remembered values (the object theSettings). Load reads the known
// values once; a missing, empty or ill-typed value takes its default, which is written back at
// once. Reads come from memory; every change is written through to the key store.
class CRegistrySettings
{
public:
    // The effective user's key store.
    CRegistrySettings();
    // A key store in the given file.
    explicit CRegistrySettings(std::filesystem::path storeFile);
    CRegistrySettings(const CRegistrySettings&) = delete;
    CRegistrySettings& operator=(const CRegistrySettings&) = delete;

    // Below the program-information value "ProgramRegistrySettingsPath".
    void Load();
    void Load(const std::wstring& settingsPath);

    // 0 and the value; -1 when the pair is not in the store or holds the other kind of value
    // (the out value is left untouched).
    int GetString(const std::wstring& keyPath, const std::wstring& valueName, std::wstring& text) const;
    int GetDword(const std::wstring& keyPath, const std::wstring& valueName, uint32_t& number) const;

    int SetString(const std::wstring& keyPath, const std::wstring& valueName, const std::wstring& text,
                  bool writeThrough);
    int SetDword(const std::wstring& keyPath, const std::wstring& valueName, uint32_t number,
                 bool writeThrough);
    // 0, or -1 when the key cannot be created in the store.
    int Set(const std::wstring& keyPath, const std::wstring& valueName,
            const ondrevo::platform::RegistryValue& value, bool writeThrough);

    // Index of the entry, -1 when absent.
    int Find(const std::wstring& keyPath, const std::wstring& valueName) const;

    // The general key API, for keys beyond the settings table.
    ondrevo::platform::CKeyStore& KeyStore() { return m_store; }
    // "<settings path>\<key path>", the store key of a key path.
    std::wstring StoreKey(const std::wstring& keyPath) const;

private:
    int Add(const std::wstring& keyPath, const std::wstring& valueName,
            const ondrevo::platform::RegistryValue& value, bool writeThrough);
    // 0 read; -4 no key; -1 missing or empty; -3 not of the value's kind. All but 0 apply the default.
    int ReadValue(bool keyOpen, const std::wstring& keyPath, const std::wstring& valueName);
    void SetDefault(const std::wstring& keyPath, const std::wstring& valueName);
    int WriteThrough(const std::wstring& keyPath, const std::wstring& valueName,
                     const ondrevo::platform::RegistryValue& value);
    int FindLocked(const std::wstring& keyPath, const std::wstring& valueName) const;

    mutable std::recursive_mutex m_lock;
    ondrevo::platform::CKeyStore m_store;
    std::wstring m_settingsPath;
    std::vector<SettingsEntry> m_entries;
};

extern CRegistrySettings theSettings;
