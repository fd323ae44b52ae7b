#pragma once

#include "ui/kits/TreePropertySheet.h"

#include <vector>

class CLogFile;
class CMyOptionsPage;
class CRegistrySettings;

// The preferences: the Search page and the Log File page in a tree sheet. One object lives as long
// as its owner and is run again each time; it opens on the Search page and reads the stored values
// afresh.
class CPreferencesDlg : public CTreePropertySheet
{
    Q_OBJECT

public:
    explicit CPreferencesDlg(CRegistrySettings& settings, CLogFile& log, QWidget* parent = nullptr);
    // Over the program's settings and log.
    explicit CPreferencesDlg(QWidget* parent = nullptr);

    // The texts of the sheet and of every page in the current language.
    void UpdateTexts();

protected:
    void InitialisePage(int index) override;
    void ApplyPage(int index) override;
    void HelpRequested(int index) override;

private:
    std::vector<CMyOptionsPage*> m_pages;
};
