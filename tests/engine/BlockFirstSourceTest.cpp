#include "engine/complete/BlockFirstSource.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "support/TestPaths.h"

namespace {

namespace fs = std::filesystem;

// Whatever part of a read the block holds, the bytes placed are the volume's: from the block where
// it knows them (here: different bytes from the file's, to tell which was read), from the file past
// what it knows, and nothing past the file's end.
TEST(BlockFirstSource, TakesWhatTheBlockKnowsAndReadsTheRest)
{
    const fs::path dir = ondrevo::test::NewTempDir("block-first");
    const fs::path path = dir / "volume.img";
    std::string volume(8192, '\0');
    for (size_t i = 0; i < volume.size(); ++i)
        volume[i] = static_cast<char>('a' + i % 26);
    std::ofstream(path, std::ios::binary).write(volume.data(), static_cast<std::streamsize>(volume.size()));
    const int handle = open(path.c_str(), O_RDONLY);
    ASSERT_GE(handle, 0);

    // The block holds bytes 1024 .. 3071 of the volume, as upper case; it knows only 1536 of them.
    std::string block = volume.substr(1024, 2048);
    for (char& c : block)
        c = static_cast<char>(c - 'a' + 'A');
    CBlockFirstSource source(handle, 1024, reinterpret_cast<const uint8_t*>(block.data()), 1536);

    struct Case
    {
        uint64_t position;
        uint32_t count;
        uint32_t fromBlock; // bytes that come from the block
        uint32_t placed;
    };
    for (const Case& c : {Case{1024, 100, 100, 100}, Case{2400, 300, 160, 300}, Case{100, 50, 0, 50},
                          Case{1000, 100, 0, 100}, Case{8100, 200, 0, 92}}) {
        SCOPED_TRACE(c.position);
        std::string placed(c.count, '?');
        ASSERT_EQ(source.ReadAt(c.position, reinterpret_cast<uint8_t*>(placed.data()), c.count), c.placed);
        if (c.fromBlock != 0) {
            EXPECT_EQ(placed.substr(0, c.fromBlock), block.substr(c.position - 1024, c.fromBlock));
        }
        EXPECT_EQ(placed.substr(c.fromBlock, c.placed - c.fromBlock),
                  volume.substr(c.position + c.fromBlock, c.placed - c.fromBlock));
    }
    close(handle);
    fs::remove_all(dir);
}

} // namespace
