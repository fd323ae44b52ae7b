#pragma once

#include <filesystem>
#include <string>

namespace ondrevo::test {

// The project's source folder (fixture scripts and compressed images live below it).
std::filesystem::path SourceDir();

// A scratch folder below the build folder for this test process, created on first use and removed
// when the process ends.
std::filesystem::path BuildScratchDir();

// A new folder below the system's temporary folder (TMPDIR, else /tmp) that every user may enter,
// named "<prefix>-XXXXXX": for a program the test runs as another user, who may not reach the build
// folder. The caller removes it.
std::filesystem::path NewTempDir(const std::string& prefix);

// A folder below the build folder shared by every test process and kept between runs, for what is
// costly to make again (unpacked fixture images). Write into it only through a rename.
std::filesystem::path BuildCacheDir();

// Third-party samples (../shared/testdata or $ONDREVO_TESTDATA); empty when absent, so a test
// using it can GTEST_SKIP().
std::filesystem::path TestDataDir();

} // namespace ondrevo::test

// Skips the current test when the third-party samples are not on this machine (scripts/test counts
// the tests skipped by this message).
#define ONDREVO_REQUIRE_TESTDATA()                                                                           \
    do {                                                                                                     \
        if (ondrevo::test::TestDataDir().empty())                                                            \
            GTEST_SKIP() << "third-party test data not present";                                             \
    } while (0)

// Skips the current test when the process may not mount a file system (a tmpfs) here (scripts/test
// counts and names the tests skipped by this message).
#define ONDREVO_REQUIRE_MOUNT(mounted)                                                                       \
    do {                                                                                                     \
        if (!(mounted))                                                                                      \
            GTEST_SKIP() << "no rights to mount a tmpfs here";                                               \
    } while (0)
