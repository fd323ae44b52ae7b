/*
 * The undelete wizard's result-folder page: it builds its widgets, checks each edit of the folder
 * text and decides whether Next may leave the page. Each text change looks up the folder's volume
 * letter and shows the same-disk warning when the selection counts ticked files on that letter. On
 * Next the folder gets a trailing separator and goes through CheckResultFolder. A refusal shows
 * its warning and keeps the page. Acceptance stores the folder under the last-settings names,
 * which OnSetActive reads back on the next visit. ShowWarning keeps the key it shows, so
 * UpdateTexts can show it again in a new language.
 */
#include "ui/wizards/undelete/UWFolderSelectionPage.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

#include "foundation/RegistrySettings.h"
#include "ui/kits/Desktop.h"
#include "ui/kits/QtText.h"
#include "ui/kits/RichTextLabel.h"
#include "ui/kits/WaitCursor.h"
#include "ui/wizards/frame/DialogUnits.h"
#include "ui/wizards/search/FolderVolumeMap.h"
#include "ui/wizards/undelete/FolderVolumeLetter.h"
#include "ui/wizards/undelete/ResultFolderChecks.h"
#include "ui/wizards/undelete/UndeleteWizardDlg.h"

using namespace ondrevo::undelete;

namespace {

// Settings names of the last accepted folder: OnWizardNext writes them and OnSetActive reads them.
// The result page reads the same names to find the folder.
const wchar_t kLastSettingsKey[] = L"Options\\Last Settings";
const wchar_t kResultFolderValue[] = L"Result Folder";
// Language keys of the page's three warnings. The one shown is kept in m_warningKey.
const char kSameDiskKey[] =
    "uwfspSomeOfTheSelectedDeletedFilesAreLocatedOnTheLogicalDiskItIsStronglyRecommended"
    "ToSelectAnotherDiskForUndeletedFilesBecauseDeletedFilesCanBeRewrittenDuringRecovery"
    "Process";
const char kInvalidFolderKey[] = "uwfspInvalidFolderSelectedPleaseSelectAnotherOne";
const char kNoSpaceKey[] =
    "uwfspNotEnoughFreeSpaceOnTheLogicalDiskToSaveUndeletedFilesPleaseSelectFolderOnTheAnotherOne";

} // namespace

CUWFolderSelectionPage::CUWFolderSelectionPage(CUndeleteWizardDlg* wizard)
    : CWizardPage(CUndeleteWizardDlg::kFolderPageId), m_undeleteWizard(wizard)
{
}

// Widgets get only their x, width and height here. Their y comes from Layout, which UpdateTexts
// runs once the title exists. The return value of 1 goes back to the wizard frame.
int CUWFolderSelectionPage::OnCreatePage()
{
    const DialogUnits units(fontMetrics());
    resize(units.Size(352, 182));
    const int left = units.X(7);
    const int width = units.X(338);
    m_title = new CRichTextLabel(this);
    m_title->setGeometry(left, units.Y(7), width, units.Y(20));
    m_folderLabel = new QLabel(this);
    m_folderLabel->setGeometry(left, 0, width, units.Y(8));
    m_folderEdit = new QLineEdit(this);
    m_folderEdit->setMaxLength(4096);
    m_folderEdit->setGeometry(left, 0, width, units.Y(14));
    m_browseButton = new QPushButton(this);
    m_browseButton->setGeometry(left + width - units.X(60), 0, units.X(60), units.Y(14));
    m_browseButton->setAutoDefault(false);
    m_warning = new CRichTextLabel(this);
    m_warning->setGeometry(left, 0, width, units.Y(40));
    m_warning->hide();

    connect(m_browseButton, &QPushButton::clicked, this, &CUWFolderSelectionPage::OnBrowse);
    connect(m_folderEdit, &QLineEdit::textChanged, this, &CUWFolderSelectionPage::OnFolderChanged);
    UpdateTexts();
    // Focus is set from the event loop after creation returns, not while the page is still being
    // built.
    QTimer::singleShot(0, m_folderEdit, [edit = m_folderEdit] { edit->setFocus(); });
    return 1;
}

void CUWFolderSelectionPage::OnSetActive()
{
    if (AreTextsStale())
        UpdateTexts();
    GetWizard()->EnableBackButton(false);
    // Drops any warning from an earlier visit. The text check below may then show a fresh one.
    ShowWarning({});
    std::wstring folder;
    m_undeleteWizard->Settings().GetString(kLastSettingsKey, kResultFolderValue, folder);
    const QString text = QStringFromWide(folder);
    // The change check runs for an unchanged text too, as it does for a new one.
    if (m_folderEdit->text() == text)
        OnFolderChanged();
    // A different text reaches OnFolderChanged through the textChanged connection.
    m_folderEdit->setText(text);
}

void CUWFolderSelectionPage::UpdateTexts()
{
    CWizardPage::UpdateTexts();
    // The base may call this before OnCreatePage has built the widgets. Nothing is drawn then.
    if (!m_title)
        return;
    m_title->SetHtml(
        QStringLiteral("<font face=\"Arial\" size=\"4\" color=\"#000000\"><b>%1</b></font>")
            .arg(LanguageText("uwfspPleaseSelectAFolderWhereUndeletedFilesWillBeWritten").toHtmlEscaped()));
    // Shows the stored warning again, so it follows the new language.
    ShowWarning(m_warningKey);
    m_folderLabel->setText(LanguageText("uwfspFolder"));
    m_browseButton->setText(LanguageText("uwfspBrowse"));
    Layout();
}

void CUWFolderSelectionPage::Layout()
{
    // Each widget is placed from the bottom of the one above, so the order of the calls below
    // matters. For example, a title at y 10 and 30 high has bottom() 39, which puts the label at
    // 39 + 1 + 10 = 50.
    const int titleHeight = m_title->heightForWidth(m_title->width());
    m_title->resize(m_title->width(), titleHeight);
    const auto placeBelow = [](QWidget* widget, const QWidget* above, int gap) {
        widget->move(widget->x(), above->geometry().bottom() + 1 + gap);
    };
    placeBelow(m_folderLabel, m_title, 10);
    placeBelow(m_folderEdit, m_folderLabel, 2);
    placeBelow(m_browseButton, m_folderEdit, 5);
    placeBelow(m_warning, m_browseButton, 10);
    // The height is clamped at 0, so a negative height-for-width answer never reaches resize.
    m_warning->resize(m_warning->width(), std::max(m_warning->heightForWidth(m_warning->width()), 0));
}

void CUWFolderSelectionPage::OnBrowse()
{
    const QString folder = Desktop().ChooseFolder(
        this, LanguageText("uwfspPleaseSelectAFolderWhereUndeletedFilesWillBeWritten"), m_folderEdit->text());
    // An empty answer, as from a cancelled dialog, leaves the typed folder as it was.
    if (!folder.isEmpty())
        m_folderEdit->setText(folder);
}

char CUWFolderSelectionPage::FolderLetter() const
{
    const UndeleteSelection& selection = m_undeleteWizard->Selection();
    // Uses the selection's own folder map when it has one, else the default map. Callers treat a
    // result of 0 as no lettered volume.
    return FolderVolumeLetter(m_folderEdit->text().toStdString(),
                              selection.MapFolder ? selection.MapFolder
                                                  : FolderToVolumePath(&MapFolderToVolume));
}

void CUWFolderSelectionPage::OnFolderChanged()
{
    const QString text = m_folderEdit->text();
    // Next only needs some text. The real checks wait for OnWizardNext.
    GetWizard()->EnableNextButton(!text.isEmpty());
    const char letter = text.isEmpty() ? 0 : FolderLetter();
    if (letter == 0) {
        ShowWarning({});
        return;
    }
    const auto& perDrive = m_undeleteWizard->Selection().SelectedPerDrive;
    // SelectedPerDrive is keyed by the letter as a one-character wide string: 'D' looks up L"D". A
    // missing entry or a count of 0 clears the warning.
    const auto found = perDrive.find(std::wstring(1, static_cast<wchar_t>(letter)));
    ShowWarning(found != perDrive.end() && found->second != 0 ? kSameDiskKey : std::string());
}

void CUWFolderSelectionPage::ShowWarning(const std::string& key)
{
    // Before the page is built there is no label, and the key is not kept either.
    if (!m_warning)
        return;
    m_warningKey = key;
    if (key.empty()) {
        m_warning->hide();
        return;
    }
    // Painting is held while the text and size change, then turned back on with one repaint.
    setUpdatesEnabled(false);
    const char letter = FolderLetter();
    std::wstring mountPoint;
    // A folder without a letter is named by the mount point of the folder NearestExistingFolder
    // gives for the typed path. If either lookup gives nothing, mountPoint stays empty and the
    // text gets '?'.
    if (letter == 0) {
        const auto existing = NearestExistingFolder(m_folderEdit->text().toStdString());
        const auto mounted = existing ? FolderMountPoint(*existing) : std::nullopt;
        if (mounted)
            mountPoint = QString::fromStdString(*mounted).toStdWString();
    }
    const std::wstring text = FillDriveLetter(LanguageText(key.c_str()).toStdWString(), letter, mountPoint);
    m_warning->SetHtml(QStringLiteral("<font face=\"Arial\" size=\"4\" color=\"#FF0000\"><b>%1</b></font>")
                           .arg(QString::fromStdWString(text).toHtmlEscaped()));
    m_warning->resize(m_warning->width(), m_warning->heightForWidth(m_warning->width()));
    m_warning->show();
    setUpdatesEnabled(true);
    update();
}

int CUWFolderSelectionPage::OnWizardNext()
{
    const QString text = m_folderEdit->text();
    // Without a folder the page stays: -1 refuses the step.
    if (text.isEmpty())
        return -1;
    // The folder is checked and stored in the form the writer joins paths to, for example
    // "/data/out" becomes "/data/out/".
    const std::string folder = WithTrailingSeparator(text.toStdString());
    const auto freeSpace = [this](const std::string& path) {
        return Desktop().FreeSpace(QString::fromStdString(path));
    };
    // A reference to the selection's function. It is used only inside the CheckResultFolder call
    // below, while the selection still exists.
    const std::function<uint64_t()>& measure = m_undeleteWizard->Selection().MeasureBytesToWrite;
    const BytesToWriteQuery bytesToWrite = [&measure]() -> uint64_t {
        if (!measure)
            return UINT64_MAX;
        // Measuring reads the sources, so a wait cursor shows for its duration.
        const CWaitCursor wait;
        return measure();
    };
    // For example, 10 GB selected with exactly 10 GB free is refused. It passes only if the
    // measured bytes come to less.
    switch (
        CheckResultFolder(folder, m_undeleteWizard->Selection().BytesToUndelete, freeSpace, bytesToWrite)) {
    case ResultFolderVerdict::Invalid:
        ShowWarning(kInvalidFolderKey);
        return -1;
    case ResultFolderVerdict::NotEnoughSpace:
        ShowWarning(kNoSpaceKey);
        return -1;
    case ResultFolderVerdict::Accepted:
        break;
    }
    // The folder is saved only once every check has passed.
    m_undeleteWizard->Settings().SetString(kLastSettingsKey, kResultFolderValue,
                                           QString::fromStdString(folder).toStdWString(), true);
    // 0 lets the wizard go on to the next page.
    return 0;
}
