/*
 * Unpacks gzip-compressed disk images into a cache folder of the build and reads their manifests.
 * UnpackedGzip reuses an unpacked copy that is not older than its source; otherwise Unpack writes
 * a temporary file that is renamed into place. FixtureImage applies it to the fixture folder.
 * ReadManifest parses rows of seven tab-separated fields, and the tag methods of ManifestEntry
 * look into the comma-separated last one.
 */
#include "support/FixtureImages.h"

#include <algorithm>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <system_error>
#include <thread>
#include <unistd.h>
#include <zlib.h>

#include "support/TestPaths.h"

namespace ondrevo::test {
namespace {

std::filesystem::path ImagesDir()
{
    return SourceDir() / "tests" / "fixtures" / "images";
}

bool AllZero(const char* data, size_t size)
{
    return std::all_of(data, data + size, [](char c) { return c == 0; });
}

// Unpacks into target, leaving zero blocks as holes so large, mostly empty disks stay cheap.
bool Unpack(const std::filesystem::path& source, const std::filesystem::path& target)
{
    gzFile in = gzopen(source.c_str(), "rb");
    if (!in)
        return false;
    const int out = open(target.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    bool ok = out >= 0;
    // Only a chunk read that is all zero becomes a hole, so a zero run shorter than a chunk is
    // still written.
    std::vector<char> block(1 << 16);
    off_t position = 0;
    while (ok) {
        const int got = gzread(in, block.data(), static_cast<unsigned>(block.size()));
        if (got < 0)
            ok = false;
        if (got <= 0)
            break;
        // Writing at an explicit position lets skipped chunks stay holes; position still advances
        // over them.
        if (!AllZero(block.data(), static_cast<size_t>(got)))
            ok = pwrite(out, block.data(), static_cast<size_t>(got), position) == got;
        position += got;
    }
    gzclose(in);
    if (out >= 0) {
        // Sets the length to all bytes unpacked, so trailing zero chunks that were never written
        // still count: a 1 MiB all-zero image writes nothing and gets its 1048576 bytes from this
        // call alone.
        ok = ok && ftruncate(out, position) == 0;
        // close runs even when ok is already false, so the descriptor is not left open.
        ok = close(out) == 0 && ok;
    }
    return ok;
}

// getline yields no field after a trailing separator, so one is added: "a,b," gives a, b and an
// empty field, keeping an empty last column countable. Empty text gives no fields.
std::vector<std::string> Split(const std::string& text, char separator)
{
    std::vector<std::string> parts;
    std::string part;
    std::istringstream stream(text);
    while (std::getline(stream, part, separator))
        parts.push_back(part);
    if (!text.empty() && text.back() == separator)
        parts.emplace_back();
    return parts;
}

} // namespace

std::filesystem::path FixtureImage(const std::string& name)
{
    return UnpackedGzip(ImagesDir() / (name + ".img.gz"), name + ".img");
}

std::filesystem::path UnpackedGzip(const std::filesystem::path& source, const std::string& fileName)
{
    std::error_code ec;
    const auto sourceTime = std::filesystem::last_write_time(source, ec);
    if (ec)
        return {};
    const std::filesystem::path dir = BuildCacheDir() / "fixture-images";
    std::filesystem::create_directories(dir, ec);
    const std::filesystem::path target = dir / fileName;
    const auto targetTime = std::filesystem::last_write_time(target, ec);
    // Fresh when the unpacked copy is at least as new as the source; failing to read its time, as
    // when there is no copy yet, leads to unpacking.
    if (!ec && targetTime >= sourceTime)
        return target;

    // Each process unpacks into its own file and renames it into place, so a reader never sees
    // a half-written image.
    std::ostringstream temp;
    // Process id and thread id make the temporary name unique to each unpacking thread.
    temp << fileName << ".tmp." << getpid() << "." << std::this_thread::get_id();
    const std::filesystem::path tempPath = dir / temp.str();
    if (!Unpack(source, tempPath)) {
        std::filesystem::remove(tempPath, ec);
        return {};
    }
    // A rename within one folder replaces target in one step, so a concurrent reader sees the old
    // file or the new one.
    std::filesystem::rename(tempPath, target, ec);
    if (ec) {
        std::filesystem::remove(tempPath, ec);
        return {};
    }
    return target;
}

bool ManifestEntry::HasTag(const std::string& tag) const
{
    return std::find(tags.begin(), tags.end(), tag) != tags.end();
}

std::string ManifestEntry::TagValue(const std::string& key) const
{
    for (const std::string& tag : tags)
        if (tag.size() > key.size() && tag.compare(0, key.size(), key) == 0 && tag[key.size()] == '=')
            return tag.substr(key.size() + 1);
    return {};
}

std::vector<ManifestEntry> ReadManifest(const std::string& name)
{
    std::vector<ManifestEntry> entries;
    std::ifstream in(ImagesDir() / (name + ".tsv"));
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#')
            continue;
        const std::vector<std::string> fields = Split(line, '\t');
        // Rows with any other number of fields are skipped silently.
        if (fields.size() != 7)
            continue;
        ManifestEntry entry;
        entry.kind = fields[0];
        entry.volume = std::stoi(fields[1]);
        entry.path = fields[2];
        // "-" marks a missing size or hash.
        entry.size = fields[3] == "-" ? 0 : std::stoull(fields[3]);
        entry.md5 = fields[4] == "-" ? "" : fields[4];
        entry.deleted = fields[5] == "deleted";
        // An empty tag field gives no tags rather than one empty tag.
        if (!fields[6].empty())
            entry.tags = Split(fields[6], ',');
        entries.push_back(std::move(entry));
    }
    return entries;
}

std::vector<std::string> FixtureImageNames()
{
    std::vector<std::string> names;
    std::error_code ec;
    for (const auto& file : std::filesystem::directory_iterator(ImagesDir(), ec)) {
        const std::string fileName = file.path().filename().string();
        const std::string suffix = ".img.gz";
        // The name must be longer than the suffix, so a file named just ".img.gz" is left out; a
        // missing folder gives an empty list through ec.
        if (fileName.size() > suffix.size() && fileName.ends_with(suffix))
            names.push_back(fileName.substr(0, fileName.size() - suffix.size()));
    }
    std::sort(names.begin(), names.end());
    return names;
}

} // namespace ondrevo::test
