#include "disk/LogicalDisk.h"
#include "engine/SearchEngine.h"
#include "formats/FileTypes.h"

namespace {

// The name's last extension without its dot; empty when it has none.
std::wstring ExtensionOfName(const std::wstring& name)
{
    const size_t dot = name.rfind(L'.');
    if (dot == std::wstring::npos || name.find_first_of(L"\\/", dot) != std::wstring::npos)
        return {};
    return name.substr(dot + 1);
}

} // namespace

void CSearchEngine::DetermineItemType(CLogicalDisk& /*disk*/, FoundItem& item)
{
    item.TypeByName = theFileTypes.FindByFileName(item.Name);
    item.TypeByContent = nullptr;
    const std::wstring nameExtension = ExtensionOfName(item.Name);
    if (Progress.DetermineFileTypes == 0) {
        item.ChosenType = item.TypeByName;
        item.Extension = nameExtension;
        return;
    }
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
