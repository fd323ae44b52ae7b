/*
 * Builds the first wizard page as a column of nine word-wrapped rich-text labels, with a sunken
 * line between the Fast/Complete pair and the Recycle Bin/Internet cache pair, and fills them with
 * language texts. Each method link is wired to ChooseMethod, which gathers only what that method
 * needs, prepares the shared selection and jumps straight to that method's page. UpdateTexts
 * touches the labels only after OnCreatePage has made them. When the texts were marked stale while
 * the page was hidden, OnSetActive refreshes them before it enables only the Close button.
 */
#include "ui/wizards/search/SearchTypePage.h"

#include "disk/LogicalDriveList.h"
#include "foundation/RegistrySettings.h"
#include "ui/kits/QtText.h"
#include "ui/kits/RichTextLabel.h"
#include "ui/wizards/frame/WizardDialog.h"
#include "ui/wizards/frame/WizardHtml.h"
#include "ui/wizards/search/SearchMethodSelection.h"

#include <QFrame>
#include <QVBoxLayout>

namespace {

// The enum values index m_texts and also give the layout order. The layout loops rely on
// Heading..CompleteNote being five consecutive values and BinLink..CacheNote four.
enum TextIndex {
    Heading,
    FastLink,
    FastNote,
    CompleteLink,
    CompleteNote,
    BinLink,
    BinNote,
    CacheLink,
    CacheNote
};

// The page each method goes on to.
int NextPageIndex(SearchMethod method)
{
    // In the order the dialog adds its pages, 1 is the folders page, 2 the disk page and 3 the
    // running search. Recycle Bin and Internet cache searches skip every selection page.
    switch (method) {
    case SearchMethod::Fast:
        return 1;
    case SearchMethod::Complete:
        return 2;
    default:
        return 3;
    }
}

} // namespace

// The page holds the selection by reference, so the selection must outlive the page.
CSWSearchTypePage::CSWSearchTypePage(SearchSelection& selection) : m_selection(selection) {}

int CSWSearchTypePage::OnCreatePage()
{
    // There are 16-pixel side margins and zero spacing, so only the explicit gaps below separate
    // the texts.
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 0, 16, 0);
    layout->setSpacing(0);
    // The loop variable is a reference to a pointer so each new label is stored in the array
    // itself.
    for (CRichTextLabel*& text : m_texts) {
        text = new CRichTextLabel(this);
        text->setWordWrap(true);
    }
    m_line = new QFrame(this);
    m_line->setFrameShape(QFrame::HLine);
    m_line->setFrameShadow(QFrame::Sunken);

    // Equal stretches above and below centre the block; the gaps between the texts are fixed.
    layout->addStretch(1);
    // Entry i is the gap after text i: 10 after the heading, 5 after the fast link, 15 after its
    // note, 5 after the complete link and 10 before the line.
    const int gapsAfter[] = {10, 5, 15, 5, 10};
    for (int i = Heading; i <= CompleteNote; ++i) {
        layout->addWidget(m_texts[i]);
        layout->addSpacing(gapsAfter[i]);
    }
    layout->addWidget(m_line);
    layout->addSpacing(10);
    // This array is indexed from BinLink, so it starts at 0. The last 15 pixels sit before the
    // closing stretch.
    const int lowerGapsAfter[] = {5, 15, 5, 15};
    for (int i = BinLink; i <= CacheNote; ++i) {
        layout->addWidget(m_texts[i]);
        layout->addSpacing(lowerGapsAfter[i - BinLink]);
    }
    layout->addStretch(1);

    // The anchor names here must match those UpdateTexts passes to AppLinkHtml for a click to
    // reach its handler.
    m_texts[FastLink]->OnAppLink(QStringLiteral("WM_FAST_SEARCH"),
                                 [this] { ChooseMethod(SearchMethod::Fast); });
    m_texts[CompleteLink]->OnAppLink(QStringLiteral("WM_COMPLETE_SEARCH"),
                                     [this] { ChooseMethod(SearchMethod::Complete); });
    m_texts[BinLink]->OnAppLink(QStringLiteral("WM_RECYCLE_BIN_SEARCH"),
                                [this] { ChooseMethod(SearchMethod::RecycleBin); });
    m_texts[CacheLink]->OnAppLink(QStringLiteral("WM_TEMPORARY_INTERNET_FILES_SEARCH"),
                                  [this] { ChooseMethod(SearchMethod::TemporaryInternetFiles); });
    // The labels are filled only now, once they exist. Returning 1 reports that the page was
    // created.
    UpdateTexts();
    return 1;
}

void CSWSearchTypePage::UpdateTexts()
{
    // Before creation every m_texts entry is still null, so the early return keeps the labels from
    // being touched.
    CWizardPage::UpdateTexts();
    if (!IsCreated()) {
        return;
    }
    // Painting is held off while the heading is tried at several sizes, so the oversized tries
    // never show.
    setUpdatesEnabled(false);
    m_texts[FastLink]->SetHtml(
        AppLinkHtml(QStringLiteral("WM_FAST_SEARCH"), LanguageText("swstpFastSearch"), QStringLiteral("+4")));
    m_texts[FastNote]->SetHtml(LanguageText("swstpUsedToRecoverAccidentallyDeletedFiles").toHtmlEscaped());
    m_texts[CompleteLink]->SetHtml(
        AppLinkHtml(QStringLiteral("WM_COMPLETE_SEARCH"), LanguageText("swstpCompleteSearch"),
                    QStringLiteral("+6")) +
        QStringLiteral("&nbsp;&nbsp;<b>%1</b>").arg(LanguageText("swstpRecommended").toHtmlEscaped()));
    m_texts[CompleteNote]->SetHtml(LanguageText("swstpUsedIfDeletedFilesWhereNotFoundUsingFastSearchDataStruc"
                                                "turesOfDiskWillBeAnalyzedAndMoreDeletedFilesMayBeFound")
                                       .toHtmlEscaped());
    m_texts[BinLink]->SetHtml(AppLinkHtml(QStringLiteral("WM_RECYCLE_BIN_SEARCH"),
                                          LanguageText("swstpRecycleBinSearch"), QStringLiteral("+4")));
    m_texts[BinNote]->SetHtml(
        LanguageText("swstpUsedToRecoverDeletedFilesEmptiedFromRecycleBin").toHtmlEscaped());
    m_texts[CacheLink]->SetHtml(AppLinkHtml(QStringLiteral("WM_TEMPORARY_INTERNET_FILES_SEARCH"),
                                            LanguageText("swstpTemporaryInternetFilesSearch"),
                                            QStringLiteral("+4")));
    m_texts[CacheNote]->SetHtml(
        LanguageText("swstpUsedToRecoverDeletedTemporaryInternetFiles").toHtmlEscaped());
    // A heading too tall for the page (a long text in a large size) steps down until all fits.
    for (const char* size : {"+4", "+3", "+2", "+1"}) {
        m_texts[Heading]->SetHtml(TitleHtml(
            QString::fromLatin1(size), LanguageText("swstpPleaseSelectOneOfTheFollowingSearchingMethods")));
        // The whole layout is measured at the current width. If even "+1" does not fit, the loop
        // ends with that size in place.
        if (layout()->totalHeightForWidth(width()) <= height()) {
            break;
        }
    }
    setUpdatesEnabled(true);
    update();
}

void CSWSearchTypePage::OnSetActive()
{
    if (AreTextsStale()) {
        UpdateTexts();
    }
    // Back and Next stay off because the only way forward is a method link, which moves the wizard
    // by itself.
    GetWizard()->EnableBackButton(false);
    GetWizard()->EnableNextButton(false);
    GetWizard()->EnableCloseButton(true);
}

void CSWSearchTypePage::ChooseMethod(SearchMethod method)
{
    // Drives are listed only for a Recycle Bin search and the cache folder is read only for an
    // Internet cache search. Other methods pass an empty list and nullopt.
    std::vector<LogicalDriveInfo> drives;
    if (method == SearchMethod::RecycleBin) {
        GetLogicalDiskList(drives);
    }
    std::optional<std::wstring> cacheFolder;
    if (method == SearchMethod::TemporaryInternetFiles) {
        cacheFolder = ReadInternetCacheFolder(theSettings.KeyStore());
    }
    // The selection is filled before the page change so the next page sees it when it becomes
    // active.
    PrepareSearchSelection(m_selection, method, drives, cacheFolder);
    GetWizard()->SetActivePageByIndex(NextPageIndex(method));
}
