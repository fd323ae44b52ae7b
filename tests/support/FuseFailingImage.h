#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace ondrevo::test {

// A disk image served as a failing disk on a real read path: a FUSE file system (the program
// failing_sectors_fs) mounted read-only in a fresh temporary folder, with direct_io, shows the image
// as a regular file whose read requests fail with EIO where they touch one of the bad 512-byte
// sectors. The kernel hands it reads in pieces of 128 KiB at most, so a large read that meets a bad
// sector comes back short, and a read of the bad sector alone fails. Unmounted when destroyed, and
// by the file system itself should the thread that made it (a test's main thread) end first.
struct FuseFailingOptions
{
    // A wait before each failed request, as a dying disk's own retries take.
    std::chrono::milliseconds FailureDelay{0};
    // Whether the file system logs each read request (Calls).
    bool LogCalls = false;
};

// One read request the file system answered: where, how much, and the bytes served or -errno.
struct FuseReadCall
{
    uint64_t Offset = 0;
    uint64_t Size = 0;
    int64_t Result = 0;
};

class CFuseFailingImage
{
public:
    CFuseFailingImage(const std::filesystem::path& image, std::vector<uint64_t> badSectors,
                      const FuseFailingOptions& options = {});
    ~CFuseFailingImage();
    CFuseFailingImage(const CFuseFailingImage&) = delete;
    CFuseFailingImage& operator=(const CFuseFailingImage&) = delete;

    bool IsMounted() const { return m_mounted; }
    // Why it is not mounted (no /dev/fuse, no fusermount3, the program not built, its error output).
    const std::string& WhyNot() const { return m_whyNot; }
    // The served image: a regular file, usable wherever a disk image path is.
    const std::filesystem::path& Path() const { return m_served; }
    // Read requests of the image the file system answered so far, and those it failed.
    uint64_t ReadCount() const;
    uint64_t FailedReadCount() const;
    // The read requests of the image answered so far, in order (with LogCalls; else none).
    std::vector<FuseReadCall> Calls() const;
    // What the file system wrote to its standard error.
    std::string ErrorOutput() const;

private:
    bool Mount(const std::filesystem::path& image, const std::vector<uint64_t>& badSectors,
               const FuseFailingOptions& options);
    void Unmount();
    uint64_t Stat(const char* name) const;

    std::filesystem::path m_folder;
    std::filesystem::path m_mountPoint;
    std::filesystem::path m_served;
    pid_t m_child = -1;
    bool m_mounted = false;
    std::string m_whyNot;
};

// The failed requests among calls, each counted against the first of the bad sectors it touched
// (UINT64_MAX for one that touched none).
std::map<uint64_t, size_t> FailedCallsBySector(const std::vector<FuseReadCall>& calls,
                                               const std::set<uint64_t>& badSectors);

// How many of calls touched each of the bad sectors (a request that touches several counts for each):
// what each bad sector cost, as every request that touches one fails.
std::map<uint64_t, size_t> RequestsPerBadSector(const std::vector<FuseReadCall>& calls,
                                                const std::set<uint64_t>& badSectors);

// Each bad sector that more than most of calls touched, with the requests that did, one line a sector
// ("sector S asked N times: [OFFSET +SIZE RESULT] ..."): what a test that bounds the requests of a
// bad sector prints; empty when there is none.
std::string SectorsAskedMoreThan(const std::vector<FuseReadCall>& calls, const std::set<uint64_t>& badSectors,
                                 size_t most);

// Writes a copy of image to outPath with the given 512-byte sectors zeroed: what a run over the
// failing image must match, but for the bad sectors themselves.
void MakeZeroedTwin(const std::filesystem::path& image, const std::vector<uint64_t>& badSectors,
                    const std::filesystem::path& outPath);

// A read-only loop device over a file (a failing image served through FUSE, say), so that it is read
// as a block device is, through the kernel's block layer and page cache; detached when destroyed. A
// reason instead where none can be made here (not root, no losetup, no loop device free).
class CLoopDevice
{
public:
    // sectorBytes: the device's logical sector size (512, 4096).
    explicit CLoopDevice(const std::filesystem::path& file, uint32_t sectorBytes = 512);
    ~CLoopDevice();
    CLoopDevice(const CLoopDevice&) = delete;
    CLoopDevice& operator=(const CLoopDevice&) = delete;

    // The device's path; empty where none was made.
    const std::string& Device() const { return m_device; }
    const std::string& WhyNot() const { return m_whyNot; }

private:
    std::string m_device;
    std::string m_whyNot;
};

} // namespace ondrevo::test

// Skips the current test when the failing image could not be mounted here, saying why.
#define ONDREVO_REQUIRE_FUSE(failingImage)                                                                   \
    do {                                                                                                     \
        if (!(failingImage).IsMounted())                                                                     \
            GTEST_SKIP() << "no FUSE mount here: " << (failingImage).WhyNot();                               \
    } while (0)
