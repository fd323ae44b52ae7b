/*
 * Test base that maps drive letters to fixture images through the ONDREVO_DRIVE_MAP environment
 * variable, which is set in the constructor and removed in the destructor. Run resets the
 * selection, builds whole-disk sources and folder targets, runs the engine, and records each
 * reported item and each progress stage code. ItemsByPath and Paths turn the recorded items into
 * sorted full paths for comparison, so they reflect only the latest Run.
 */
#pragma once

#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "PrivateEngineTest.h"
#include "disk/LogicalDisk.h"
#include "platform/TextEncoding.h"
#include "support/FixtureImages.h"

// Searches run by drive letter over the recycle-bin images: C: is the FAT32 image, D: the NTFS
// image, both holding the same tree (DOCS, Photos, a browser cache folder and recycle bins).
class FolderSearchImages : public PrivateEngineTest
{
protected:
    explicit FolderSearchImages(const std::string& prefix) : PrivateEngineTest(prefix)
    {
        const auto fat = ondrevo::test::FixtureImage("bins-fat32");
        const auto ntfs = ondrevo::test::FixtureImage("bins-ntfs");
        // If either image is missing, the variable is still set, with an empty path for that
        // letter, and tests are expected to skip.
        m_haveImages = !fat.empty() && !ntfs.empty();
        ::setenv("ONDREVO_DRIVE_MAP", ("C=" + fat.string() + ";D=" + ntfs.string()).c_str(), 1);
    }
    ~FolderSearchImages() override { ::unsetenv("ONDREVO_DRIVE_MAP"); }

    // disks lists drive letters to search whole. 'C' is taken as FAT32 and every other letter as
    // NTFS.
    void Run(SearchMethod method, const std::vector<std::wstring>& folders, const std::string& disks = "")
    {
        m_selection.CurrentSearchMethod = method;
        m_selection.SelectedFolders.clear();
        m_selection.SelectedLogicalDisks.clear();
        for (char letter : disks) {
            DiskSource source;
            source.DriveLetter = letter;
            source.FileSystem = letter == 'C' ? FileSystemKind::FAT32 : FileSystemKind::NTFS;
            m_selection.SelectedLogicalDisks.push_back(source);
        }
        for (const std::wstring& folder : folders) {
            // The folder is marked as lying on a whole-searched disk when its upper-cased drive
            // letter is among disks.
            const bool onDisk = disks.find(static_cast<char>(std::toupper(folder[0]))) != std::string::npos;
            m_selection.SelectedFolders.push_back({folder, onDisk});
        }
        m_items.clear();
        m_stages.clear();
        // Records a stage code on every progress call, so tests can check which scan stage ran.
        m_engine.Run([this](SearchProgress* p) { m_stages.push_back(p->StageCode.load()); },
                     [this](ResultSet*, FoundItem* item) {
                         if (item)
                             m_items.push_back(*item);
                     });
    }

    // The reported items by full path ("C:\DOCS\a.txt"; a folder ends with a backslash).
    std::map<std::wstring, FoundItem> ItemsByPath() const
    {
        std::map<std::wstring, FoundItem> items;
        for (const FoundItem& item : m_items)
            items[item.FolderPath + item.Name + (item.IsFolder ? L"\\" : L"")] = item;
        return items;
    }

    std::vector<std::wstring> Paths() const
    {
        std::vector<std::wstring> paths;
        // std::map iterates in key order, so the paths come out sorted and comparisons do not
        // depend on report order.
        for (const auto& [path, item] : ItemsByPath())
            paths.push_back(path);
        return paths;
    }

    bool m_haveImages = false;
    std::vector<FoundItem> m_items;
    std::vector<int32_t> m_stages;
};
