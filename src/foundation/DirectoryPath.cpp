/*
 * Splits a '/' path into parts, refusing it whole for a "." or ".." part or an embedded NUL. The
 * parts are passed in UTF-8 to the platform's folder-chain creation.
 */
#include "foundation/DirectoryPath.h"

#include <optional>
#include <vector>

#include "platform/Directories.h"
#include "platform/TextEncoding.h"

namespace {

// The non-empty parts of the path; nothing when one is "." or "..".
std::optional<std::vector<std::string>> SafeParts(const std::wstring& path)
{
    std::vector<std::string> parts;
    size_t start = 0;
    // The loop runs until start passes the size, so the part after the last '/' is checked too;
    // "a//b/" yields a and b.
    while (start <= path.size()) {
        size_t end = path.find(L'/', start);
        if (end == std::wstring::npos)
            end = path.size();
        const std::wstring part = path.substr(start, end - start);
        if (part == L"." || part == L"..")
            return std::nullopt;
        if (part.find(L'\0') != std::wstring::npos)
            return std::nullopt;
        if (!part.empty())
            parts.push_back(ondrevo::WideToUtf8(part));
        start = end + 1;
    }
    return parts;
}

} // namespace

bool CreateDirectoryPath(const std::wstring& path)
{
    const auto parts = SafeParts(path);
    // An empty path splits into no parts and is refused here; a leading '/' keeps the path
    // absolute.
    if (!parts || path.empty())
        return false;
    const std::string base = path.front() == L'/' ? "/" : "";
    return ondrevo::platform::CreateFolderChain(base, *parts, 0755, true);
}

bool CreateDirectoryPath(const std::wstring& baseFolder, const std::wstring& relativePath, unsigned mode)
{
    // A leading '/' in relativePath is only an empty part here, so the folders still begin at
    // baseFolder.
    const auto parts = SafeParts(relativePath);
    if (!parts || baseFolder.empty() || baseFolder.find(L'\0') != std::wstring::npos)
        return false;
    return ondrevo::platform::CreateFolderChain(ondrevo::WideToUtf8(baseFolder), *parts, mode, false);
}
