#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <unordered_map>

#include "disk/SharedPath.h"
#include "engine/RecycleBinResolver.h"

// The folder paths of one NTFS scan by reference (record and sequence number). Each folder's path is
// made once, as its own name below its parent's path, and shared by the items and folders below it,
// so that a chain of folders costs one step per folder, not one walk per folder. Whether a path lies
// in a recycle bin is worked out once with it, since every item below it asks. Also holds the
// made-up folders that stand for records where a chain of parents breaks, and the folders of parent
// cycles whose items hang directly below such a made-up folder.
class CNtfsPathCache
{
public:
    struct Folder
    {
        SharedPath Path;           // the items of the folder share it
        bool InRecycleBin = false; // the path lies in a recycle bin, as CRecycleBinResolver tells
    };

    // Forgets every folder of an earlier scan; root is the volume's root folder ("<source>:\"), whose
    // name is known only once the volume is open.
    void Restart(std::wstring root)
    {
        m_root = {SharedPath(std::move(root)), false};
        m_index.clear();
        m_folders.clear();
        m_madeUp.clear();
        m_cycleCuts.clear();
    }

    // The volume's root folder.
    const Folder& Root() const { return m_root; }

    const Folder* Find(uint64_t reference) const
    {
        const auto found = m_index.find(reference);
        return found == m_index.end() ? nullptr : &m_folders[found->second];
    }
    // The folder by its name below parent, known from now on by reference.
    const Folder& AddChild(uint64_t reference, const Folder& parent, const std::wstring& name)
    {
        SharedPath path = parent.Path.Child(name + L"\\");
        // Only a folder right below the root can start a recycle bin's path.
        const bool inBin =
            &parent == &m_root ? CRecycleBinResolver::IsRecycleBinFolder(path.Text()) : parent.InRecycleBin;
        return Add(reference, {std::move(path), inBin});
    }
    // A reference known to stand where folder does.
    const Folder& Alias(uint64_t reference, const Folder& folder) { return Add(reference, folder); }

    // The made-up folder "$$$Folder%08llu" below the root that stands for record; created tells
    // whether this call made it.
    const Folder& MadeUpFolder(uint64_t record, const std::wstring& name, bool& created)
    {
        const auto [found, added] = m_madeUp.try_emplace(record, m_folders.size());
        created = added;
        if (added)
            m_folders.push_back({m_root.Path.Child(name + L"\\"), false});
        return m_folders[found->second];
    }

    // A folder of a parent cycle whose own parent its path leaves out: its item hangs directly below
    // the made-up folder instead, so that no folder of the cycle shows twice.
    void CutCycle(uint64_t record, const Folder& madeUp) { m_cycleCuts.emplace(record, &madeUp); }
    const Folder* CycleCut(uint64_t record) const
    {
        const auto found = m_cycleCuts.find(record);
        return found == m_cycleCuts.end() ? nullptr : found->second;
    }

private:
    const Folder& Add(uint64_t reference, Folder folder)
    {
        m_folders.push_back(std::move(folder));
        m_index[reference] = m_folders.size() - 1;
        return m_folders.back();
    }

    Folder m_root;
    std::unordered_map<uint64_t, size_t> m_index;
    std::deque<Folder> m_folders; // stable addresses
    std::unordered_map<uint64_t, size_t> m_madeUp;
    std::unordered_map<uint64_t, const Folder*> m_cycleCuts;
};
