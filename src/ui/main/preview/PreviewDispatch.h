#pragma once

#include "ui/main/preview/reading/PreviewData.h"
#include "ui/main/preview/windows/LinkTargets.h"

class CPreviewPropertySheet;
struct FoundItem;

// Shows a finished read on the preview sheet: the hex page always, the typed preview page when the
// item's type has a preview kind and its window could show the data (that page then comes to the
// front). Returns the typed preview's result: 0 shown (or nothing to show), a window's negative
// result, or -10 / -11 / -12 when it raised a processor fault, another processor exception or any
// other exception. A window that goes on working off the window thread gives
// CPreviewWindow::kPending: the page's PreviewReady then brings its result to FinishPreviewFile.
int PreviewFile(CPreviewPropertySheet& sheet, const FoundItem& item, int status, const PreviewData& data,
                const AddressOpener& openAddress = {});

// The typed preview's result shown: the preview page in front for 0; otherwise the hex page stays in
// front and the preview page says why nothing is shown. Returns the result.
int FinishPreviewFile(CPreviewPropertySheet& sheet, const FoundItem& item, int result, uint32_t size);
