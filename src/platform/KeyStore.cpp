/*
 * Keeps the current user's keys as a flat list of StoredKey entries, each holding its full
 * normalized path and its values, and loads that list from the store file on first use. Every
 * public method takes m_lock, calls EnsureLoaded and then works on m_keys. Methods that change the
 * store write the whole list back through Save. Paths and names match case-blind through towlower,
 * and keys are added only through AddKeyWithParents, which adds missing parents first.
 */
#include "platform/KeyStore.h"

#include "platform/KeyStoreFile.h"
#include "platform/KeyStoreFormat.h"
#include "platform/TextEncoding.h"

#include <cwctype>

namespace ondrevo::platform {

namespace {

// Key paths are kept without empty parts: "a\\b\" and "a\b" name the same key.
std::wstring NormalizeKeyPath(std::wstring_view path)
{
    // Example: a, two backslashes, b, backslash. The loop appends "a", skips the empty part,
    // appends "\b", then skips the empty tail at start == size, giving "a\b". An empty path gives
    // an empty result.
    std::wstring out;
    size_t start = 0;
    while (start <= path.size()) {
        size_t end = path.find(L'\\', start);
        if (end == std::wstring_view::npos)
            end = path.size();
        if (end > start) {
            if (!out.empty())
                out.push_back(L'\\');
            out.append(path.substr(start, end - start));
        }
        start = end + 1;
    }
    return out;
}

bool SameName(std::wstring_view a, std::wstring_view b)
{
    // The exact-match test comes first, so towlower is called only on characters that differ.
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i] != b[i] &&
            std::towlower(static_cast<wint_t>(a[i])) != std::towlower(static_cast<wint_t>(b[i])))
            return false;
    return true;
}

} // namespace

RegistryValue RegistryValue::Text(std::wstring_view text, uint32_t type)
{
    RegistryValue value;
    value.Type = type;
    value.Data = WideToUtf16LE(text);
    // Two zero bytes form the UTF-16 terminator that the stored text carries.
    value.Data.push_back(0);
    value.Data.push_back(0);
    return value;
}

RegistryValue RegistryValue::Dword(uint32_t number)
{
    RegistryValue value;
    // The bytes are little-endian: 0x12345678 is stored as 78 56 34 12.
    value.Type = REG_DWORD;
    value.Data = {static_cast<uint8_t>(number), static_cast<uint8_t>(number >> 8),
                  static_cast<uint8_t>(number >> 16), static_cast<uint8_t>(number >> 24)};
    return value;
}

CKeyStore::CKeyStore() = default;

CKeyStore::CKeyStore(std::filesystem::path file) : m_file(std::move(file)) {}

std::filesystem::path CKeyStore::UserStoreFile()
{
    return UserConfigFolder() / "Kelvarn" / "Ondrevo.xml";
}

std::filesystem::path CKeyStore::File()
{
    std::lock_guard lock(m_lock);
    if (m_file.empty())
        m_file = UserStoreFile();
    return m_file;
}

std::filesystem::path CKeyStore::MovedAsideFile()
{
    std::lock_guard lock(m_lock);
    return m_movedAside;
}

void CKeyStore::EnsureLoaded()
{
    // m_loaded is set before reading, so a missing, unusable or moved-aside file is not read again
    // and the store simply stays empty. Callers hold m_lock.
    if (m_loaded)
        return;
    m_loaded = true;
    if (m_file.empty())
        m_file = UserStoreFile();

    std::string content;
    StoreFileState state = ReadStoreFile(m_file, content);
    // Neither state moves anything aside: the store starts empty and the first Save creates the
    // file.
    if (state == StoreFileState::Absent || state == StoreFileState::FolderUnusable)
        return;
    std::optional<std::vector<StoredKey>> keys;
    if (state == StoreFileState::Read)
        keys = DecodeKeyStore(content);
    if (!keys) {
        m_movedAside = MoveStoreFileAside(m_file, state == StoreFileState::Foreign ? "foreign" : "damaged");
        return;
    }
    // Hand-edited files may repeat a key or leave out the keys above one: merge them here.
    for (StoredKey& key : *keys) {
        // The pointer is taken after AddKeyWithParents has finished adding entries, so it stays
        // valid for this inner loop. When a name repeats, the first value kept wins.
        StoredKey* existing = AddKeyWithParents(NormalizeKeyPath(key.Path));
        for (StoredValue& value : key.Values) {
            bool known = false;
            for (const StoredValue& have : existing->Values)
                known = known || SameName(have.Name, value.Name);
            if (!known)
                existing->Values.push_back(std::move(value));
        }
    }
}

StoredKey* CKeyStore::FindKey(std::wstring_view normalizedPath)
{
    for (StoredKey& key : m_keys)
        if (SameName(key.Path, normalizedPath))
            return &key;
    return nullptr;
}

StoredKey* CKeyStore::AddKeyWithParents(const std::wstring& normalizedPath)
{
    // Example: for "a\b\c", the keys "a" and "a\b" are added when missing, before "a\b\c" itself.
    // The returned pointer is valid only until m_keys next grows.
    for (size_t pos = normalizedPath.find(L'\\'); pos != std::wstring::npos;
         pos = normalizedPath.find(L'\\', pos + 1))
        if (!FindKey(normalizedPath.substr(0, pos)))
            m_keys.push_back({normalizedPath.substr(0, pos), {}});
    if (StoredKey* existing = FindKey(normalizedPath))
        return existing;
    m_keys.push_back({normalizedPath, {}});
    return &m_keys.back();
}

bool CKeyStore::Save()
{
    return ReplaceStoreFile(m_file, EncodeKeyStore(m_keys));
}

bool CKeyStore::OpenKey(std::wstring_view keyPath)
{
    std::lock_guard lock(m_lock);
    EnsureLoaded();
    std::wstring path = NormalizeKeyPath(keyPath);
    // The empty path is the root, which always opens.
    return path.empty() || FindKey(path) != nullptr;
}

int CKeyStore::CreateKey(std::wstring_view keyPath)
{
    std::lock_guard lock(m_lock);
    EnsureLoaded();
    std::wstring path = NormalizeKeyPath(keyPath);
    if (path.empty() || FindKey(path))
        return 0;
    if (!IsStorableName(path))
        return -1;

    // Any new keys are appended at the end of m_keys, so shrinking back to this size removes
    // exactly the keys this call added.
    size_t before = m_keys.size();
    AddKeyWithParents(path);
    if (!Save()) {
        m_keys.resize(before);
        return -1;
    }
    return 0;
}

int CKeyStore::QueryValue(std::wstring_view keyPath, std::wstring_view name, RegistryValue& value)
{
    std::lock_guard lock(m_lock);
    EnsureLoaded();
    StoredKey* key = FindKey(NormalizeKeyPath(keyPath));
    if (!key)
        return -1;
    for (const StoredValue& stored : key->Values) {
        if (SameName(stored.Name, name)) {
            value = stored.Value;
            return 0;
        }
    }
    return -2;
}

int CKeyStore::SetValue(std::wstring_view keyPath, std::wstring_view name, const RegistryValue& value)
{
    std::lock_guard lock(m_lock);
    EnsureLoaded();
    StoredKey* key = FindKey(NormalizeKeyPath(keyPath));
    if (!key || !IsStorableName(name))
        return -1;
    bool found = false;
    for (StoredValue& stored : key->Values) {
        if (SameName(stored.Name, name)) {
            // The stored name keeps its original case; only the value is replaced.
            stored.Value = value;
            found = true;
            break;
        }
    }
    if (!found)
        key->Values.push_back({std::wstring(name), value});
    // When the write fails the change stays in m_keys, and the next successful Save writes it too.
    return Save() ? 0 : -2;
}

} // namespace ondrevo::platform
