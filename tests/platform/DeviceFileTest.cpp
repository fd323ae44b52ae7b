#include "platform/DeviceFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <fstream>

#include "support/TestPaths.h"

namespace fs = std::filesystem;

namespace {

// Only regular files and block devices are opened as sources; the FIFO is held open at both ends
// here, so that a source opened the old way would not block the test but be handed back.
TEST(OpenSourceReadOnly, OpensFilesAndRefusesWhatIsNoFileOrDisk)
{
    const fs::path folder = ondrevo::test::BuildScratchDir() / ("device-file-" + std::to_string(::getpid()));
    fs::remove_all(folder);
    fs::create_directories(folder);
    std::ofstream(folder / "image.img") << "bytes";
    ASSERT_EQ(::mkfifo((folder / "pipe").c_str(), 0600), 0);
    const ondrevo::platform::CUniqueFd pipeEnds(::open((folder / "pipe").c_str(), O_RDWR | O_CLOEXEC));
    ASSERT_TRUE(pipeEnds.IsValid());

    const ondrevo::platform::CUniqueFd file = ondrevo::platform::OpenSourceReadOnly(folder / "image.img");
    ASSERT_TRUE(file.IsValid());
    EXPECT_EQ(::fcntl(file.Get(), F_GETFL) & (O_NONBLOCK | O_ACCMODE), O_RDONLY);

    for (const fs::path& refused : {folder / "pipe", folder, fs::path("/dev/null")}) {
        errno = 0;
        EXPECT_FALSE(ondrevo::platform::OpenSourceReadOnly(refused).IsValid()) << refused;
        EXPECT_EQ(errno, ENOTBLK) << refused;
    }
    errno = 0;
    EXPECT_FALSE(ondrevo::platform::OpenSourceReadOnly(folder / "missing.img").IsValid());
    EXPECT_EQ(errno, ENOENT);
    fs::remove_all(folder);
}

} // namespace
