#include "ui/wizards/undelete/ResultFolderChecks.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace ondrevo::undelete {

namespace {

// Names tried after a taken one before the folder is given up on.
constexpr int kWriteTestTries = 64;

} // namespace

std::string WithTrailingSeparator(std::string folder)
{
    if (folder.empty() || folder.back() != '/')
        folder.push_back('/');
    return folder;
}

bool RunWriteTest(const std::string& folder)
{
    const std::string base = WithTrailingSeparator(folder);
    const long threadId = static_cast<long>(::gettid());
    for (int attempt = 0; attempt < kWriteTestTries; ++attempt) {
        const std::string path = base + "test_file" + std::to_string(threadId + attempt) + ".txt";
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd >= 0) {
            ::close(fd);
            ::unlink(path.c_str());
            return true;
        }
        if (errno != EEXIST)
            return false;
    }
    return false;
}

ResultFolderVerdict CheckResultFolder(const std::string& folder, uint64_t selectedBytes,
                                      const FreeSpaceQuery& freeSpace, const BytesToWriteQuery& bytesToWrite)
{
    // A relative path would land wherever the program was started from.
    if (folder.empty() || folder.front() != '/' || !RunWriteTest(folder))
        return ResultFolderVerdict::Invalid;
    const std::optional<uint64_t> available = freeSpace ? freeSpace(folder) : std::nullopt;
    if (!available)
        return ResultFolderVerdict::NotEnoughSpace;
    if (selectedBytes < *available)
        return ResultFolderVerdict::Accepted;
    // The stated sizes would not fit; what is held of them may.
    if (bytesToWrite && bytesToWrite() < *available)
        return ResultFolderVerdict::Accepted;
    return ResultFolderVerdict::NotEnoughSpace;
}

std::wstring FillDriveLetter(std::wstring text, char letter, const std::wstring& mountPoint)
{
    const bool byMountPoint = letter == 0 && !mountPoint.empty();
    const std::wstring shown =
        byMountPoint ? mountPoint : std::wstring(1, letter ? static_cast<wchar_t>(letter) : L'?');
    for (size_t at = text.find(L"%c"); at != std::wstring::npos; at = text.find(L"%c", at + shown.size())) {
        // A mount point takes the letter's colon too.
        const size_t length = byMountPoint && text.compare(at, 3, L"%c:") == 0 ? 3 : 2;
        text.replace(at, length, shown);
    }
    return text;
}

} // namespace ondrevo::undelete
