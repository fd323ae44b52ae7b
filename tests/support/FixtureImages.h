#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace ondrevo::test {

// The disk image tests/fixtures/images/<name>.img.gz, unpacked once into the build folder (again
// when the compressed file is newer). Safe when several test programs ask at once. Empty when the
// image is missing or cannot be unpacked.
std::filesystem::path FixtureImage(const std::string& name);

// Any gzip file (a third-party sample disk, say) unpacked into the build folder as fileName, in the
// same way and beside the fixture images.
std::filesystem::path UnpackedGzip(const std::filesystem::path& source, const std::string& fileName);

// One row of an image's manifest (tests/fixtures/images/<name>.tsv): what the image holds.
struct ManifestEntry
{
    std::string kind;  // "volume", "file", "folder" or "stream"
    int volume = 0;    // partition number; 0 for an image of one volume (or the whole disk's row)
    std::string path;  // UTF-8, '/' separators, "file:stream" for streams; a volume's file system
    uint64_t size = 0; // content bytes (a deleted file's before deletion); 0 for folders
    std::string md5;   // lower-case hex; empty for folders and volumes
    bool deleted = false;
    std::vector<std::string> tags;

    bool HasTag(const std::string& tag) const;
    // The value of a "key=value" tag (a volume's "start" or "type"), or empty.
    std::string TagValue(const std::string& key) const;
};

// The manifest's rows in file order; empty when it is missing.
std::vector<ManifestEntry> ReadManifest(const std::string& name);

// The names of every committed fixture image (without ".img.gz"), sorted.
std::vector<std::string> FixtureImageNames();

} // namespace ondrevo::test
