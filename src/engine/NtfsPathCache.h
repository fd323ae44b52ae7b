#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <unordered_map>
#include <unordered_set>

#include "disk/SharedPath.h"
#include "engine/RecycleBinResolver.h"

// The folder paths of one NTFS scan by parent reference (record and sequence number), so that each parent
// chain is walked once, and the records already reported as made-up folders for broken chains. Whether
// a path lies in a recycle bin is worked out once with it, since every item below it asks.
class CNtfsPathCache
{
public:
    struct Folder
    {
        SharedPath Path;           // the items of the folder share it
        bool InRecycleBin = false; // the path lies in a recycle bin, as CRecycleBinResolver tells
    };

    const Folder* Find(uint64_t parentReference) const
    {
        const auto found = m_index.find(parentReference);
        return found == m_index.end() ? nullptr : &m_folders[found->second];
    }
    const Folder& Add(uint64_t parentReference, std::wstring path)
    {
        const bool inBin = CRecycleBinResolver::IsRecycleBinFolder(path);
        m_folders.push_back({SharedPath(std::move(path)), inBin});
        m_index[parentReference] = m_folders.size() - 1;
        return m_folders.back();
    }
    // True the first time a record is named.
    bool AddMadeUpFolder(uint64_t record) { return m_madeUpFolders.insert(record).second; }

private:
    std::unordered_map<uint64_t, size_t> m_index;
    std::deque<Folder> m_folders;
    std::unordered_set<uint64_t> m_madeUpFolders;
};
