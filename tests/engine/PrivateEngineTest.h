#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <unistd.h>

#include "engine/FoundItemIntake.h"
#include "engine/SearchEngine.h"
#include "foundation/RegistrySettings.h"
#include "support/FixtureImages.h"
#include "support/TestPaths.h"

// A test with its own engine over a private settings file, selection and lists, in a scratch folder
// named after the test.
// An image of one volume as a source to open.
inline DiskSource VolumeImageSource(const std::filesystem::path& path)
{
    DiskSource source;
    source.Kind = DiskSourceKind::LogicalDiskImage;
    source.ImagePath = path.wstring();
    return source;
}

class PrivateEngineTest : public ::testing::Test
{
protected:
    explicit PrivateEngineTest(const std::string& prefix)
        : m_dir(ondrevo::test::BuildScratchDir() /
                (prefix + "-" + std::to_string(::getpid()) + "-" +
                 ::testing::UnitTest::GetInstance()->current_test_info()->name())),
          m_settings((std::filesystem::create_directories(m_dir), m_dir / "settings.xml")),
          m_engine(m_selection, m_resultSets, m_sources, m_settings)
    {
        m_settings.Load(L"SOFTWARE\\Kelvarn\\Ondrevo");
    }
    ~PrivateEngineTest() override { std::filesystem::remove_all(m_dir); }

    void SetPreference(const wchar_t* name, uint32_t value)
    {
        m_settings.SetDword(L"Options\\Preferences\\Search", name, value, true);
    }

    // Adds a fixture image of one volume to the selected logical disks; an empty path when the
    // image is missing.
    std::filesystem::path SelectVolumeImage(const std::string& image, FileSystemKind kind)
    {
        const std::filesystem::path path = ondrevo::test::FixtureImage(image);
        if (!path.empty())
            SelectVolumePath(path, kind);
        return path;
    }

    // Adds an image of one volume, wherever it lies, to the selected logical disks.
    void SelectVolumePath(const std::filesystem::path& path, FileSystemKind kind)
    {
        DiskSource source = VolumeImageSource(path);
        source.Size = std::filesystem::file_size(path);
        source.FileSystem = kind;
        m_selection.SelectedLogicalDisks.push_back(source);
    }

    // Adds an image of a whole disk to the selected physical disks.
    void SelectWholeDiskPath(const std::filesystem::path& path)
    {
        PhysicalDiskEntry entry;
        entry.Kind = DiskSourceKind::PhysicalDiskImage;
        entry.Size = std::filesystem::file_size(path);
        entry.ImagePath = path.wstring();
        m_selection.SelectedPhysicalDisks.push_back(entry);
    }

    // Runs the engine over the selection and keeps every item it finds in the run's set, as the
    // window does; seen, when given, also gets each item as it is found. The newest set afterwards.
    std::shared_ptr<ResultSet> RunAndKeep(const std::function<void(const FoundItem&)>& seen = {})
    {
        m_engine.Run([](SearchProgress*) {},
                     [&](ResultSet* set, FoundItem* item) {
                         if (!set || !item)
                             return;
                         if (seen)
                             seen(*item);
                         StoreFoundItem(m_engine, *set, *item);
                     });
        return m_resultSets.Newest();
    }

    // Selects the files named name of the newest set alone (an earlier run's stay unselected); how
    // many there are.
    uint32_t SelectOnly(const std::wstring& name)
    {
        uint32_t count = 0;
        const auto newest = m_resultSets.Newest();
        for (const auto& set : m_resultSets.All())
            for (size_t i = 0; i < set->Count(); ++i) {
                FoundItem& item = set->At(i);
                item.Selected = set == newest && !item.IsFolder && item.Name == name;
                count += item.Selected ? 1 : 0;
            }
        return count;
    }

    std::filesystem::path m_dir;
    CRegistrySettings m_settings;
    SearchSelection m_selection;
    ResultSetList m_resultSets;
    ScannedSourceList m_sources;
    CSearchEngine m_engine;
};
