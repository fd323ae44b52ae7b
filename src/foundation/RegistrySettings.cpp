/*
 * Keeps the settings as entries in memory, backed by a key store under the settings path. Load
 * walks the default table, opening each key once and reading each value; a value that is missing
 * or of the wrong kind is replaced by its default through Set with write-through. Getters read
 * only m_entries, and setters update the entry, keeping a read text's type, and write to the store
 * when asked. The recursive mutex lets Load, through ReadValue and SetDefault, call Set while it
 * already holds the lock.
 */
#include "foundation/RegistrySettings.h"

#include "foundation/ProgramInfo.h"
#include "foundation/SettingsDefaults.h"
#include "platform/TextEncoding.h"

using ondrevo::platform::REG_DWORD;
using ondrevo::platform::REG_EXPAND_SZ;
using ondrevo::platform::REG_SZ;
using ondrevo::platform::RegistryValue;

namespace {

bool IsText(uint32_t type)
{
    return type == REG_SZ || type == REG_EXPAND_SZ;
}

} // namespace

CRegistrySettings::CRegistrySettings() = default;

CRegistrySettings::CRegistrySettings(std::filesystem::path storeFile) : m_store(std::move(storeFile)) {}

void CRegistrySettings::Load()
{
    Load(theProgramInfo.GetValue("ProgramRegistrySettingsPath"));
}

void CRegistrySettings::Load(const std::wstring& settingsPath)
{
    std::lock_guard lock(m_lock);
    m_settingsPath = settingsPath;
    const wchar_t* openKeyPath = nullptr;
    bool keyOpen = false;
    for (const SettingDefault& setting : kSettingDefaults) {
        // The table groups values by key path, so a key is opened only when the path changes: the
        // 16 settings open 5 keys.
        if (!openKeyPath || std::wstring(openKeyPath) != setting.KeyPath) {
            openKeyPath = setting.KeyPath;
            // keyOpen records whether this key could be opened; every value under a key that
            // failed gets -4 and its default.
            keyOpen = m_store.OpenKey(StoreKey(setting.KeyPath));
        }
        ReadValue(keyOpen, setting.KeyPath, setting.ValueName);
    }
}

std::wstring CRegistrySettings::StoreKey(const std::wstring& keyPath) const
{
    // Example: settings path "SOFTWARE\Kelvarn\Ondrevo" and key path "Options\Preferences" give
    // "SOFTWARE\Kelvarn\Ondrevo\Options\Preferences".
    return m_settingsPath + L"\\" + keyPath;
}

int CRegistrySettings::ReadValue(bool keyOpen, const std::wstring& keyPath, const std::wstring& valueName)
{
    int result = 0;
    RegistryValue value;
    // A value not in the default table is kept with whatever type the store gives it.
    const SettingDefault* setting = FindSettingDefault(keyPath.c_str(), valueName.c_str());
    if (!keyOpen) {
        result = -4;
    } else if (m_store.QueryValue(StoreKey(keyPath), valueName, value) != 0 || value.Data.empty()) {
        result = -1;
    } else if (setting && setting->Text) {
        // A text must be a text; one that lacks its terminating zero gets it.
        if (!IsText(value.Type) || value.Data.size() % 2 != 0) {
            result = -3;
        } else if (value.Data[value.Data.size() - 1] != 0 || value.Data[value.Data.size() - 2] != 0) {
            // Text is UTF-16LE, so an even size is required and the terminator is two zero bytes;
            // they are appended when the last two bytes are not both zero, and GetString drops
            // them again.
            value.Data.push_back(0);
            value.Data.push_back(0);
        }
    } else if (setting && (value.Type != REG_DWORD || value.Data.size() != 4)) {
        result = -3;
    }

    // Any failure stores the default instead, and SetDefault writes it to the store at once.
    if (result == 0)
        m_entries.push_back({keyPath, valueName, std::move(value)});
    else
        SetDefault(keyPath, valueName);
    return result;
}

void CRegistrySettings::SetDefault(const std::wstring& keyPath, const std::wstring& valueName)
{
    const SettingDefault* setting = FindSettingDefault(keyPath.c_str(), valueName.c_str());
    if (!setting)
        return;
    // A table entry with Text gives a text default, otherwise the number: "Language" defaults to
    // "English", "Default size of deleted file" to 1024.
    Set(keyPath, valueName,
        setting->Text ? RegistryValue::Text(setting->Text) : RegistryValue::Dword(setting->Number), true);
}

int CRegistrySettings::GetString(const std::wstring& keyPath, const std::wstring& valueName,
                                 std::wstring& text) const
{
    std::lock_guard lock(m_lock);
    int index = FindLocked(keyPath, valueName);
    if (index < 0 || !IsText(m_entries[index].Value.Type))
        return -1;
    const std::vector<uint8_t>& data = m_entries[index].Value.Data;
    // The last two bytes, the terminator, are left out; data shorter than two bytes gives an empty
    // text.
    text = ondrevo::Utf16LEToWide(data.data(), data.size() >= 2 ? data.size() - 2 : 0);
    return 0;
}

int CRegistrySettings::GetDword(const std::wstring& keyPath, const std::wstring& valueName,
                                uint32_t& number) const
{
    std::lock_guard lock(m_lock);
    int index = FindLocked(keyPath, valueName);
    if (index < 0 || m_entries[index].Value.Type != REG_DWORD || m_entries[index].Value.Data.size() != 4)
        return -1;
    const std::vector<uint8_t>& data = m_entries[index].Value.Data;
    // Little-endian: bytes 00 04 00 00 give 1024. The top byte is widened first so the shift by 24
    // is done on an unsigned value.
    number = data[0] | (data[1] << 8) | (data[2] << 16) | (static_cast<uint32_t>(data[3]) << 24);
    return 0;
}

int CRegistrySettings::SetString(const std::wstring& keyPath, const std::wstring& valueName,
                                 const std::wstring& text, bool writeThrough)
{
    // New texts carry REG_EXPAND_SZ, which Set keeps only for an entry that is not already a text.
    return Set(keyPath, valueName, RegistryValue::Text(text, REG_EXPAND_SZ), writeThrough);
}

int CRegistrySettings::SetDword(const std::wstring& keyPath, const std::wstring& valueName, uint32_t number,
                                bool writeThrough)
{
    return Set(keyPath, valueName, RegistryValue::Dword(number), writeThrough);
}

int CRegistrySettings::Set(const std::wstring& keyPath, const std::wstring& valueName,
                           const RegistryValue& value, bool writeThrough)
{
    std::lock_guard lock(m_lock);
    int index = FindLocked(keyPath, valueName);
    // A pair not yet in memory is appended to the entries.
    if (index < 0) {
        Add(keyPath, valueName, value, writeThrough);
        return 0;
    }
    RegistryValue& stored = m_entries[index].Value;
    // A text keeps the text type it was read with; a value of another kind takes the new type, so
    // memory never holds a number's bytes under a text type or the other way round.
    uint32_t type = IsText(stored.Type) && IsText(value.Type) ? stored.Type : value.Type;
    // Example: an entry read as REG_SZ and then set through SetString stays REG_SZ; a REG_DWORD
    // entry set to a text becomes REG_EXPAND_SZ.
    stored = value;
    stored.Type = type;
    // The store receives the value with the caller's type, not the type kept in memory.
    if (writeThrough)
        return WriteThrough(keyPath, valueName, value);
    return 0;
}

int CRegistrySettings::Add(const std::wstring& keyPath, const std::wstring& valueName,
                           const RegistryValue& value, bool writeThrough)
{
    m_entries.push_back({keyPath, valueName, value});
    return writeThrough ? WriteThrough(keyPath, valueName, value) : 0;
}

int CRegistrySettings::WriteThrough(const std::wstring& keyPath, const std::wstring& valueName,
                                    const RegistryValue& value)
{
    // A failed write leaves the new value in memory; the next run reads the old stored one.
    std::wstring key = StoreKey(keyPath);
    // Only a failure to create the key is reported as -1.
    if (m_store.CreateKey(key) != 0)
        return -1;
    m_store.SetValue(key, valueName, value);
    return 0;
}

int CRegistrySettings::Find(const std::wstring& keyPath, const std::wstring& valueName) const
{
    // Takes the lock; callers that already hold it use FindLocked.
    std::lock_guard lock(m_lock);
    return FindLocked(keyPath, valueName);
}

int CRegistrySettings::FindLocked(const std::wstring& keyPath, const std::wstring& valueName) const
{
    // Linear search in which the first matching entry wins.
    for (size_t i = 0; i < m_entries.size(); ++i)
        if (m_entries[i].KeyPath == keyPath && m_entries[i].ValueName == valueName)
            return static_cast<int>(i);
    return -1;
}
