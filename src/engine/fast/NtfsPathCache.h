#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

// The folder paths of one NTFS scan by parent reference (record and sequence number), so that each parent
// chain is walked once, and the records already reported as made-up folders for broken chains.
class CNtfsPathCache
{
public:
    const std::wstring* Find(uint64_t parentReference) const
    {
        const auto found = m_index.find(parentReference);
        return found == m_index.end() ? nullptr : &m_paths[found->second];
    }
    const std::wstring& Add(uint64_t parentReference, std::wstring path)
    {
        m_paths.push_back(std::move(path));
        m_index[parentReference] = m_paths.size() - 1;
        return m_paths.back();
    }
    // True the first time a record is named.
    bool AddMadeUpFolder(uint64_t record) { return m_madeUpFolders.insert(record).second; }

private:
    std::unordered_map<uint64_t, size_t> m_index;
    std::vector<std::wstring> m_paths;
    std::unordered_set<uint64_t> m_madeUpFolders;
};
