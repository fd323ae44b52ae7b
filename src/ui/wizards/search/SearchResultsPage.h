#pragma once

#include "ui/kits/WorkerThread.h"
#include "ui/wizards/frame/WizardPage.h"

#include <QTimer>

#include <chrono>
#include <memory>

class CRichTextLabel;
class CSWSearchPage;
class ISearchResultsSink;
struct SearchRun;

// The last page: hands the run's results to the main window once, waits with a few moving dots
// until its trees are ready, and then closes the wizard. Only Help works meanwhile. A stopped run
// whose scanning thread the stop protocol had to leave is handed over once that thread has ended,
// or once it has done nothing for the protocol's quiet limit: what it stores meanwhile is shown.
class CSWSearchResultsPage : public CWizardPage
{
    Q_OBJECT
public:
    static constexpr int kPageId = 202;
    static constexpr int kMaxDots = 5;
    // How long a scanning thread left by the stop protocol may neither end, store an item nor read
    // before its run is handed over without it.
    static constexpr std::chrono::milliseconds kLeftThreadQuietLimit{1500};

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
    void OnLeftThreadTimer();
    void HandOver(const std::shared_ptr<SearchRun>& run);
    void OnResultsReady();

    ISearchResultsSink& m_sink;
    const CSWSearchPage& m_searchPage;
    bool m_handingOver = false;
    int m_dots = 0;
    QTimer m_dotTimer;
    QTimer m_pollTimer;
    // While the run waits for a scanning thread the stop protocol left.
    QTimer m_leftThreadTimer;
    std::shared_ptr<SearchRun> m_waitingRun;
    std::shared_ptr<const CWorkerState> m_leftThread;
    std::unique_ptr<CSourceReadWatch> m_leftThreadReads;
    size_t m_leftThreadStored = 0;
    std::chrono::steady_clock::time_point m_leftThreadSeen;
    CRichTextLabel* m_text = nullptr;
};
