#pragma once

#include <memory>

#include "formats/FileType.h"
#include "ui/main/preview/windows/LinkTargets.h"
#include "ui/main/preview/windows/PreviewWindow.h"

// The preview window for a file type's preview kind; null for None and any other value. Link cells
// of a workbook open their web addresses through openAddress.
std::unique_ptr<CPreviewWindow> CreatePreviewWindow(PreviewKind kind, AddressOpener openAddress = {});
