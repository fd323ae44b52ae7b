/*
 * The undelete wizard's last page: it shows the outcome the wizard stored as a message, lists
 * files that were written with gaps, and offers a link that opens the results folder. UpdateTexts
 * rebuilds the message, the list and the link from that outcome on every call, so a language
 * change redraws them all. The link's command builds the results folder path from the saved result
 * folder and the program's short name. It opens the folder, or shows a warning with that path when
 * the folder cannot be opened.
 */
#include "ui/wizards/undelete/UWRecoveryResultPage.h"

#include <QListWidget>

#include "foundation/LogFile.h"
#include "foundation/ProgramInfo.h"
#include "foundation/RegistrySettings.h"
#include "ui/kits/Desktop.h"
#include "ui/kits/QtText.h"
#include "ui/kits/RichTextLabel.h"
#include "ui/wizards/frame/DialogUnits.h"
#include "ui/wizards/undelete/RecoveryResult.h"
#include "ui/wizards/undelete/UndeleteWizardDlg.h"

using namespace ondrevo::undelete;

namespace {

// The log file's name while the log is open; empty when it is off.
std::wstring OpenLogFile(const CRegistrySettings& settings)
{
    std::wstring name;
    // The settings name is read only while the global log is open, so a closed log gives an empty
    // name.
    if (theLog.IsOpen())
        settings.GetString(L"Options\\Preferences\\Log File", L"Name", name);
    return name;
}

} // namespace

CUWRecoveryResultPage::CUWRecoveryResultPage(CUndeleteWizardDlg* wizard)
    : CWizardPage(CUndeleteWizardDlg::kResultPageId), m_undeleteWizard(wizard)
{
}

int CUWRecoveryResultPage::OnCreatePage()
{
    const DialogUnits units(fontMetrics());
    resize(units.Size(352, 182));
    m_link = new CRichTextLabel(this);
    m_message = new CRichTextLabel(this);
    m_filesWithHoles = new QListWidget(this);
    m_filesWithHoles->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_filesWithHoles->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_filesWithHoles->hide();
    // A click on the app: link with this command calls OnOpenFolderWithResults.
    m_link->OnAppLink(QStringLiteral("WM_OPEN_FOLDER_WITH_RESULTS"), [this] { OnOpenFolderWithResults(); });
    UpdateTexts();
    return 1;
}

void CUWRecoveryResultPage::OnSetActive()
{
    if (AreTextsStale())
        UpdateTexts();
    CWizardDialog* wizard = GetWizard();
    wizard->EnableOptionsButton(true);
    wizard->EnableBackButton(false);
    wizard->EnableNextButton(false);
    wizard->EnableCloseButton(true);
}

void CUWRecoveryResultPage::UpdateTexts()
{
    CWizardPage::UpdateTexts();
    // Called before OnCreatePage as well. Nothing exists to fill then.
    if (!m_message)
        return;
    setUpdatesEnabled(false);
    const RecoveryOutcome& outcome = m_undeleteWizard->Outcome();
    const std::wstring message = RecoveryResultMessage(outcome, OpenLogFile(m_undeleteWizard->Settings()));
    // One line of the message a paragraph.
    QString html = QStringFromWide(message).toHtmlEscaped();
    // The text is escaped first, so the <br> tags added here stay markup. For example, "a&b\nc"
    // becomes "a&amp;b<br>c".
    html.replace(QLatin1Char('\n'), QStringLiteral("<br>"));
    m_message->SetHtml(
        QStringLiteral("<font face=\"Arial\" size=\"3\" color=\"#000000\">%1</font>").arg(html));
    // The list is cleared first, so repeated calls never duplicate rows.
    m_filesWithHoles->clear();
    const std::vector<IncompleteFileLine> listed = IncompleteFileLines(outcome);
    for (const IncompleteFileLine& line : listed)
        m_filesWithHoles->addItem(
            QStringLiteral("%1  (%2)").arg(QString::fromStdString(line.Path), QStringFromWide(line.What)));
    // The list is hidden when no file is incomplete.
    m_filesWithHoles->setVisible(!listed.empty());
    m_link->SetHtml(QStringLiteral("<font face=\"Arial\" color=\"#0000FF\" size=\"+3\"><b><a "
                                   "href=\"app:WM_OPEN_FOLDER_WITH_RESULTS\">%1</a></b></font>")
                        .arg(LanguageText("uwrrpOpenTheFolderWithTheResults").toHtmlEscaped()));
    Layout();
    setUpdatesEnabled(true);
    update();
}

void CUWRecoveryResultPage::Layout()
{
    const int left = 10;
    const int width = this->width() - left;
    // The link is at least 20 pixels high, even when its text needs less.
    m_link->setGeometry(left, 0, width, std::max(20, m_link->heightForWidth(width)));
    const int messageHeight = m_message->heightForWidth(width);
    // The message sits at a fixed y of 35 below the link. The list starts 10 pixels under it and
    // ends 10 pixels above the page bottom, but is never under 40 high. For example, a page 300
    // high with a 100-high message gives listTop 145 and a list height of 145.
    m_message->setGeometry(left, 35, width, messageHeight);
    const int listTop = 35 + messageHeight + 10;
    m_filesWithHoles->setGeometry(left, listTop, width - left, std::max(40, height() - listTop - 10));
}

void CUWRecoveryResultPage::OnOpenFolderWithResults()
{
    std::wstring resultFolder;
    // This is the folder as the folder page stored it, with its trailing separator.
    m_undeleteWizard->Settings().GetString(L"Options\\Last Settings", L"Result Folder", resultFolder);
    std::wstring shortName = theProgramInfo.GetValue("ProgramShortName");
    // As the writer names its folder.
    if (shortName.empty())
        shortName = L"OVQ";
    const QString path = QString::fromStdString(ResultsFolderPath(QStringFromWide(resultFolder).toStdString(),
                                                                  QStringFromWide(shortName).toStdString()));
    // The folder opens only when IsOpenableFolder accepts the path. Otherwise a warning names the
    // path.
    if (IsOpenableFolder(path.toStdString())) {
        Desktop().OpenFolder(this, path);
        return;
    }
    QString text = LanguageText("uwrrpTheFolderWithTheResultsCannotBeOpened");
    // "%s" is replaced as text, never used as a format.
    text.replace(QStringLiteral("%s"), path);
    Desktop().ShowMessage(this, LanguageText("uwdDeletedFilesUndeleteWizard"), text, MessageButtons::Ok,
                          MessageIcon::Warning);
}
