// The interface language: the switch that re-translates every open window, and
// the choice on the first run.
#include "ui/main/MainDlg.h"

#include "foundation/LanguageManager.h"
#include "foundation/ProgramInfo.h"
#include "foundation/RegistrySettings.h"
#include "ui/kits/QtText.h"
#include "ui/main/FirstRunLanguage.h"
#include "ui/main/preferences/PreferencesDlg.h"
#include "ui/main/preview/PreviewPropertySheet.h"

#include "engine/ResultSet.h"

void CMainDlg::OnLanguageCommand(int languageIndex)
{
    if (languageIndex == theLanguageManager.GetCurrentLanguage())
        return;
    ApplyLanguage(theLanguageManager.GetLanguageName(languageIndex));
}

void CMainDlg::ApplyLanguage(const std::wstring& name)
{
    // An unknown name keeps the current language; everything is rebuilt all the same.
    theLanguageManager.SelectLanguageByName(name);
    BuildMainMenu();
    UpdateTexts();
    if (m_preferences)
        m_preferences->UpdateTexts();
    if (auto* preview = qobject_cast<CPreviewPropertySheet*>(PreviewSheet()))
        preview->UpdateTexts();
    // The results, their sheets and list columns, and an open wizard.
    emit languageApplied();
    if (m_statusBar != nullptr) {
        SetStatusText(LanguageText(m_wizardStatusId != nullptr ? m_wizardStatusId : "mdReady"));
        UpdateStatusCounters();
    }
    m_settings.SetString(L"Options\\Preferences", L"Language",
                         theLanguageManager.GetLanguageName(theLanguageManager.GetCurrentLanguage()), true);
}

void CMainDlg::ChooseFirstRunLanguage()
{
    auto number = [](const char* key) {
        return static_cast<uint32_t>(std::wcstoul(theProgramInfo.GetValue(key).c_str(), nullptr, 10));
    };
    const uint32_t version = number("ProgramMinorVersion") + number("ProgramMajorVersion") * 65536;
    const std::wstring chosen = ChooseFirstRunLanguageName(m_settings, version, ProcessMessagesLocale());
    if (!chosen.empty())
        ApplyLanguage(chosen);
}
