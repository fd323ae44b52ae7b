/*
 * Serves a disk image through a separate FUSE program that fails reads of chosen sectors, and sets
 * up read-only loop devices with losetup. CFuseFailingImage writes the bad sectors to a file in a
 * temporary folder, starts the program with a pipe it signals once mounted, and checks that the
 * served file has the image's size. Counters come from the mount's .stats file and calls from a
 * log the program writes. Unmount undoes whatever part of a mount exists, and the constructor
 * calls it when mounting fails. The free functions summarize a call log per bad sector, and
 * MakeZeroedTwin copies the image with those sectors zeroed.
 */
#include "support/FuseFailingImage.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <optional>
#include <sstream>

#include "support/ChildProgram.h"
#include "support/ExternalTool.h"
#include "support/TestPaths.h"

namespace ondrevo::test {

namespace fs = std::filesystem;

namespace {

// How long the mount may take to answer, and the file system to end once unmounted: far more than
// either needs, to bound a wait that should never come.
constexpr auto MountWait = std::chrono::seconds(30);
constexpr auto EndWait = std::chrono::seconds(10);

// Empty when the file cannot be read.
std::string ReadText(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// A folder is a mount point when its device differs from its parent's.
bool IsMountPoint(const fs::path& path)
{
    struct stat point
    {
    }, parent{};
    return ::stat(path.c_str(), &point) == 0 && ::stat(path.parent_path().c_str(), &parent) == 0 &&
           point.st_dev != parent.st_dev;
}

// Waits for the child to end, up to the limit; true when it did. The wait is on a descriptor the
// kernel marks readable when the child ends.
bool WaitForChild(pid_t child, std::chrono::steady_clock::duration limit)
{
    // The descriptor polls readable once the child ends. Without pidfd_open the result is a single
    // check that does not wait.
    const int ended = static_cast<int>(::syscall(SYS_pidfd_open, child, 0));
    if (ended < 0)
        return waitpid(child, nullptr, WNOHANG) != 0;
    const auto deadline = std::chrono::steady_clock::now() + limit;
    bool done = false;
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        pollfd wait{ended, POLLIN, 0};
        // A deadline already past gives a timeout of 0, a single check; an interrupted poll
        // restarts with the time left.
        const int ready = ::poll(&wait, 1, static_cast<int>(std::max<int64_t>(left.count(), 0)));
        if (ready < 0 && errno == EINTR)
            continue;
        done = ready > 0;
        break;
    }
    ::close(ended);
    if (done)
        waitpid(child, nullptr, 0);
    return done;
}

std::vector<std::string> ChildEnvironment()
{
    std::vector<std::string> environment;
    // The program sees only PATH and the sanitizer options, not the rest of the test's
    // environment.
    for (const char* name : {"PATH", "ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS"}) {
        if (const char* value = std::getenv(name))
            environment.push_back(std::string(name) + "=" + value);
    }
    return environment;
}

} // namespace

CFuseFailingImage::CFuseFailingImage(const fs::path& image, std::vector<uint64_t> badSectors,
                                     const FuseFailingOptions& options)
{
    m_mounted = Mount(image, badSectors, options);
    // A failed mount may already have made the folder or started the program; Unmount removes what
    // exists.
    if (!m_mounted)
        Unmount();
}

CFuseFailingImage::~CFuseFailingImage()
{
    Unmount();
}

bool CFuseFailingImage::Mount(const fs::path& image, const std::vector<uint64_t>& badSectors,
                              const FuseFailingOptions& options)
{
#ifndef ONDREVO_FAILING_SECTORS_FS
    m_whyNot =
        "failing_sectors_fs was not built (pkg-config found no fuse3; scripts/install-deps installs it)";
    return false;
#else
    const fs::path program = ONDREVO_FAILING_SECTORS_FS;
    if (::access(program.c_str(), X_OK) != 0) {
        m_whyNot = "failing_sectors_fs was not built: " + program.string();
        return false;
    }
    // Opening /dev/fuse only probes that the device is usable; it is closed at once.
    const int device = ::open("/dev/fuse", O_RDWR | O_CLOEXEC);
    if (device < 0) {
        m_whyNot = std::string("cannot open /dev/fuse: ") + std::strerror(errno);
        return false;
    }
    ::close(device);
    if (!ToolAvailable("fusermount3")) {
        m_whyNot = "fusermount3 is not on PATH (scripts/install-deps installs fuse3)";
        return false;
    }
    std::error_code error;
    if (!fs::is_regular_file(image, error)) {
        m_whyNot = "no image " + image.string();
        return false;
    }

    m_folder = NewTempDir("ondrevo-fuse");
    m_mountPoint = m_folder / "mnt";
    fs::create_directory(m_mountPoint);
    // One sector number per line, handed to the program by path.
    const fs::path badFile = m_folder / "bad-sectors";
    {
        std::ofstream out(badFile);
        for (uint64_t sector : badSectors)
            out << sector << '\n';
    }
    int ready[2];
    if (pipe2(ready, O_CLOEXEC) != 0) {
        m_whyNot = std::string("no pipe: ") + std::strerror(errno);
        return false;
    }
    // Clears close-on-exec on the write end only, so it survives the exec as keepFd and is named
    // by number in the last argument, while the read end stays with the test.
    fcntl(ready[1], F_SETFD, 0);
    std::vector<std::string> arguments = {program.string()};
    if (options.FailureDelay.count() > 0) {
        arguments.push_back("--failure-delay-ms");
        arguments.push_back(std::to_string(options.FailureDelay.count()));
    }
    if (options.LogCalls) {
        arguments.push_back("--call-log");
        arguments.push_back((m_folder / "calls").string());
    }
    // Options come first, then the image's absolute path, the sector file, the mount point and the
    // descriptor number.
    for (const std::string& argument :
         {fs::absolute(image).string(), badFile.string(), m_mountPoint.string(), std::to_string(ready[1])})
        arguments.push_back(argument);
    m_child = StartChild(arguments, ChildEnvironment(), m_folder / "fs.log", ready[1]);
    ::close(ready[1]);

    // The file system writes a byte once the mount answers; the pipe closes without it when it
    // ends first.
    pollfd wait{ready[0], POLLIN, 0};
    // With the parent's write end closed the child holds the only one, so if it exits before
    // mounting, read returns 0 instead of blocking and got stays below 1.
    const auto deadline = std::chrono::steady_clock::now() + MountWait;
    char byte = 0;
    ssize_t got = -1;
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        // When the deadline passes got stays -1 and the mount counts as failed.
        if (left.count() <= 0)
            break;
        const int polled = ::poll(&wait, 1, static_cast<int>(left.count()));
        if (polled < 0 && errno == EINTR)
            continue;
        if (polled > 0)
            got = ::read(ready[0], &byte, 1);
        break;
    }
    ::close(ready[0]);
    // A negative m_child means fork failed.
    if (m_child < 0 || got != 1) {
        m_whyNot = "failing_sectors_fs did not mount: " + ErrorOutput();
        return false;
    }
    m_served = m_mountPoint / image.filename();
    struct stat served
    {
    };
    // The image must appear under its own file name at the mount's root as a regular file of the
    // image's size; anything else counts as a failed mount.
    if (::stat(m_served.c_str(), &served) != 0 || !S_ISREG(served.st_mode) ||
        static_cast<uintmax_t>(served.st_size) != fs::file_size(image)) {
        m_whyNot = "the mount does not serve " + image.filename().string() + ": " + ErrorOutput();
        return false;
    }
    return true;
#endif
}

void CFuseFailingImage::Unmount()
{
    if (m_child > 0) {
        // A lazy unmount when a file of the mount is still open (a test that failed half-way).
        bool unmounted = !IsMountPoint(m_mountPoint) || RunTool({"fusermount3", "-u", m_mountPoint.string()});
        if (!unmounted)
            RunTool({"fusermount3", "-u", "-z", m_mountPoint.string()});
        // After a lazy unmount the file system would serve the open file on; it is ended instead.
        if (!unmounted || !WaitForChild(m_child, EndWait))
            StopChild(m_child);
        m_child = -1;
    }
    m_mounted = false;
    // The folder is removed only once the mount point is no longer a mount, so remove_all does not
    // descend into a live mount; otherwise it is kept and m_folder stays set.
    if (!m_folder.empty() && !IsMountPoint(m_mountPoint)) {
        std::error_code error;
        fs::remove_all(m_folder, error);
        m_folder.clear();
    }
}

std::string CFuseFailingImage::ErrorOutput() const
{
    return m_folder.empty() ? std::string() : ReadText(m_folder / "fs.log");
}

uint64_t CFuseFailingImage::Stat(const char* name) const
{
    if (!m_mounted)
        return 0;
    // Whitespace-separated name and value pairs; 0 when not mounted or when the name is absent.
    std::istringstream text(ReadText(m_mountPoint / ".stats"));
    std::string key;
    uint64_t value = 0;
    while (text >> key >> value) {
        if (key == name)
            return value;
    }
    return 0;
}

uint64_t CFuseFailingImage::ReadCount() const
{
    return Stat("reads");
}

uint64_t CFuseFailingImage::FailedReadCount() const
{
    return Stat("failed");
}

std::vector<FuseReadCall> CFuseFailingImage::Calls() const
{
    std::vector<FuseReadCall> calls;
    if (m_folder.empty())
        return calls;
    std::ifstream in(m_folder / "calls");
    FuseReadCall call;
    // Triples of offset, size and result, one call each; reading stops at the first that does not
    // parse. Empty without a call log.
    while (in >> call.Offset >> call.Size >> call.Result)
        calls.push_back(call);
    return calls;
}

std::map<uint64_t, size_t> FailedCallsBySector(const std::vector<FuseReadCall>& calls,
                                               const std::set<uint64_t>& badSectors)
{
    std::map<uint64_t, size_t> failures;
    for (const FuseReadCall& call : calls) {
        if (call.Result >= 0)
            continue;
        // Each failed call counts once, under the first bad sector its byte range touches, or
        // under UINT64_MAX when it touches none. Example: a call at 1024 for 2048 bytes covers
        // sectors 2 to 5; with bad sectors {4, 9} it counts under 4.
        const auto first = badSectors.lower_bound(call.Offset / 512);
        failures[first != badSectors.end() && *first * 512 < call.Offset + call.Size ? *first : UINT64_MAX]++;
    }
    return failures;
}

std::map<uint64_t, size_t> RequestsPerBadSector(const std::vector<FuseReadCall>& calls,
                                                const std::set<uint64_t>& badSectors)
{
    std::map<uint64_t, size_t> requests;
    for (const FuseReadCall& call : calls) {
        if (call.Size == 0)
            continue;
        // Every call, failed or not, counts once for each bad sector its range overlaps; in the
        // example above sector 4 gains one and sector 9 none. Zero-size calls touch nothing.
        for (auto bad = badSectors.lower_bound(call.Offset / 512);
             bad != badSectors.end() && *bad * 512 < call.Offset + call.Size; ++bad)
            requests[*bad]++;
    }
    return requests;
}

std::string SectorsAskedMoreThan(const std::vector<FuseReadCall>& calls, const std::set<uint64_t>& badSectors,
                                 size_t most)
{
    std::string text;
    // For each bad sector asked more than most times, one line listing every overlapping call as
    // [offset +size result]; empty when none exceeds it.
    for (const auto& [sector, requests] : RequestsPerBadSector(calls, badSectors)) {
        if (requests <= most)
            continue;
        text += "sector " + std::to_string(sector) + " asked " + std::to_string(requests) + " times:";
        for (const FuseReadCall& call : calls)
            if (call.Offset < (sector + 1) * 512 && call.Offset + call.Size > sector * 512)
                text += " [" + std::to_string(call.Offset) + " +" + std::to_string(call.Size) + " " +
                        std::to_string(call.Result) + "]";
        text += "\n";
    }
    return text;
}

void MakeZeroedTwin(const fs::path& image, const std::vector<uint64_t>& badSectors, const fs::path& outPath)
{
    // Overwrites outPath with a copy, then zeroes each bad sector in place; sectors past the end
    // are skipped and a partial last sector is zeroed only up to the end of the file.
    fs::copy_file(image, outPath, fs::copy_options::overwrite_existing);
    const uint64_t bytes = fs::file_size(outPath);
    std::fstream out(outPath, std::ios::binary | std::ios::in | std::ios::out);
    const std::vector<char> zeros(512, 0);
    for (uint64_t sector : badSectors) {
        if (sector * 512 >= bytes)
            continue;
        out.seekp(static_cast<std::streamoff>(sector * 512));
        out.write(zeros.data(), static_cast<std::streamsize>(std::min<uint64_t>(512, bytes - sector * 512)));
    }
}

CLoopDevice::CLoopDevice(const fs::path& file, uint32_t sectorBytes)
{
    // Needs an effective user id of 0.
    if (::geteuid() != 0) {
        m_whyNot = "loop devices need root";
        return;
    }
    if (!ToolAvailable("losetup")) {
        m_whyNot = "losetup is not on PATH";
        return;
    }
    // --find --show picks a free loop device and prints its path; the device is read-only with the
    // given logical sector size.
    const std::optional<std::string> device =
        RunTool({"losetup", "--find", "--show", "--read-only", "--sector-size", std::to_string(sectorBytes),
                 file.string()});
    if (!device || device->empty()) {
        m_whyNot = "losetup could not set up a loop device over " + file.string();
        return;
    }
    // Drops trailing newlines: "/dev/loop3\n" becomes "/dev/loop3".
    m_device = device->substr(0, device->find_last_not_of('\n') + 1);
}

CLoopDevice::~CLoopDevice()
{
    // Detaches only a device that was set up; a failed setup leaves m_device empty.
    if (!m_device.empty())
        RunTool({"losetup", "--detach", m_device});
}

} // namespace ondrevo::test
