/*
 * Makes a new window of the class that matches a preview kind. Only the workbook window takes
 * openAddress. None, or any kind not listed, gives null, which the caller must check before
 * calling Create.
 */
#include "ui/main/preview/windows/PreviewWindowFactory.h"

#include "ui/main/preview/windows/PreviewWindowArchives.h"
#include "ui/main/preview/windows/PreviewWindowImages.h"
#include "ui/main/preview/windows/PreviewWindowTables.h"
#include "ui/main/preview/windows/PreviewWindowTexts.h"

std::unique_ptr<CPreviewWindow> CreatePreviewWindow(PreviewKind kind, AddressOpener openAddress)
{
    switch (kind) {
    case PreviewKind::Images:
        return std::make_unique<CPreviewWindowImages>();
    case PreviewKind::Archives:
        return std::make_unique<CPreviewWindowArchives>();
    case PreviewKind::Texts:
        return std::make_unique<CPreviewWindowTexts>();
    case PreviewKind::Tables:
        return std::make_unique<CPreviewWindowTables>(std::move(openAddress));
    default:
        return nullptr;
    }
}
