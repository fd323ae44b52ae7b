#pragma once

#include <cstdint>
#include <filesystem>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace ondrevo::platform {

// Value types of the key store, numbered as the registry numbers them.
inline constexpr uint32_t REG_NONE = 0;
inline constexpr uint32_t REG_SZ = 1;
inline constexpr uint32_t REG_EXPAND_SZ = 2;
inline constexpr uint32_t REG_BINARY = 3;
inline constexpr uint32_t REG_DWORD = 4;

// One stored value: its type and its bytes as the registry holds them (texts in UTF-16LE with
// their terminating zero, numbers as 4 little-endian bytes).
struct RegistryValue
{
    uint32_t Type = REG_NONE;
    std::vector<uint8_t> Data;

    static RegistryValue Text(std::wstring_view text, uint32_t type = REG_EXPAND_SZ);
    static RegistryValue Dword(uint32_t number);
};

struct StoredValue
{
    std::wstring Name;
    RegistryValue Value;
};

struct StoredKey
{
    std::wstring Path;
    std::vector<StoredValue> Values;
};

// The current user's keys and values, standing in for the registry below HKEY_CURRENT_USER.
// Keys are backslash paths; key and value names compare case-blind as in the registry. The
// whole store lives in one XML file in a folder of the user's own (mode 0700), is read at first
// use and is replaced atomically (file 0600) on every change. A damaged file, or one that is not
// the user's own regular file, is moved aside and the store starts empty.
class CKeyStore
{
public:
    // The effective user's store, located when it is first used.
    CKeyStore();
    // A store in the given file (its folder is held to the same rules).
    explicit CKeyStore(std::filesystem::path file);
    CKeyStore(const CKeyStore&) = delete;
    CKeyStore& operator=(const CKeyStore&) = delete;

    // $XDG_CONFIG_HOME/Kelvarn/Ondrevo.xml when that folder belongs to the effective user, else
    // the same below the effective user's home from the password database.
    static std::filesystem::path UserStoreFile();

    std::filesystem::path File();

    // True when the key exists.
    bool OpenKey(std::wstring_view keyPath);
    // Creates the key and every key above it. 0, or -1 when the store cannot be written.
    int CreateKey(std::wstring_view keyPath);
    // 0 and the value; -1 no such key; -2 no such value.
    int QueryValue(std::wstring_view keyPath, std::wstring_view name, RegistryValue& value);
    // 0 stored and written; -1 no such key or a name the store cannot hold; -2 kept in memory
    // only, because the file could not be written.
    int SetValue(std::wstring_view keyPath, std::wstring_view name, const RegistryValue& value);

    // Where the last damaged or foreign file was moved, empty when none was.
    std::filesystem::path MovedAsideFile();

private:
    void EnsureLoaded();
    bool Save();
    StoredKey* FindKey(std::wstring_view normalizedPath);
    StoredKey* AddKeyWithParents(const std::wstring& normalizedPath);

    std::mutex m_lock;
    std::filesystem::path m_file;
    bool m_loaded = false;
    std::filesystem::path m_movedAside;
    std::vector<StoredKey> m_keys;
};

} // namespace ondrevo::platform
