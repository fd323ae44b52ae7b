/*
 * Turns names read off a disk into single, length-limited UTF-8 path parts, and creates recovered
 * files below a result folder. SafeOutputName and SafeOutputFolders clean each part, and FitName
 * and NumberedName keep it within the file system's name limit. CRecoveryOutput is used in order:
 * Open sets the result folder and the name limit, EnterFolder opens the folder chain, and
 * CreateFile tries the fitted name and then numbered names with O_EXCL and O_NOFOLLOW. Each
 * COutputFile keeps the device and inode it was created with, so Remove unlinks only that file.
 */
#include "engine/RecoveryOutput.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/Directories.h"
#include "platform/TextEncoding.h"
#include "platform/WriteAll.h"

using ondrevo::platform::CUniqueFd;

namespace {

// Numbered names tried for one file before giving up on finding a free one.
constexpr unsigned kMaxNumberedTries = 100000;

// FILETIME of 1970-01-01, in 100-ns units since 1601.
constexpr int64_t kUnixEpochFileTime = 116444736000000000;

// The longest prefix of text within maxBytes that does not split a UTF-8 character.
std::string CutUtf8(const std::string& text, size_t maxBytes)
{
    if (text.size() <= maxBytes)
        return text;
    size_t end = maxBytes;
    // Steps back over UTF-8 continuation bytes (10xxxxxx), starting at the first byte left out, so
    // the cut lands before a lead byte. For example, "aé" is 61 C3 A9; with maxBytes 2, text[2] is
    // A9, so end steps back to 1 and the result is "a".
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80)
        --end;
    return text.substr(0, end);
}

// Where the extension starts ("a.txt" -> 1), or npos; a leading dot names a hidden file, not an
// extension. Extensions longer than half the limit are not worth keeping whole.
size_t ExtensionStart(const std::string& name, size_t maxBytes)
{
    // rfind takes the last dot, so "a.tar.gz" keeps only ".gz". The length checked includes the
    // dot, so with a limit of 255 an extension longer than 127 bytes is dropped.
    const size_t dot = name.rfind('.');
    if (dot == std::string::npos || dot == 0 || name.size() - dot > maxBytes / 2)
        return std::string::npos;
    return dot;
}

timespec FileTimeToTimespec(uint64_t fileTime)
{
    // Zero maps to UTIME_OMIT, so futimens leaves that time unchanged.
    if (fileTime == 0)
        return timespec{0, UTIME_OMIT};
    const int64_t since1970 = static_cast<int64_t>(fileTime) - kUnixEpochFileTime;
    int64_t seconds = since1970 / 10000000;
    int64_t remainder = since1970 % 10000000;
    // Integer division truncates toward zero, so times before 1970 leave a negative remainder;
    // borrowing one second keeps the nanoseconds non-negative. For example, since1970 = -1 gives
    // seconds -1 and remainder 9999999, which is 999999900 ns.
    if (remainder < 0) {
        --seconds;
        remainder += 10000000;
    }
    return timespec{static_cast<time_t>(seconds), static_cast<long>(remainder * 100)};
}

} // namespace

std::string SafeOutputName(std::wstring_view name, size_t maxBytes)
{
    std::wstring cleaned(name);
    for (wchar_t& c : cleaned) {
        const auto code = static_cast<uint32_t>(c);
        // Surrogate halves and values above U+10FFFF are replaced, so the UTF-8 conversion only
        // sees valid scalar values.
        if (c == L'/' || c == L'\0')
            c = L'_';
        else if ((code >= 0xD800 && code <= 0xDFFF) || code > 0x10FFFF)
            c = static_cast<wchar_t>(0xFFFD);
    }
    std::string safe = ondrevo::WideToUtf8(cleaned);
    // Prefixed by appending: GCC 12 reports a false -Wrestrict overlap for std::string::insert here.
    if (safe.empty() || safe == "." || safe == "..")
        safe = std::string(1, '_').append(safe);
    // The name is fitted after conversion, since the limit counts UTF-8 bytes, not wide
    // characters.
    return FitName(safe, maxBytes);
}

std::vector<std::string> SafeOutputFolders(std::wstring_view folderPath, size_t maxBytes)
{
    std::vector<std::string> parts;
    size_t start = 0;
    // Using <= lets the loop reach a last part that has no trailing '\'. The end > start test
    // skips the empty parts left by leading, doubled or trailing separators, so "\DOCS\OLD\" gives
    // "DOCS" and "OLD".
    while (start <= folderPath.size()) {
        size_t end = folderPath.find(L'\\', start);
        if (end == std::wstring_view::npos)
            end = folderPath.size();
        if (end > start)
            parts.push_back(SafeOutputName(folderPath.substr(start, end - start), maxBytes));
        start = end + 1;
    }
    return parts;
}

std::string FitName(const std::string& name, size_t maxBytes)
{
    if (name.size() <= maxBytes)
        return name;
    const size_t dot = ExtensionStart(name, maxBytes);
    if (dot == std::string::npos)
        return CutUtf8(name, maxBytes);
    const std::string extension = name.substr(dot);
    // The stem gets the bytes the extension leaves over; ExtensionStart caps the extension at half
    // the limit, so some room remains. For example, "abcdefghijk.txt" with maxBytes 10 gives
    // "abcdef.txt".
    return CutUtf8(name.substr(0, dot), maxBytes - extension.size()) + extension;
}

std::string NumberedName(const std::string& name, unsigned number, size_t maxBytes)
{
    const std::string suffix = " (" + std::to_string(number) + ")";
    size_t dot = ExtensionStart(name, maxBytes);
    // When the extension plus the suffix would fill the whole limit, the suffix goes at the very
    // end instead, leaving the stem room.
    if (dot != std::string::npos && name.size() - dot + suffix.size() >= maxBytes)
        dot = std::string::npos;
    const std::string stem = dot == std::string::npos ? name : name.substr(0, dot);
    const std::string extension = dot == std::string::npos ? std::string() : name.substr(dot);
    // The room clamps to zero when the suffix and extension alone reach the limit. For example,
    // "report.pdf" with number 3 gives "report (3).pdf".
    const size_t room =
        maxBytes > suffix.size() + extension.size() ? maxBytes - suffix.size() - extension.size() : 0;
    return CutUtf8(stem, room) + suffix + extension;
}

COutputFile::COutputFile(CUniqueFd fd, std::string name, std::string path)
    : m_fd(std::move(fd)), m_name(std::move(name)), m_path(std::move(path))
{
    struct stat info
    {
    };
    // Records which file was created, for Remove's check; if fstat fails, the device and inode
    // stay zero.
    if (m_fd.IsValid() && ::fstat(m_fd.Get(), &info) == 0) {
        m_device = info.st_dev;
        m_inode = info.st_ino;
    }
}

bool COutputFile::Write(const void* data, size_t size)
{
    return ondrevo::platform::WriteAll(m_fd.Get(), data, size);
}

bool COutputFile::SetTimes(uint64_t modified, uint64_t accessed)
{
    // futimens takes the access time first and the modification time second.
    const timespec times[2] = {FileTimeToTimespec(accessed), FileTimeToTimespec(modified)};
    return ::futimens(m_fd.Get(), times) == 0;
}

bool COutputFile::Close()
{
    if (!m_fd.IsValid())
        return false;
    // Release hands the descriptor to close, so the owner does not close it again; close's result
    // carries late write errors.
    return ::close(m_fd.Release()) == 0;
}

bool CRecoveryOutput::Open(const std::string& resultFolder)
{
    // The entered folder and the numbering memory belong to the previous result folder, so they
    // are dropped even if the open then fails.
    m_folder.Reset();
    m_folderParts.clear();
    m_nextNumber.clear();
    m_root = CUniqueFd(::open(resultFolder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!m_root.IsValid())
        return false;
    // fpathconf returns -1 when there is no limit or on error, and the code then falls back to
    // 255.
    const long limit = ::fpathconf(m_root.Get(), _PC_NAME_MAX);
    m_nameLimit = limit > 0 ? static_cast<size_t>(limit) : kDefaultNameLimit;
    return true;
}

bool CRecoveryOutput::EnterFolder(const std::vector<std::string>& parts)
{
    if (!m_root.IsValid()) {
        errno = EBADF;
        return false;
    }
    // Entering the same folder again reuses the open descriptor.
    if (m_folder.IsValid() && parts == m_folderParts)
        return true;
    // After any failure below, nothing is entered: the parts and path are empty and m_folder is
    // invalid.
    m_folderParts.clear();
    m_folderPath.clear();
    for (const std::string& part : parts) {
        // Rejects parts that could step out of, or across, folders.
        if (part.empty() || part == "." || part == ".." || part.find('/') != std::string::npos) {
            m_folder.Reset();
            errno = EINVAL;
            return false;
        }
    }
    m_folder = ondrevo::platform::OpenFolderChain(m_root.Get(), parts, 0755);
    if (!m_folder.IsValid())
        return false;
    m_folderParts = parts;
    // Each part is followed by '/', and the result folder itself is the empty string, so the path
    // prefixes a name directly for Path().
    for (const std::string& part : parts)
        m_folderPath += part + "/";
    return true;
}

COutputFile CRecoveryOutput::CreateFile(const std::string& name)
{
    if (!m_folder.IsValid()) {
        errno = EBADF;
        return COutputFile();
    }
    // Same checks as in EnterFolder, plus NUL, which would cut short the C string that openat
    // sees.
    if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos ||
        name.find('\0') != std::string::npos) {
        errno = EINVAL;
        return COutputFile();
    }
    std::string candidate = FitName(name, m_nameLimit);
    CUniqueFd file = TryCreate(candidate);
    if (file.IsValid())
        return COutputFile(std::move(file), candidate, m_folderPath + candidate);
    // Only a taken name leads to numbering; any other error is returned with its errno.
    if (errno != EEXIST)
        return COutputFile();
    // The folder path ends with '/' and names hold none, so the key names one folder and name.
    unsigned& next = m_nextNumber.try_emplace(m_folderPath + name, 1u).first->second;
    // next survives between calls, so numbers already tried are not tried again. For example, the
    // third "a.txt" tries "a.txt" and then "a (2).txt". The next != 0 test stops if the counter
    // wraps around.
    for (unsigned tries = 0; tries < kMaxNumberedTries && next != 0; ++tries) {
        candidate = NumberedName(name, next++, m_nameLimit);
        file = TryCreate(candidate);
        if (file.IsValid())
            return COutputFile(std::move(file), candidate, m_folderPath + candidate);
        if (errno != EEXIST)
            return COutputFile();
    }
    errno = EEXIST;
    return COutputFile();
}

CUniqueFd CRecoveryOutput::TryCreate(const std::string& candidate)
{
    if (m_tryHook)
        m_tryHook(candidate);
    // O_CREAT with O_EXCL fails with EEXIST on any existing entry, links included, so no existing
    // file is opened or truncated. The mode 0666 is reduced by the umask.
    const int flags = O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC;
    return CUniqueFd(::openat(m_folder.Get(), candidate.c_str(), flags, 0666));
}

bool CRecoveryOutput::Remove(COutputFile& file)
{
    // The descriptor is closed first, whatever happens after.
    file.Close();
    if (!m_folder.IsValid() || file.m_name.empty()) {
        errno = EBADF;
        return false;
    }
    struct stat info
    {
    };
    // AT_SYMLINK_NOFOLLOW looks at the entry itself, so a link put in its place is compared by its
    // own inode.
    if (::fstatat(m_folder.Get(), file.m_name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0)
        return false;
    // A different device or inode means the name now holds another file, so nothing is removed.
    if (info.st_dev != file.m_device || info.st_ino != file.m_inode) {
        errno = ESTALE;
        return false;
    }
    return ::unlinkat(m_folder.Get(), file.m_name.c_str(), 0) == 0;
}
