#include "engine/RecycleBinResolver.h"

#include <cwctype>
#include <optional>

#include "filesystems/DataReader.h"
#include "foundation/TextUtilities.h"

namespace {

// The folder path after "<source>:\", or after its first three characters for a drive path.
std::wstring PathInsideSource(const std::wstring& folderPath)
{
    if (folderPath.size() >= 2 && folderPath[1] == L':')
        return folderPath.substr(std::min<size_t>(3, folderPath.size()));
    const size_t colon = folderPath.find(L':');
    if (colon == std::wstring::npos)
        return folderPath;
    const size_t start =
        colon + 1 < folderPath.size() && folderPath[colon + 1] == L'\\' ? colon + 2 : colon + 1;
    return folderPath.substr(start);
}

bool StartsWith(const std::wstring& text, const wchar_t* prefix)
{
    return text.rfind(prefix, 0) == 0;
}

// The decimal number that begins text; none when it does not begin with a digit. Index 0 is a
// real record number (the first file deleted into a fresh bin).
std::optional<uint32_t> LeadingNumber(const std::wstring& text)
{
    uint64_t number = 0;
    size_t digits = 0;
    for (wchar_t character : text) {
        if (character < L'0' || character > L'9')
            break;
        number = number * 10 + static_cast<uint64_t>(character - L'0');
        if (number > UINT32_MAX)
            return std::nullopt;
        ++digits;
    }
    if (digits == 0)
        return std::nullopt;
    return static_cast<uint32_t>(number);
}

// Gives item the name and folder of path, a path before deletion, under the source's name.
void Rename(FoundItem& item, const std::wstring& path, const std::wstring& sourceName)
{
    const size_t lastSeparator = path.rfind(L'\\');
    std::wstring folder = lastSeparator == std::wstring::npos ? L"\\" : path.substr(0, lastSeparator + 1);
    const std::wstring name = lastSeparator == std::wstring::npos ? path : path.substr(lastSeparator + 1);
    if (folder.size() >= 2 && folder[1] == L':')
        folder.erase(0, 2);
    if (folder.empty() || folder[0] != L'\\')
        folder.insert(0, L"\\");

    item.Name = name;
    const size_t dot = name.rfind(L'.');
    item.Extension = dot == std::wstring::npos ? std::wstring() : name.substr(dot + 1);
    item.FolderPath = sourceName + L":" + folder;
}

} // namespace

void CRecycleBinResolver::Clear()
{
    m_info2Files.clear();
    m_info2RecordsByIndex.clear();
    m_heldItems.clear();
}

bool CRecycleBinResolver::IsRecycleBinFolder(const std::wstring& folderPath)
{
    const std::wstring inside = PathInsideSource(folderPath);
    return StartsWith(inside, L"RECYCLER") || StartsWith(inside, L"RECYCLED") ||
           StartsWith(ToUpperString(inside.substr(0, 12)), L"$RECYCLE.BIN");
}

int CRecycleBinResolver::TakeItem(FoundItem& item, const ItemFacts& facts)
{
    if (!IsRecycleBinFolder(item.FolderPath))
        return kNotInBin;
    item.Name = facts.Name;
    if (facts.Name == facts.IgnoredName)
        return kNotInBin;

    if (!item.Deleted && (facts.Name == L"INFO2" || facts.Name == L"info2")) {
        std::vector<uint8_t> data;
        std::vector<UnreadableRun> unread;
        const bool fits = item.Size != 0 && item.Size <= Info2File::kMaximumFileSize;
        // Sectors that could not be read cost only the records they hold.
        const bool read = fits && facts.ReadData(item.Size, data, unread);
        if (read)
            ReadInfo2(item, data, unread);
        if (read || !facts.KeepItemWhenReadFails)
            return kInfo2Read;
    }

    // Only a "$I" name: a live $R file that happens to have the same size stays a file.
    if (!item.Deleted && facts.Name.size() >= 2 && facts.Name[0] == L'$' &&
        std::towupper(facts.Name[1]) == L'I' && IFileRecord::IsPlausibleSize(item.Size)) {
        std::vector<uint8_t> data;
        std::vector<UnreadableRun> unread;
        if (facts.ReadData(item.Size, data, unread)) {
            CDataReader reader;
            reader.OpenMemory(data.data(), data.size());
            // A damaged $I file, or one whose path was not read, is kept as a file of the bin, so
            // nothing is lost.
            if (AddIFileRecord(item, reader, data.size(), unread))
                return kIFileRead;
        } else if (!facts.KeepItemWhenReadFails) {
            return kIFileRead;
        }
    }

    m_heldItems.push_back(item);
    return kHeld;
}

bool CRecycleBinResolver::ReadInfo2(const FoundItem& item, const std::vector<uint8_t>& data,
                                    const std::vector<UnreadableRun>& unread)
{
    CDataReader reader;
    reader.OpenMemory(data.data(), data.size());
    Info2File file;
    if (file.Parse(reader, unread) != 0)
        return false;
    file.FolderPath = item.FolderPath;
    std::unordered_map<uint32_t, size_t> byIndex;
    for (size_t i = 0; i < file.Records.size(); ++i)
        byIndex.emplace(file.Records[i].Index, i);
    m_info2Files.push_back(std::move(file));
    m_info2RecordsByIndex.push_back(std::move(byIndex));
    return true;
}

bool CRecycleBinResolver::AddIFileRecord(const FoundItem& item, CDataReader& reader, uint64_t size,
                                         const std::vector<UnreadableRun>& unread)
{
    IFileRecord record;
    if (!record.Parse(reader, size, unread))
        return false;
    record.Id = item.Name.size() < 3 ? item.Name : ToUpperString(item.Name.substr(2));
    record.Folder = item.FolderPath;
    m_iFilesByFolder[record.Folder].try_emplace(record.Id, m_iFileRecords.size());
    m_iFileRecords.push_back(std::move(record));
    return true;
}

bool CRecycleBinResolver::FindPathFromInfo2(const std::wstring& fullPath, std::wstring& originalPath,
                                            std::wstring& inBin) const
{
    for (size_t f = 0; f < m_info2Files.size(); ++f) {
        const Info2File& file = m_info2Files[f];
        if (fullPath.find(file.FolderPath) == std::wstring::npos)
            continue;
        // Only the first INFO2 whose folder matches is asked.
        inBin = fullPath.substr(std::min(file.FolderPath.size(), fullPath.size()));
        const std::optional<uint32_t> index =
            inBin.size() > 2 ? LeadingNumber(inBin.substr(2)) : std::optional<uint32_t>();
        if (!index)
            return false;
        const auto record = m_info2RecordsByIndex[f].find(*index);
        if (record == m_info2RecordsByIndex[f].end())
            return false;
        originalPath = file.Records[record->second].Path;
        return true;
    }
    return false;
}

bool CRecycleBinResolver::FindPathFromIFiles(const std::wstring& fullPath, std::wstring& originalPath,
                                             std::wstring& inBin) const
{
    if (m_iFilesByFolder.empty())
        return false;
    // A "$R" name right below a folder that holds $I records: its id runs up to the first
    // backslash (the item lies inside a deleted folder), extension included, and must be a
    // record's whole id, never merely hold one or share its part before the extension.
    for (size_t at = fullPath.find(L"\\$R"); at != std::wstring::npos; at = fullPath.find(L"\\$R", at + 1)) {
        const auto folder = m_iFilesByFolder.find(fullPath.substr(0, at + 1));
        if (folder == m_iFilesByFolder.end())
            continue;
        const size_t start = at + 3;
        const std::wstring id = ToUpperString(fullPath.substr(start, fullPath.find(L'\\', start) - start));
        const auto record = folder->second.find(id);
        if (record == folder->second.end())
            continue;
        inBin = fullPath.substr(at + 1);
        originalPath = m_iFileRecords[record->second].Path;
        return true;
    }
    return false;
}

int CRecycleBinResolver::ResolvePending(std::vector<FoundItem>& output, const std::wstring& sourceName,
                                        const StopTest& stopped)
{
    for (FoundItem& item : m_heldItems) {
        if (stopped && stopped())
            break;
        const std::wstring fullPath = item.FolderPath + item.Name;
        std::wstring originalPath;
        std::wstring inBin;
        if (FindPathFromInfo2(fullPath, originalPath, inBin) ||
            FindPathFromIFiles(fullPath, originalPath, inBin)) {
            // An item inside a deleted folder keeps its place below that folder.
            const size_t separator = inBin.find(L'\\');
            Rename(item,
                   separator == std::wstring::npos ? originalPath : originalPath + inBin.substr(separator),
                   sourceName);
        }
        output.push_back(std::move(item));
    }
    m_heldItems.clear();
    return 0;
}
