/*
 * Sends a finished read to both pages of the preview sheet. The hex page always receives the data,
 * or the not-available state. The typed page receives either a window from the factory or a notice
 * explaining why there is none. The checks run in order: read status, then size and type, then the
 * factory, then a guarded SetPreview. A pending result returns at once, and FinishPreviewFile
 * later receives that window's result through the page's PreviewReady signal. Any other result
 * goes straight to FinishPreviewFile.
 */
#include "ui/main/preview/PreviewDispatch.h"

#include "disk/FoundItem.h"
#include "formats/FileType.h"
#include "foundation/LogFile.h"
#include "foundation/Win32Exception.h"
#include "ui/kits/QtText.h"
#include "ui/main/preview/NoPreviewReason.h"
#include "ui/main/preview/PreviewCustomPage.h"
#include "ui/main/preview/PreviewHexPage.h"
#include "ui/main/preview/PreviewPropertySheet.h"
#include "ui/main/preview/windows/PreviewWindowFactory.h"

namespace {

// The typed preview, guarded: an exception that escapes the window's own guard is logged here.
int SetTypedPreview(CPreviewCustomPage& page, std::unique_ptr<CPreviewWindow> window, const FoundItem& item,
                    const PreviewData& data)
{
    // The translator is set before the try block, whose handlers map an access_violation to -10,
    // another win32_exception to -11 and anything else to -12.
    InstallSeTranslator();
    try {
        // The whole data is dumped to the log only in debug mode, and only when there is at least
        // one byte.
        if (theLog.IsDebugMode() && data.Size() > 0)
            theLog.HexDump(data.Data(), data.Size());
        return page.SetPreview(std::move(window), data, item.Extension);
    } catch (const access_violation&) {
        LogGuardedException("PreviewFile");
        return -10;
    } catch (const win32_exception&) {
        LogGuardedException("PreviewFile");
        return -11;
    } catch (...) {
        LogGuardedException("PreviewFile");
        return -12;
    }
}

// The page says why it shows nothing: it may be the page in front.
void ShowNoPreview(CPreviewCustomPage& page, NoPreviewReason reason, const FoundItem& item)
{
    QString text = LanguageText(NoPreviewTextId(reason));
    // Only NotOfItsType fills "%s", and only when a type was chosen; otherwise the text is shown
    // as it stands.
    if (reason == NoPreviewReason::NotOfItsType && item.ChosenType)
        text.replace(QStringLiteral("%s"), QStringFromWide(item.ChosenType->Description));
    page.ShowNoPreview(text);
}

} // namespace

int PreviewFile(CPreviewPropertySheet& sheet, const FoundItem& item, int status, const PreviewData& data,
                const AddressOpener& openAddress)
{
    CPreviewHexPage& hexPage = *sheet.HexPage();
    CPreviewCustomPage& customPage = *sheet.CustomPage();
    // A failed read shows not-available on the hex page and the Unreadable notice on the typed
    // page. It returns 0 because no typed preview was attempted.
    if (status != 0) {
        hexPage.SetData(PreviewData::State(PreviewData::kNotAvailable));
        ShowNoPreview(customPage, NoPreviewReason::Unreadable, item);
        return 0;
    }
    // The hex page is set before the size and type checks, so it reflects the data, or the
    // too-large state, in every case below.
    hexPage.SetData(data);
    // Too large wins over an unknown type when both hold.
    if (data.Length == PreviewData::kTooLarge || !item.ChosenType) {
        ShowNoPreview(customPage,
                      data.Length == PreviewData::kTooLarge ? NoPreviewReason::TooLarge
                                                            : NoPreviewReason::UnknownType,
                      item);
        return 0;
    }
    theLog.PrintfW(L"Previewing file \"%ls\\%ls\" (%d, %ls)", item.FolderPath.c_str(), item.Name.c_str(),
                   static_cast<int>(data.Length), item.ChosenType->Description.c_str());
    std::unique_ptr<CPreviewWindow> window = CreatePreviewWindow(item.ChosenType->PreviewKind, openAddress);
    if (!window) {
        ShowNoPreview(customPage, NoPreviewReason::NoPreviewKind, item);
        return 0;
    }
    const int result = SetTypedPreview(customPage, std::move(window), item, data);
    // FinishPreviewFile must not run for a pending window, because its result arrives later.
    if (result == CPreviewWindow::kPending)
        return result;
    return FinishPreviewFile(sheet, item, result, data.Size());
}

int FinishPreviewFile(CPreviewPropertySheet& sheet, const FoundItem& item, int result, uint32_t size)
{
    CPreviewCustomPage& customPage = *sheet.CustomPage();
    if (result == 0) {
        // Only success brings the typed page to the front; on failure the hex page stays current.
        sheet.setCurrentWidget(&customPage);
    } else {
        // Damaged or foreign data: the hex page stays in front, the log says why and so does the page.
        theLog.Printf("PreviewFile: no preview of this file (result %d)", result);
        // Without a chosen type, no reason can be mapped, so only the log line is written.
        if (item.ChosenType)
            ShowNoPreview(customPage, WindowFailureReason(item.ChosenType->PreviewKind, result, size), item);
    }
    return result;
}
