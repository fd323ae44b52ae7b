// Content detection, size from content and the previews over the crafted files that once stalled a
// search or made a preview allocate gigabytes: a 4 MiB chain of empty TIFF directories, a 91 KB
// Word document whose 2,000 pieces each name its whole text stream, and a Photoshop header whose
// raw size wraps. For each step the best time of several runs; then the text the document gives
// and the process's peak memory. Then a Complete Search of each crafted volume image (all those the
// script writes, or the ones named after the folder): a FAT16 volume whose free clusters each begin
// with a GIF header, NTFS volumes whose boot sector claims 2^32 or 2^40 sectors; its time and the
// items found. Then, when FOLDER holds them, FAT32 volumes of one-sector clusters holding 80,000 and
// 180,000 empty folders that no entry names: a Complete Search of each as a volume and as a whole
// disk, its time and the bytes it read. Last line: key=value figures.
//
// When FOLDER/chains holds the FAT16 volumes of make-chain-volumes.py, their Complete Searches
// follow too (each data sector a GIF, JPEG or QuickTime header whose blocks run on through the
// sectors after it, and the control whose GIFs each end in their own sector): the time should grow
// with the volume, not with its square. So do those of FOLDER/sizewalks (make-size-walk-volumes.py:
// headers whose counts run on through the sectors after them, one walk through many short steps).
// So do those of kNestedWalkImages that FOLDER/chains holds (make-camera-walk-volumes.py FOLDER/chains).
//
//   tests/fixtures/formats/make-hostile.py FOLDER
//   tests/fixtures/formats/make-chain-volumes.py FOLDER/chains
//   tests/fixtures/formats/make-size-walk-volumes.py FOLDER/sizewalks
//   hostile_bench FOLDER [IMAGE...]   ("disk:IMAGE" searches the image as a whole disk)
//   tests/fixtures/make_empty_folders.py --lost FOLDER/empty-folders-80000-fat32.img 80000 48
//   tests/fixtures/make_empty_folders.py --lost FOLDER/empty-folders-180000-fat32.img 180000 99
#include "BenchMeasures.h"
#include "PrivateBenchFolder.h"
#include "VolumeImageSearch.h"
#include "disk/LogicalDisk.h"
#include "engine/FoundItemIntake.h"
#include "engine/SearchEngine.h"
#include "filesystems/DataReader.h"
#include "formats/FileTypes.h"
#include "formats/detect/DetectFileSize.h"
#include "formats/detect/DetectFileType.h"
#include "formats/images/TiffParser.h"
#include "formats/office/DocumentText.h"
#include "foundation/RegistrySettings.h"
#include "platform/Clock.h"
#include "platform/TextEncoding.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;
constexpr int kRuns = 5;

std::vector<uint8_t> ReadBytes(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// FAT32 volumes whose many empty folders each take one cluster (make_empty_folders.py --lost).
const char* const kEmptyFolderImages[] = {"empty-folders-80000-fat32.img", "empty-folders-180000-fat32.img"};

const char* const kCraftedImages[] = {"gif-flood-fat16.img", "ntfs-claims-2^32-sectors.img",
                                      "ntfs-claims-2^40-sectors.img"};

// Volumes whose every sector starts a picture whose blocks run on to the volume's end, at three sizes,
// and the control of the largest size; searched when FOLDER/chains holds them.
const char* const kChainImages[] = {
    "chains/gif-chain-4mib.img",        "chains/gif-chain-8mib.img",      "chains/gif-chain-16mib.img",
    "chains/jpeg-chain-4mib.img",       "chains/jpeg-chain-8mib.img",     "chains/jpeg-chain-16mib.img",
    "chains/jpeg-scan-chain-16mib.img", "chains/mov-chain-4mib.img",      "chains/mov-chain-8mib.img",
    "chains/mov-chain-16mib.img",       "chains/zip-chain-4mib.img",      "chains/zip-chain-8mib.img",
    "chains/zip-chain-16mib.img",       "chains/gif-own-sector-16mib.img"};

const char* const kSizeWalkImages[] = {
    "sizewalks/pe-every-sector-16mib.img",      "sizewalks/icon-every-sector-16mib.img",
    "sizewalks/font-every-sector-16mib.img",    "sizewalks/psd-every-sector-16mib.img",
    "sizewalks/jpeg-tiny-scans-16mib.img",      "sizewalks/jpeg-tiny-scans-full-16mib.img",
    "sizewalks/gif-image-comments-16mib.img",   "sizewalks/gif-image-chain-16mib.img",
    "sizewalks/jpeg-scans-to-padding-16mib.img"};

// Headers nested in one another's files: TIFF strip arrays that hold the headers after them
// (make-camera-walk-volumes.py), compound file headers that all name one FAT or one directory chain
// (make-chain-volumes.py); each searched when FOLDER/chains holds it.
const char* const kNestedWalkImages[] = {"chains/tiff-fitting-strips-every-64th-16mib.img",
                                         "chains/cfb-shared-fat-16mib.img",
                                         "chains/cfb-directory-chain-16mib.img"};
// Chains whose every header's walk jumps far on inside the reader's window (the section of its own in
// make-chain-volumes.py), searched when FOLDER/chains holds them: each should read about the volume.
const char* const kFarChainImages[] = {"chains/mov-far-chain-16mib.img", "chains/jpeg-far-chain-16mib.img",
                                       "chains/zip-far-chain-16mib.img"};

// One Complete Search of a volume image (or of an image of a whole disk), with a private settings
// file; the number of items found.
size_t CompleteSearch(const fs::path& image, const fs::path& settingsFile, bool wholeDisk = false)
{
    CRegistrySettings settings(settingsFile);
    settings.Load(L"SOFTWARE\\Kelvarn\\Ondrevo");
    const auto set = wholeDisk ? CompleteSearchOfWholeDiskImage(image, settings)
                               : CompleteSearchOfVolumeImage(image, settings);
    return set ? set->Count() : 0;
}

// The Complete Searches of the volumes of many empty folders in folder, as volumes and as whole
// disks, with a settings file in work: time, bytes read and items of each; their key=value figures.
std::string EmptyFolderSearches(const fs::path& folder, const fs::path& work)
{
    std::string figures;
    for (const char* name : kEmptyFolderImages) {
        const fs::path image = folder / name;
        if (!fs::exists(image)) {
            std::printf("%s: not made (tests/fixtures/make_empty_folders.py --lost)\n", name);
            continue;
        }
        const double volumeMiB = static_cast<double>(fs::file_size(image)) / (1024.0 * 1024.0);
        for (const bool wholeDisk : {false, true}) {
            const fs::path settingsFile = work / "settings.xml";
            const double readBefore = MiBRead();
            const int64_t started = ondrevo::platform::MonotonicMilliseconds();
            const size_t items = CompleteSearch(image, settingsFile, wholeDisk);
            const double seconds =
                static_cast<double>(ondrevo::platform::MonotonicMilliseconds() - started) / 1000.0;
            const double readMiB = MiBRead() - readBefore;
            fs::remove(settingsFile);
            const char* how = wholeDisk ? "whole disk" : "volume";
            std::printf("complete search of %s (%.0f MiB) as a %s: %.2f s, %.0f MiB read (%.1fx the "
                        "image), %zu items\n",
                        name, volumeMiB, how, seconds, readMiB, readMiB / volumeMiB, items);
            std::string key = fs::path(name).stem().string() + (wholeDisk ? "_disk" : "_volume");
            std::replace(key.begin(), key.end(), '-', '_');
            figures += " " + key + "_search_s=" + std::to_string(seconds) + " " + key +
                       "_read_mib=" + std::to_string(static_cast<long long>(readMiB));
        }
    }
    return figures;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr,
                     "usage: %s FOLDER [IMAGE...] (written by tests/fixtures/formats/make-hostile.py)\n",
                     argv[0]);
        return 2;
    }
    const fs::path folder = argv[1];
    const std::vector<uint8_t> tiff = ReadBytes(folder / "tiff-directory-chain.tif");
    const std::vector<uint8_t> doc = ReadBytes(folder / "doc-pieces-name-the-stream.doc");
    const std::vector<uint8_t> psd = ReadBytes(folder / "psd-size-wraps.psd");
    if (tiff.empty() || doc.empty() || psd.empty()) {
        std::fprintf(stderr, "%s lacks the crafted files\n", folder.c_str());
        return 1;
    }

    CDataReader reader;
    const double tiffDetectMs = BestMs(kRuns, [&] {
        reader.OpenMemory(tiff.data(), tiff.size());
        DetectFileType(reader);
    });
    const double tiffSizeMs = BestMs(kRuns, [&] {
        reader.OpenMemory(tiff.data(), tiff.size());
        DetectFileSize(*theFileTypes.TypeOf(DetectedType::Tiff), reader);
    });
    const double tiffPreviewMs = BestMs(kRuns, [&] {
        reader.OpenMemory(tiff.data(), tiff.size());
        CTiffParser parser;
        parser.Parse(reader);
        uint32_t offset = 0, length = 0, orientation = 0;
        parser.GetPreview(offset, length, orientation);
    });
    size_t rtfBytes = 0;
    const double docPreviewMs = BestMs(kRuns, [&] {
        CDocumentText text;
        std::string rtf;
        if (text.Open(doc.data(), doc.size()) == 0)
            text.GetRtf(rtf);
        rtfBytes = rtf.size();
    });
    uint32_t psdSize = 0;
    const double psdSizeMs = BestMs(kRuns, [&] {
        reader.OpenMemory(psd.data(), psd.size());
        psdSize = DetectFileSize(*theFileTypes.TypeOf(DetectedType::Psd), reader);
    });

    std::printf("tiff chain (%zu bytes): detect %.3f ms, size %.3f ms, raw preview %.3f ms\n", tiff.size(),
                tiffDetectMs, tiffSizeMs, tiffPreviewMs);
    std::printf("doc pieces (%zu bytes): text preview %.3f ms, %zu bytes of RTF\n", doc.size(), docPreviewMs,
                rtfBytes);
    std::printf("psd header (%zu bytes): size %.3f ms, %u bytes\n", psd.size(), psdSizeMs, psdSize);

    std::vector<std::string> images(argv + 2, argv + argc);
    if (images.empty()) {
        images.assign(std::begin(kCraftedImages), std::end(kCraftedImages));
        if (fs::exists(folder / "chains"))
            images.insert(images.end(), std::begin(kChainImages), std::end(kChainImages));
        if (fs::exists(folder / "sizewalks"))
            images.insert(images.end(), std::begin(kSizeWalkImages), std::end(kSizeWalkImages));
        for (const char* nested : kNestedWalkImages)
            if (fs::exists(folder / nested))
                images.emplace_back(nested);
        for (const char* far : kFarChainImages)
            if (fs::exists(folder / far))
                images.emplace_back(far);
    }
    const fs::path work = MakePrivateBenchFolder("hostile-bench");
    if (work.empty()) {
        std::fprintf(stderr, "no private folder for the settings could be made\n");
        return 1;
    }
    std::string searchFigures;
    for (const std::string& named : images) {
        // "disk:IMAGE": the image searched as a whole disk.
        const bool wholeDisk = named.starts_with("disk:");
        const std::string name = wholeDisk ? named.substr(5) : named;
        const fs::path image = folder / name;
        if (!fs::exists(image)) {
            std::fprintf(stderr, "%s lacks %s\n", folder.c_str(), name.c_str());
            fs::remove_all(work);
            return 1;
        }
        const fs::path settingsFile = work / "settings.xml";
        const double readBefore = MiBRead();
        const int64_t started = ondrevo::platform::MonotonicMilliseconds();
        const size_t items = CompleteSearch(image, settingsFile, wholeDisk);
        const double seconds =
            static_cast<double>(ondrevo::platform::MonotonicMilliseconds() - started) / 1000.0;
        fs::remove(settingsFile);
        std::printf("complete search of %s%s: %.2f s, %.0f MiB read, %zu items\n", name.c_str(),
                    wholeDisk ? " as a whole disk" : "", seconds, MiBRead() - readBefore, items);
        std::string key = fs::path(name).stem().string() + (wholeDisk ? "_disk" : "");
        std::replace_if(
            key.begin(), key.end(), [](char c) { return c == '-' || c == '^'; }, '_');
        searchFigures += " " + key + "_search_s=" + std::to_string(seconds);
    }
    searchFigures += EmptyFolderSearches(folder, work);
    std::printf(
        "tiff_detect_ms=%.3f tiff_size_ms=%.3f tiff_preview_ms=%.3f doc_preview_ms=%.3f doc_rtf_bytes=%zu "
        "psd_size_ms=%.3f psd_size=%u%s peak_rss_mib=%.1f\n",
        tiffDetectMs, tiffSizeMs, tiffPreviewMs, docPreviewMs, rtfBytes, psdSizeMs, psdSize,
        searchFigures.c_str(), PeakRssMiB());
    fs::remove_all(work);
    return 0;
}
