#include "ui/wizards/search/SearchResultsPage.h"

#include "ui/kits/QtText.h"
#include "ui/kits/RichTextLabel.h"
#include "ui/main/results/SearchResultsSink.h"
#include "ui/wizards/frame/WizardDialog.h"
#include "ui/wizards/frame/WizardHtml.h"
#include "ui/wizards/search/SearchPage.h"

#include <QVBoxLayout>

CSWSearchResultsPage::CSWSearchResultsPage(ISearchResultsSink& sink, const CSWSearchPage& searchPage)
    : m_sink(sink), m_searchPage(searchPage)
{
    m_dotTimer.setInterval(300);
    m_pollTimer.setInterval(100);
    connect(&m_dotTimer, &QTimer::timeout, this, &CSWSearchResultsPage::OnDotTimer);
    connect(&m_pollTimer, &QTimer::timeout, this, &CSWSearchResultsPage::OnPollTimer);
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
        return;
    }
    OnResultsReady();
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
