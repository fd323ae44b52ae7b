// A FUSE file system that serves one disk image read-only, as a failing disk would: a read request
// that touches a chosen 512-byte sector fails with EIO, every other read is served from the image.
// Files are opened with direct_io, so every read of the program under test reaches it and the
// kernel splits large reads into requests of at most max_read bytes, returning what the requests
// before a failed one gave (a short read), as it does for a real disk.
//
//   failing_sectors_fs [--failure-delay-ms N] [--call-log FILE] IMAGE BAD_SECTORS_FILE MOUNT_POINT [READY_FD]
//
// BAD_SECTORS_FILE holds sector numbers, one a line. The mount point shows the image under its own
// file name and ".stats", whose text is "reads R\nfailed F\n": the read requests of the image served
// so far and those of them that failed. The program runs single-threaded in the foreground, so a
// count read from ".stats" includes every request answered before. Once the mount answers it writes
// a byte to READY_FD; it unmounts on SIGTERM, SIGINT or when the process that started it ends.
// --failure-delay-ms waits that long before each failed request, as a dying disk retries a sector
// before it gives up (nothing else is served meanwhile, as on such a disk). --call-log writes one
// line per read request of the image, "OFFSET SIZE RESULT" (the bytes served, or -errno), each
// written out before the request is answered. The image's time is the mount's, so a file served
// anew is never taken for one served before.
#define FUSE_USE_VERSION 31

#include <fcntl.h>
#include <fuse.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <set>
#include <string>
#include <vector>

namespace {

constexpr uint64_t SectorBytes = 512;
constexpr const char* StatsName = ".stats";
// The largest read request the kernel sends; larger reads arrive as several.
constexpr unsigned MaxRead = 128 * 1024;

struct Served
{
    int ImageFd = -1;
    uint64_t ImageBytes = 0;
    std::string Name; // "/" + the image's file name
    std::set<uint64_t> BadSectors;
    int ReadyFd = -1;
    uint64_t Reads = 0;
    uint64_t FailedReads = 0;
    unsigned FailureDelayMs = 0;
    FILE* CallLog = nullptr;
    timespec Mounted{};
};

Served g_served;

std::string StatsText()
{
    return "reads " + std::to_string(g_served.Reads) + "\nfailed " + std::to_string(g_served.FailedReads) +
           "\n";
}

bool TouchesBadSector(uint64_t offset, uint64_t size)
{
    if (size == 0)
        return false;
    const auto first = g_served.BadSectors.lower_bound(offset / SectorBytes);
    return first != g_served.BadSectors.end() && *first <= (offset + size - 1) / SectorBytes;
}

void* Init(fuse_conn_info* connection, fuse_config* config)
{
    connection->max_read = MaxRead;
    config->direct_io = 1;
    config->use_ino = 0;
    if (g_served.ReadyFd >= 0) {
        const char ready = 'r';
        [[maybe_unused]] const ssize_t written = ::write(g_served.ReadyFd, &ready, 1);
        ::close(g_served.ReadyFd);
        g_served.ReadyFd = -1;
    }
    return nullptr;
}

int GetAttr(const char* path, struct stat* info, fuse_file_info*)
{
    *info = {};
    if (std::strcmp(path, "/") == 0) {
        info->st_mode = S_IFDIR | 0555;
        info->st_nlink = 2;
    } else if (g_served.Name == path) {
        info->st_mode = S_IFREG | 0444;
        info->st_nlink = 1;
        info->st_size = static_cast<off_t>(g_served.ImageBytes);
        info->st_mtim = g_served.Mounted;
        info->st_ctim = g_served.Mounted;
    } else if (std::strcmp(path + 1, StatsName) == 0) {
        info->st_mode = S_IFREG | 0444;
        info->st_nlink = 1;
        // direct_io reads go past the size given; this one only tells a reader to ask.
        info->st_size = 4096;
    } else {
        return -ENOENT;
    }
    info->st_uid = getuid();
    info->st_gid = getgid();
    return 0;
}

int ReadDir(const char* path, void* entries, fuse_fill_dir_t fill, off_t, fuse_file_info*, fuse_readdir_flags)
{
    if (std::strcmp(path, "/") != 0)
        return -ENOENT;
    fill(entries, ".", nullptr, 0, static_cast<fuse_fill_dir_flags>(0));
    fill(entries, "..", nullptr, 0, static_cast<fuse_fill_dir_flags>(0));
    fill(entries, g_served.Name.c_str() + 1, nullptr, 0, static_cast<fuse_fill_dir_flags>(0));
    fill(entries, StatsName, nullptr, 0, static_cast<fuse_fill_dir_flags>(0));
    return 0;
}

int Open(const char* path, fuse_file_info* file)
{
    if (g_served.Name != path && std::strcmp(path + 1, StatsName) != 0)
        return -ENOENT;
    if ((file->flags & O_ACCMODE) != O_RDONLY)
        return -EROFS;
    file->direct_io = 1;
    return 0;
}

// Bytes served, or -errno.
int Serve(char* buffer, size_t size, off_t offset)
{
    if (TouchesBadSector(static_cast<uint64_t>(offset), size))
        return -EIO;
    size_t done = 0;
    while (done < size) {
        const ssize_t got =
            ::pread(g_served.ImageFd, buffer + done, size - done, offset + static_cast<off_t>(done));
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return -errno;
        if (got == 0)
            break;
        done += static_cast<size_t>(got);
    }
    return static_cast<int>(done);
}

int Read(const char* path, char* buffer, size_t size, off_t offset, fuse_file_info*)
{
    if (offset < 0)
        return -EINVAL;
    if (std::strcmp(path + 1, StatsName) == 0) {
        const std::string text = StatsText();
        if (static_cast<uint64_t>(offset) >= text.size())
            return 0;
        const size_t bytes = std::min(size, text.size() - static_cast<size_t>(offset));
        std::memcpy(buffer, text.data() + offset, bytes);
        return static_cast<int>(bytes);
    }
    ++g_served.Reads;
    const int result = Serve(buffer, size, offset);
    if (result < 0) {
        ++g_served.FailedReads;
        if (g_served.FailureDelayMs != 0)
            ::usleep(g_served.FailureDelayMs * 1000);
    }
    if (g_served.CallLog != nullptr) {
        std::fprintf(g_served.CallLog, "%lld %zu %d\n", static_cast<long long>(offset), size, result);
        std::fflush(g_served.CallLog);
    }
    return result;
}

bool ReadBadSectors(const char* file)
{
    std::ifstream in(file);
    if (!in)
        return false;
    uint64_t sector = 0;
    while (in >> sector)
        g_served.BadSectors.insert(sector);
    return in.eof();
}

} // namespace

int main(int argc, char** argv)
{
    const char* callLog = nullptr;
    while (argc >= 3 && std::strncmp(argv[1], "--", 2) == 0) {
        if (std::strcmp(argv[1], "--failure-delay-ms") == 0)
            g_served.FailureDelayMs = static_cast<unsigned>(std::strtoul(argv[2], nullptr, 10));
        else if (std::strcmp(argv[1], "--call-log") == 0)
            callLog = argv[2];
        else
            break;
        argv[2] = argv[0];
        argv += 2;
        argc -= 2;
    }
    if (argc != 4 && argc != 5) {
        std::fprintf(stderr,
                     "usage: %s [--failure-delay-ms N] [--call-log FILE] IMAGE BAD_SECTORS_FILE MOUNT_POINT "
                     "[READY_FD]\n",
                     argv[0]);
        return 2;
    }
    clock_gettime(CLOCK_REALTIME, &g_served.Mounted);
    if (callLog != nullptr) {
        g_served.CallLog = std::fopen(callLog, "we");
        if (g_served.CallLog == nullptr) {
            std::fprintf(stderr, "failing_sectors_fs: cannot write the call log %s: %s\n", callLog,
                         std::strerror(errno));
            return 1;
        }
    }
    // Ends (and unmounts) with the test that started it, even when that test crashes.
    prctl(PR_SET_PDEATHSIG, SIGTERM);

    g_served.ImageFd = ::open(argv[1], O_RDONLY | O_CLOEXEC);
    struct stat imageInfo
    {
    };
    if (g_served.ImageFd < 0 || ::fstat(g_served.ImageFd, &imageInfo) != 0 || !S_ISREG(imageInfo.st_mode)) {
        std::fprintf(stderr, "failing_sectors_fs: cannot open the image %s: %s\n", argv[1],
                     std::strerror(errno));
        return 1;
    }
    g_served.ImageBytes = static_cast<uint64_t>(imageInfo.st_size);
    const std::string image = argv[1];
    g_served.Name = "/" + image.substr(image.find_last_of('/') + 1);
    if (g_served.Name == "/" || g_served.Name == std::string("/") + StatsName) {
        std::fprintf(stderr, "failing_sectors_fs: the image cannot be served under the name %s\n",
                     g_served.Name.c_str());
        return 1;
    }
    if (!ReadBadSectors(argv[2])) {
        std::fprintf(stderr, "failing_sectors_fs: cannot read the bad sectors from %s\n", argv[2]);
        return 1;
    }
    if (argc == 5) {
        g_served.ReadyFd = std::atoi(argv[4]);
        // Not to the helpers libfuse starts, which would keep the pipe open after this program ends.
        fcntl(g_served.ReadyFd, F_SETFD, FD_CLOEXEC);
    }

    fuse_operations operations{};
    operations.init = Init;
    operations.getattr = GetAttr;
    operations.readdir = ReadDir;
    operations.open = Open;
    operations.read = Read;
    // Foreground, single-threaded, read-only; reads reach this program in pieces of 128 KiB at most,
    // and the mount goes when this program ends in any way.
    std::vector<std::string> arguments = {
        argv[0], argv[3], "-f",
        "-s",    "-o",    "ro,auto_unmount,fsname=failing_sectors_fs,max_read=" + std::to_string(MaxRead)};
    std::vector<char*> fuseArgv;
    for (std::string& argument : arguments)
        fuseArgv.push_back(argument.data());
    return fuse_main(static_cast<int>(fuseArgv.size()), fuseArgv.data(), &operations, nullptr);
}
