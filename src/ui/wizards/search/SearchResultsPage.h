#pragma once

#include "ui/wizards/frame/WizardPage.h"

#include <QTimer>

class CRichTextLabel;
class CSWSearchPage;
class ISearchResultsSink;

// The last page: hands the run's results to the main window once, waits with a few moving dots
// until its trees are ready, and then closes the wizard. Only Help works meanwhile.
class CSWSearchResultsPage : public CWizardPage
{
    Q_OBJECT
public:
    static constexpr int kPageId = 202;
    static constexpr int kMaxDots = 5;

    CSWSearchResultsPage(ISearchResultsSink& sink, const CSWSearchPage& searchPage);

    int OnCreatePage() override;
    void OnDestroyPage() override;
    void UpdateTexts() override;
    void OnSetActive() override;
    // No way back or on from here: the run is being handed over.
    int OnWizardBack() override { return -1; }
    int OnWizardNext() override { return -1; }
    // Esc, the close box and Close wait for the hand-over.
    int OnQueryCancel() override { return m_handingOver ? 0 : 1; }
    int OnWizardFinish() override { return m_handingOver ? 0 : 1; }

    bool IsHandingOver() const { return m_handingOver; }
    int Dots() const { return m_dots; }
    CRichTextLabel* Text() const { return m_text; }

private:
    void ShowText();
    void OnDotTimer();
    void OnPollTimer();
    void OnResultsReady();

    ISearchResultsSink& m_sink;
    const CSWSearchPage& m_searchPage;
    bool m_handingOver = false;
    int m_dots = 0;
    QTimer m_dotTimer;
    QTimer m_pollTimer;
    CRichTextLabel* m_text = nullptr;
};
