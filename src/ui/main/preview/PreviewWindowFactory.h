#pragma once

#include <memory>

#include "formats/FileType.h"
#include "ui/main/preview/PreviewWindow.h"

// The preview window for a file type's preview kind; null for None and any other value.
std::unique_ptr<CPreviewWindow> CreatePreviewWindow(PreviewKind kind);
