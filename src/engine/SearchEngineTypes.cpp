/*
 * Sets each found item's type by its name and, when content detection is asked for, by the first
 * bytes of its data, read through a reusable 16 KiB window. The engine's method passes its
 * progress flag and its own window, and the free function does the work.
 */
#include "disk/LogicalDisk.h"
#include "engine/ItemTyping.h"
#include "engine/SearchEngine.h"
#include "filesystems/DataReader.h"
#include "formats/FileTypes.h"
#include "foundation/LogFile.h"
#include "foundation/Win32Exception.h"

namespace {

constexpr uint32_t DetectionWindowBytes = 0x4000;

// The name's last extension without its dot; empty when it has none.
std::wstring ExtensionOfName(const std::wstring& name)
{
    // "archive.tar.gz" gives "gz". "dir.d\file" gives empty because the dot lies in a folder part,
    // and "name." gives empty too.
    const size_t dot = name.rfind(L'.');
    if (dot == std::wstring::npos || name.find_first_of(L"\\/", dot) != std::wstring::npos)
        return {};
    return name.substr(dot + 1);
}

} // namespace

void CSearchEngine::DetermineItemType(CLogicalDisk& disk, FoundItem& item)
{
    ::DetermineItemType(disk, item, Progress.DetermineFileTypes != 0, DetectionWindow);
}

void DetermineItemType(CLogicalDisk& disk, FoundItem& item, bool byContent, std::vector<uint8_t>& window,
                       const MftRecordOrigin* origin)
{
    item.TypeByName = theFileTypes.FindByFileName(item.Name);
    item.TypeByContent = nullptr;
    const std::wstring nameExtension = ExtensionOfName(item.Name);
    if (!byContent) {
        item.ChosenType = item.TypeByName;
        item.Extension = nameExtension;
        return;
    }
    // Folders and files under 4 bytes get no content type.
    if (!item.IsFolder && item.Size >= 4) {
        // The window is grown once and reused for every later item.
        if (window.size() < DetectionWindowBytes)
            window.assign(DetectionWindowBytes, 0);
        try {
            CDataReader reader(disk, item, window.data(), DetectionWindowBytes, origin);
            theFileTypes.DetectType(reader, &item.TypeByContent, &item.Extension);
        } catch (const access_violation& fault) {
            theLog.Printf("DetectFileType: %s at 0x%zx: Bad %s on 0x%zx\r\n", fault.what(),
                          static_cast<size_t>(fault.where()), fault.is_write() ? "write" : "read",
                          static_cast<size_t>(fault.bad_address()));
            item.TypeByContent = nullptr;
        } catch (const win32_exception& fault) {
            theLog.Printf("DetectFileType: %s (code 0x%x) at 0x%zx\r\n", fault.what(), fault.code(),
                          static_cast<size_t>(fault.where()));
            item.TypeByContent = nullptr;
        } catch (...) {
            theLog.Printf("DetectFileType: Unknown exception");
            item.TypeByContent = nullptr;
        }
    }
    // A name type that asks for verification yields to content even when content found nothing,
    // which leaves the item untyped.
    if (item.TypeByName != nullptr && item.TypeByName->VerifyByContent != 0) {
        item.ChosenType = item.TypeByContent;
    } else if (item.TypeByContent != nullptr) {
        item.ChosenType = item.TypeByContent;
    } else if (!nameExtension.empty()) {
        item.ChosenType = item.TypeByName;
        item.Extension = nameExtension;
    } else {
        item.ChosenType = nullptr;
    }
}
