// Size from content: the rule of the detected type and, chosen by the first input byte, of any other
// type of the table (a file typed by its name reaches the rules with bytes of any kind).
#include "FuzzSupport.h"

#include "formats/FileTypes.h"
#include "formats/detect/DetectFileSize.h"

namespace {

std::vector<const FileType*> AllTypes()
{
    std::vector<const FileType*> types;
    for (const FileTypeGroup& group : theFileTypes.Groups())
        for (const FileType& type : group.Types)
            types.push_back(&type);
    return types;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const std::vector<const FileType*> types = AllTypes();
    const uint8_t selector = fuzzsupport::TakeSelector(data, size);
    CDataReader reader;
    reader.OpenMemory(data, size);
    const FileType* type = nullptr;
    std::wstring extension;
    theFileTypes.DetectType(reader, &type, &extension);
    if (selector != 0 && !types.empty())
        type = types[selector % types.size()];
    if (type) {
        reader.OpenMemory(data, size);
        DetectFileSize(*type, reader);
    }
    return 0;
}
