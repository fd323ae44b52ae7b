#include "ui/wizards/search/SearchResultsPage.h"

#include "ui/kits/QtText.h"
#include "ui/kits/RichTextLabel.h"
#include "ui/main/results/SearchResultsSink.h"
#include "ui/wizards/frame/WizardDialog.h"
#include "ui/wizards/frame/WizardHtml.h"
#include "ui/wizards/search/SearchPage.h"
#include "ui/wizards/search/SearchRun.h"

#include <QVBoxLayout>

CSWSearchResultsPage::CSWSearchResultsPage(ISearchResultsSink& sink, const CSWSearchPage& searchPage)
    : m_sink(sink), m_searchPage(searchPage)
{
    m_dotTimer.setInterval(300);
    m_pollTimer.setInterval(100);
    m_leftThreadTimer.setInterval(20);
    connect(&m_dotTimer, &QTimer::timeout, this, &CSWSearchResultsPage::OnDotTimer);
    connect(&m_pollTimer, &QTimer::timeout, this, &CSWSearchResultsPage::OnPollTimer);
    connect(&m_leftThreadTimer, &QTimer::timeout, this, &CSWSearchResultsPage::OnLeftThreadTimer);
}

int CSWSearchResultsPage::OnCreatePage()
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 9, 16, 8);
    m_text = new CRichTextLabel(this);
    layout->addWidget(m_text);
    layout->addStretch(1);
    UpdateTexts();
    return 1;
}

void CSWSearchResultsPage::OnDestroyPage()
{
    m_dotTimer.stop();
    m_pollTimer.stop();
    m_leftThreadTimer.stop();
    m_waitingRun.reset();
    m_leftThread.reset();
}

void CSWSearchResultsPage::UpdateTexts()
{
    CWizardPage::UpdateTexts();
    if (IsCreated()) {
        ShowText();
    }
}

void CSWSearchResultsPage::ShowText()
{
    const QString text =
        LanguageText("swsrpPleaseWaitWhileSearchResultsWillBePrepared") + QString(m_dots, u'.');
    m_text->SetHtml(TitleHtml(QStringLiteral("4"), text));
}

void CSWSearchResultsPage::OnSetActive()
{
    if (AreTextsStale()) {
        UpdateTexts();
    }
    CWizardDialog* wizard = GetWizard();
    wizard->EnableBackButton(false);
    wizard->EnableNextButton(false);
    wizard->EnableOptionsButton(false);
    wizard->EnableCloseButton(false);
    m_dots = 0;
    ShowText();
    m_dotTimer.start();
    if (m_handingOver) {
        return;
    }
    m_handingOver = true;
    // Only a run of this wizard that was neither dropped nor handed over already goes to the main
    // window, and only once.
    const std::shared_ptr<SearchRun> run = m_searchPage.CurrentRun();
    if (run && run->MayBeHandedOver()) {
        // A scanning thread the stop protocol left may still store what it found before the stop.
        const std::shared_ptr<const CWorkerState> scanning = m_searchPage.ScanningState();
        if (scanning && !scanning->HasEnded()) {
            m_waitingRun = run;
            m_leftThread = scanning;
            m_leftThreadReads = std::make_unique<CSourceReadWatch>();
            m_leftThreadReads->IsReading();
            m_leftThreadStored = run->Set->Count();
            m_leftThreadSeen = std::chrono::steady_clock::now();
            m_leftThreadTimer.start();
            return;
        }
        HandOver(run);
        return;
    }
    OnResultsReady();
}

void CSWSearchResultsPage::OnLeftThreadTimer()
{
    const std::shared_ptr<SearchRun> run = m_waitingRun;
    if (!run) {
        m_leftThreadTimer.stop();
        return;
    }
    const auto now = std::chrono::steady_clock::now();
    const size_t stored = run->Set->Count();
    const bool reading = m_leftThreadReads->IsReading();
    if (stored != m_leftThreadStored || reading) {
        m_leftThreadStored = stored;
        m_leftThreadSeen = now;
    }
    if (!m_leftThread->HasEnded() && now - m_leftThreadSeen < kLeftThreadQuietLimit) {
        return;
    }
    m_leftThreadTimer.stop();
    m_waitingRun.reset();
    m_leftThread.reset();
    m_leftThreadReads.reset();
    HandOver(run);
}

void CSWSearchResultsPage::HandOver(const std::shared_ptr<SearchRun>& run)
{
    // What the run stored up to here is what the main window gets; a thread still running stores
    // nothing more.
    run->Seal();
    run->HandedOver = true;
    m_sink.SetResultsReady(false);
    m_sink.OnFilesFound(run->Set, static_cast<int64_t>(run->Set->Count()));
    m_sink.OnSearchEnd(run->Set);
    // Results that are ready at once close the wizard at once; else they are asked every 100 ms.
    if (m_sink.IsResultsReady()) {
        OnResultsReady();
    } else {
        m_pollTimer.start();
    }
}

void CSWSearchResultsPage::OnDotTimer()
{
    m_dots = m_dots < kMaxDots ? m_dots + 1 : 0;
    ShowText();
}

void CSWSearchResultsPage::OnPollTimer()
{
    if (m_sink.IsResultsReady()) {
        OnResultsReady();
    }
}

void CSWSearchResultsPage::OnResultsReady()
{
    m_pollTimer.stop();
    m_dotTimer.stop();
    m_handingOver = false;
    // The close comes through the queue, as the wizard's own close request.
    CWizardDialog* wizard = GetWizard();
    QMetaObject::invokeMethod(
        wizard, [wizard] { wizard->reject(); }, Qt::QueuedConnection);
}
