#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "DamagedSearch.h"
#include "ImageDamage.h"
#include "disk/BootSector.h"
#include "support/FixtureImages.h"
#include "support/TestPaths.h"

namespace fs = std::filesystem;
using namespace robustness;

namespace {

// Variants per image: a few in the suite (one of an image above 64 MiB); the large run
// (ctest -L long) sets more.
unsigned VariantCount(size_t imageBytes)
{
    const char* text = std::getenv("ONDREVO_DAMAGED_VARIANTS");
    if (text != nullptr && std::atoi(text) > 0)
        return static_cast<unsigned>(std::atoi(text));
    return imageBytes > (64u << 20) ? 1 : 2;
}

// Reads a whole file; a file that cannot be opened fails the test rather than reading as empty,
// so a failed read is never mistaken for a changed image.
std::vector<uint8_t> ReadBytes(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    EXPECT_TRUE(in.is_open()) << "cannot open " << path << ": " << std::strerror(errno);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteBytes(const fs::path& path, const std::vector<uint8_t>& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    out.close();
    ASSERT_TRUE(out.good()) << "cannot write " << path << ": " << std::strerror(errno);
}

size_t OpenDescriptorCount()
{
    return static_cast<size_t>(
        std::distance(fs::directory_iterator("/proc/self/fd"), fs::directory_iterator()));
}

// A seed that depends only on the image's name and the variant's number.
uint64_t SeedOf(const std::string& name, unsigned variant)
{
    uint64_t hash = 0xcbf29ce484222325ull;
    for (char c : name)
        hash = (hash ^ static_cast<uint8_t>(c)) * 0x100000001b3ull;
    return hash ^ (uint64_t{variant} * 0x9E3779B97F4A7C15ull);
}

class DamagedImages : public ::testing::TestWithParam<std::string>
{
};

// Each variant of the image, damaged in the structures a search reads, is searched and everything
// found is recovered: the run ends, the image is never written and nothing lands outside the result
// folder.
TEST_P(DamagedImages, SearchAndRecoveryEndWithNothingOutsideTheResultFolder)
{
    const std::string name = GetParam();
    const fs::path original = ondrevo::test::FixtureImage(name);
    ASSERT_FALSE(original.empty()) << name;
    const std::vector<uint8_t> pristine = ReadBytes(original);
    ASSERT_GE(pristine.size(), 512u);
    const std::vector<Structure> structures = FindStructures(pristine);
    ASSERT_FALSE(structures.empty()) << name;
    const FileSystemKind kind = RecogniseBootSector(pristine.data());
    const bool partitioned = kind == FileSystemKind::Unknown;

    const fs::path base =
        ondrevo::test::BuildScratchDir() / ("damaged-" + name + "-" + std::to_string(::getpid()));
    size_t itemsFound = 0;
    unsigned variantsOnTmpfs = 0;
    uint64_t largestFile = 0;
    // ONDREVO_DAMAGED_VARIANT=N runs variant N alone, to reproduce what a failure names.
    const char* only = std::getenv("ONDREVO_DAMAGED_VARIANT");
    const unsigned first = only != nullptr ? static_cast<unsigned>(std::atoi(only)) : 0;
    const unsigned end = only != nullptr ? first + 1 : VariantCount(pristine.size());
    for (unsigned variant = first; variant < end; ++variant) {
        std::vector<uint8_t> image = pristine;
        const Damage damage = DamageImage(image, structures, SeedOf(name, variant));
        std::string description = name + " variant " + std::to_string(variant) + ":";
        for (const std::string& step : damage.Steps)
            description += " [" + step + "]";
        SCOPED_TRACE(description);

        fs::remove_all(base);
        const fs::path folder = base / "variant";
        fs::create_directories(folder);
        const fs::path path = folder / (name + ".img");
        ASSERT_NO_FATAL_FAILURE(WriteBytes(path, image));
        const size_t descriptorsBefore = OpenDescriptorCount();

        const RecoveryOutcome outcome =
            SearchAndRecover(SourcesOf(path, partitioned, kind), folder, description);
        itemsFound += outcome.ItemsFound;
        EXPECT_TRUE(outcome.Strays.empty()) << outcome.Strays.front();
        EXPECT_LE(outcome.FilesDone + outcome.FilesFailed, outcome.ItemsFound);
        // A file of the image is never larger than the image, and the undeletes never wrote until
        // the result folder was full: a damaged size is no reason to write zeros.
        EXPECT_TRUE(outcome.Oversized.empty()) << outcome.Oversized.front();
        EXPECT_TRUE(outcome.RefusedWrites.empty()) << outcome.RefusedWrites.front();
        if (outcome.OnTmpfs)
            ++variantsOnTmpfs;
        largestFile = std::max(largestFile, outcome.LargestFile);
        const bool unchanged = ReadBytes(path) == image;
        EXPECT_TRUE(unchanged) << "the image was written";
        if (!unchanged && std::getenv("ONDREVO_DAMAGED_KEEP")) {
            fs::copy_file(path, base.parent_path() / (name + "-after.img"),
                          fs::copy_options::overwrite_existing);
            WriteBytes(base.parent_path() / (name + "-before.img"), image);
        }
        // A damaged image never leaves a descriptor open behind a search or a recovery.
        EXPECT_EQ(OpenDescriptorCount(), descriptorsBefore);
        // Nothing beside the variant's own folder.
        EXPECT_EQ(std::distance(fs::directory_iterator(base), fs::directory_iterator()), 1);
    }
    fs::remove_all(base);
    RecordProperty("items_found", std::to_string(itemsFound));
    RecordProperty("variants_on_tmpfs", std::to_string(variantsOnTmpfs));
    RecordProperty("largest_file", std::to_string(largestFile));
    // Volumes whose deleted files a Fast Search finds keep some of them through their damage, so a
    // run that found nothing at all searched nothing.
    static const std::set<std::string> kWithFinds = {
        "fat16", "fat32", "fat16-one-fat", "ntfs", "disk-3primary", "disk-4primary", "disk-extended"};
    if (kWithFinds.count(name) != 0) {
        EXPECT_GT(itemsFound, 0u);
    }
}

INSTANTIATE_TEST_SUITE_P(AllFixtures, DamagedImages, ::testing::ValuesIn(ondrevo::test::FixtureImageNames()),
                         [](const ::testing::TestParamInfo<std::string>& info) {
                             std::string name = info.param;
                             for (char& c : name)
                                 if (!std::isalnum(static_cast<unsigned char>(c)))
                                     c = '_';
                             return name;
                         });

} // namespace
