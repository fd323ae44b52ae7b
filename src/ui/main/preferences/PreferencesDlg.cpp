/*
 * Builds a tree property sheet with the Search page and the Log File page and passes the sheet's
 * per-page calls to them. The sheet's initialise, apply and help callbacks each reach the page at
 * the given index in m_pages. The pages keep the order they were added in, so index 0 is Search
 * and index 1 is Log File, and HelpRequested depends on that order. UpdateTexts sets the caption,
 * the buttons and every page title from the language texts.
 */
#include "ui/main/preferences/PreferencesDlg.h"

#include "foundation/LanguageManager.h"
#include "foundation/LogFile.h"
#include "foundation/RegistrySettings.h"
#include "ui/kits/Desktop.h"
#include "ui/kits/QtText.h"
#include "ui/kits/SafeFormat.h"
#include "ui/main/preferences/PreferencesLogFilePage.h"
#include "ui/main/preferences/PreferencesSearchPage.h"

CPreferencesDlg::CPreferencesDlg(CRegistrySettings& settings, CLogFile& log, QWidget* parent)
    : CTreePropertySheet(parent)
{
    // The push order fixes the indexes the sheet uses: 0 for Search and 1 for Log File. Both pages
    // take the dialog as their Qt parent.
    m_pages.push_back(new CPreferencesSearchPage(settings, this));
    m_pages.push_back(new CPreferencesLogFilePage(settings, log, this));
    for (CMyOptionsPage* page : m_pages)
        AddPage(page, page->Title());
    // The sheet opens on the Search page each time.
    SetStartPage(0);
    UpdateTexts();
}

// Works on the program-wide settings and log objects.
CPreferencesDlg::CPreferencesDlg(QWidget* parent) : CPreferencesDlg(theSettings, theLog, parent) {}

void CPreferencesDlg::UpdateTexts()
{
    // A translation may put the program's name into the caption.
    setWindowTitle(SafeFormat(LanguageText("pdPreferences"),
                              {QString::fromStdWString(theLanguageManager.GetProgramName())}));
    SetButtonTexts(LanguageText("pdOK"), LanguageText("pdCancel"), LanguageText("pdHelp"));
    // Titles are set again beside each page's own texts, since they also come from the language
    // texts.
    for (size_t index = 0; index < m_pages.size(); ++index) {
        SetPageTitle(static_cast<int>(index), m_pages[index]->Title());
        m_pages[index]->UpdateTexts();
    }
}

void CPreferencesDlg::InitialisePage(int index)
{
    // The sheet's index matches m_pages order, so it selects the matching page.
    m_pages[static_cast<size_t>(index)]->Initialise();
}

void CPreferencesDlg::ApplyPage(int index)
{
    m_pages[static_cast<size_t>(index)]->Apply();
}

void CPreferencesDlg::HelpRequested(int index)
{
    // Any index other than 1 opens the Search page's topic.
    const QString topic = index == 1 ? QStringLiteral("preferences_window_log_file.html")
                                     : QStringLiteral("preferences_window_search.html");
    Desktop().ShowHelpTopic(this, theLanguageManager.GetHelpFile(), topic);
}
