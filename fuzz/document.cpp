// Word documents for the text preview: the piece table of a binary document or a DOCX package,
// turned into RTF.
#include "FuzzSupport.h"

#include "formats/office/DocumentText.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    CDocumentText document;
    if (document.Open(data, size) == 0) {
        std::string rtf;
        document.GetRtf(rtf);
    }
    return 0;
}
