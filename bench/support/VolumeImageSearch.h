#pragma once

// A Complete Search of one volume or whole-disk image as the search wizard runs it, for the
// benchmark programs.

#include <filesystem>
#include <memory>

#include "disk/LogicalDisk.h"
#include "engine/FoundItemIntake.h"
#include "engine/SearchEngine.h"
#include "foundation/RegistrySettings.h"
#include "platform/TextEncoding.h"

// A Complete Search of what selection names, as the search wizard runs it: the run's result set
// (null when it made none); settings are the run's own, loaded.
inline std::shared_ptr<ResultSet> CompleteSearchOfSelection(SearchSelection& selection,
                                                            CRegistrySettings& settings)
{
    selection.CurrentSearchMethod = SearchMethod::Complete;
    ResultSetList resultSets;
    ScannedSourceList sources;
    CSearchEngine engine(selection, resultSets, sources, settings);
    engine.Run([](SearchProgress*) {},
               [&engine](ResultSet* set, FoundItem* item) {
                   if (set && item)
                       StoreFoundItem(engine, *set, *item);
               });
    return resultSets.Newest();
}

// The run's result set (null when it made none); settings are the run's own, loaded. size: the
// volume's (0: the image file's; a block device has no file size).
inline std::shared_ptr<ResultSet> CompleteSearchOfVolumeImage(const std::filesystem::path& image,
                                                              CRegistrySettings& settings, uint64_t size = 0)
{
    SearchSelection selection;
    DiskSource source;
    source.Kind = DiskSourceKind::LogicalDiskImage;
    source.ImagePath = ondrevo::Utf8ToWide(image.string());
    source.Size = size != 0 ? size : std::filesystem::file_size(image);
    CLogicalDisk disk;
    if (disk.Open(source) == 0)
        source.FileSystem = disk.GetFileSystem();
    disk.Close();
    selection.SelectedLogicalDisks.push_back(source);
    return CompleteSearchOfSelection(selection, settings);
}

// The same of an image of a whole disk.
inline std::shared_ptr<ResultSet> CompleteSearchOfWholeDiskImage(const std::filesystem::path& image,
                                                                 CRegistrySettings& settings)
{
    SearchSelection selection;
    PhysicalDiskEntry entry;
    entry.Kind = DiskSourceKind::PhysicalDiskImage;
    entry.Size = std::filesystem::file_size(image);
    entry.ImagePath = ondrevo::Utf8ToWide(image.string());
    selection.SelectedPhysicalDisks.push_back(entry);
    return CompleteSearchOfSelection(selection, settings);
}
