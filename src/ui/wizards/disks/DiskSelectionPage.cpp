/*
 * Implements the wizard's disk page: an icon list of logical or physical disks, a link to switch
 * between the two, and links to save the selected disk as an image file or to open an image file.
 * RefreshDiskList rebuilds the rows and keeps the drives or disks behind them in m_drives or
 * m_physicalDisks, and each row's UserRole data leads back into those. CommitSelection writes the
 * chosen disk into the shared SearchSelection on Next, on double-click and on Back in logical
 * mode. Opening an image fills the selection itself and jumps to the search page. Saving runs
 * CreateDiskImageWorker under a progress dialog, then reports through DiskImageReportFor.
 */
#include "ui/wizards/disks/DiskSelectionPage.h"

#include "disk/DiskImageJob.h"
#include "foundation/LogFile.h"
#include "ui/kits/Desktop.h"
#include "ui/kits/QtText.h"
#include "ui/kits/RichTextLabel.h"
#include "ui/kits/SafeFormat.h"
#include "ui/kits/WaitCursor.h"
#include "ui/wizards/disks/DiskImageOutcome.h"
#include "ui/wizards/disks/DiskImageProbe.h"
#include "ui/wizards/disks/DiskImageWorker.h"
#include "ui/wizards/disks/DiskListEntries.h"
#include "ui/wizards/disks/ProgressBarDlg.h"
#include "ui/wizards/frame/WizardDialog.h"
#include "ui/wizards/frame/WizardHtml.h"

#include <QFileInfo>
#include <QGridLayout>
#include <QLabel>
#include <QListWidget>
#include <QStyle>
#include <QVBoxLayout>

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <memory>

namespace {

// Wizard page indices: Back returns to the search-type page, and an opened image skips ahead to
// the search page.
constexpr int kSearchTypePageIndex = 0;
constexpr int kSearchPageIndex = 3;

QIcon DiskIcon(const QWidget& page, int image)
{
    // Indexed by DiskListEntry::Image: 0 physical disk, 1 logical disk, 2 NTFS logical disk.
    static const char* const kNames[] = {"drive-multidisk", "drive-harddisk", "drive-harddisk-system"};
    QIcon icon = QIcon::fromTheme(QString::fromLatin1(kNames[image]));
    // Without an icon theme (a bare desktop) the style's own drive picture stands in.
    return icon.isNull() ? page.style()->standardIcon(QStyle::SP_DriveHDIcon) : icon;
}

// "Disk Images (*.img)|*.img|All Files (*.*)|*.*||" as Qt writes a filter.
QString QtFileFilter(const QString& pairs)
{
    // "Disk Images (*.img)|*.img|All Files (*.*)|*.*||" splits into description and pattern pairs
    // and stops at the first empty description, giving "Disk Images (*.img);;All Files (*)".
    const QStringList parts = pairs.split(u'|');
    QStringList filters;
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        if (parts[i].isEmpty()) {
            break;
        }
        QString description = parts[i];
        const qsizetype paren = description.indexOf(u'(');
        // Only text before a parenthesis at a position above 0 is kept, so a description that
        // starts with "(" stays whole.
        if (paren > 0) {
            description = description.left(paren).trimmed();
        }
        QString patterns = parts[i + 1];
        // Semicolon-separated patterns become the space-separated form Qt expects, and "*.*"
        // becomes "*" so that files without a dot match too.
        patterns.replace(u';', u' ').replace(QStringLiteral("*.*"), QStringLiteral("*"));
        filters << QStringLiteral("%1 (%2)").arg(description, patterns);
    }
    return filters.join(QStringLiteral(";;"));
}

// A save target the copy may write: absent, or a regular file (never a link or a device).
bool IsWritableTarget(const QString& path)
{
    struct stat info
    {
    };
    // lstat does not follow links, so a link is refused even when it points at a regular file; any
    // failure other than a missing path refuses the target too.
    if (::lstat(path.toLocal8Bit().constData(), &info) != 0) {
        return errno == ENOENT;
    }
    return S_ISREG(info.st_mode);
}

} // namespace

CSWDiskSelectionPage::CSWDiskSelectionPage(SearchSelection& selection) : m_selection(selection) {}

int CSWDiskSelectionPage::OnCreatePage()
{
    // Grid: row 0 holds the header, row 1 the mode label with the toggle link, row 2 the list,
    // which takes the spare height, and row 3 the open link on the left and the save link on the
    // right.
    auto* layout = new QGridLayout(this);
    layout->setContentsMargins(16, 8, 16, 8);
    m_header = new CRichTextLabel(this);
    m_label = new QLabel(this);
    m_toggleLink = new CRichTextLabel(this);
    m_list = new QListWidget(this);
    m_list->setViewMode(QListView::IconMode);
    m_list->setIconSize(QSize(48, 48));
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->setMovement(QListView::Static);
    m_list->setResizeMode(QListView::Adjust);
    m_list->setWordWrap(true);
    m_list->setGridSize(QSize(150, 96));
    m_saveLink = new CRichTextLabel(this);
    m_openLink = new CRichTextLabel(this);
    for (CRichTextLabel* link : {m_toggleLink, m_saveLink, m_openLink}) {
        link->setWordWrap(false);
    }
    layout->addWidget(m_header, 0, 0, 1, 2);
    layout->addWidget(m_label, 1, 0);
    layout->addWidget(m_toggleLink, 1, 1, Qt::AlignRight);
    layout->addWidget(m_list, 2, 0, 1, 2);
    layout->addWidget(m_openLink, 3, 0, Qt::AlignLeft);
    layout->addWidget(m_saveLink, 3, 1, Qt::AlignRight);
    layout->setRowStretch(2, 1);

    m_saveLink->OnAppLink(QStringLiteral("WM_SAVE_DISK_IMAGE"), [this] { OnSaveDiskImage(); });
    m_openLink->OnAppLink(QStringLiteral("WM_OPEN_DISK_IMAGE"), [this] { OnOpenDiskImage(); });
    m_toggleLink->OnAppLink(QStringLiteral("WM_TOGGLE_DISK_MODE"), [this] { OnToggleDiskMode(); });
    connect(m_list, &QListWidget::itemSelectionChanged, this, &CSWDiskSelectionPage::OnSelectionChanged);
    // A double-click moves on only when a disk was committed into the selection.
    connect(m_list, &QListWidget::itemDoubleClicked, this, [this] {
        if (CommitSelection() == 0) {
            GetWizard()->GoToNextPage();
        }
    });
    // Each time the page is created it starts in logical mode.
    m_mode = Mode::Logical;
    UpdateTexts();
    return 1;
}

void CSWDiskSelectionPage::SetModeTexts()
{
    const bool logical = m_mode == Mode::Logical;
    m_label->setText(LanguageText(logical ? "swdspLogicalDisks" : "swdspPhysicalDisks"));
    m_toggleLink->SetHtml(
        AppLinkHtml(QStringLiteral("WM_TOGGLE_DISK_MODE"),
                    LanguageText(logical ? "swdspShowPhysicalDisks" : "swdspShowLogicalDisks")));
}

void CSWDiskSelectionPage::UpdateTexts()
{
    CWizardPage::UpdateTexts();
    // The base texts update even before creation; this page's widgets exist only after
    // OnCreatePage.
    if (!IsCreated()) {
        return;
    }
    m_header->SetHtml(
        TitleHtml(PageTitleSize(false), LanguageText("swdspPleaseSelectDiskYouWantToScanForDeletedFiles")));
    SetModeTexts();
    m_saveLink->SetHtml(
        AppLinkHtml(QStringLiteral("WM_SAVE_DISK_IMAGE"), LanguageText("swdspSaveDiskImage")));
    m_openLink->SetHtml(
        AppLinkHtml(QStringLiteral("WM_OPEN_DISK_IMAGE"), LanguageText("swdspOpenDiskImage")));
    if (IsActive()) {
        // The disk names are language texts too; the selected disk stays selected.
        const QListWidgetItem* selected = SelectedItem();
        // Rows are matched by data rather than by position because the list is rebuilt; -1 stands
        // for no selection.
        const int data = selected ? selected->data(Qt::UserRole).toInt() : -1;
        RefreshDiskList();
        for (int i = 0; i < m_list->count(); ++i) {
            if (m_list->item(i)->data(Qt::UserRole).toInt() == data) {
                m_list->item(i)->setSelected(true);
            }
        }
    }
}

void CSWDiskSelectionPage::OnSetActive()
{
    if (AreTextsStale()) {
        UpdateTexts();
    }
    GetWizard()->EnableBackButton(true);
    // The list is rebuilt on every visit, so drives that appeared or went away since the last
    // visit are picked up.
    RefreshDiskList();
    ReportUnusableDriveMapEntriesOnce(*this);
}

void CSWDiskSelectionPage::RefreshDiskList()
{
    CWaitCursor wait;
    m_list->clear();
    // The list stays disabled and the save link hidden while the drives are scanned; both come
    // back once the rows are in.
    m_list->setEnabled(false);
    m_saveLink->hide();
    std::vector<DiskListEntry> entries;
    const TextLookup text = CurrentLanguageTexts();
    if (m_mode == Mode::Logical) {
        // Emptied first so m_drives holds only this scan's drives, which the rows' data index.
        m_drives.clear();
        GetLogicalDiskList(m_drives);
        entries = LogicalDiskEntries(m_drives, text);
    } else {
        m_physicalDisks = ListPhysicalDisks();
        entries = PhysicalDiskEntries(m_physicalDisks, text);
    }
    for (const DiskListEntry& entry : entries) {
        auto* item = new QListWidgetItem(DiskIcon(*this, entry.Image), QStringFromWide(entry.Text), m_list);
        item->setData(Qt::UserRole, entry.Data);
        item->setTextAlignment(Qt::AlignHCenter | Qt::AlignTop);
        if (m_mode == Mode::Logical) {
            // For logical rows, entry.Data is the index into m_drives, set by LogicalDiskEntries.
            const char letter = m_drives[entry.Data].DriveLetter;
            // A logical drive already in the selection, kept there by Back, is selected again;
            // physical mode selects nothing on its own.
            const bool chosen =
                std::any_of(m_selection.SelectedLogicalDisks.begin(), m_selection.SelectedLogicalDisks.end(),
                            [letter](const DiskSource& disk) {
                                return disk.Kind == DiskSourceKind::LogicalDisk && disk.DriveLetter == letter;
                            });
            if (chosen) {
                item->setSelected(true);
                m_list->setCurrentItem(item);
            }
        }
    }
    m_list->setEnabled(true);
    // Called directly so the save link and the Next button match the final selection, including
    // when the list comes out empty.
    OnSelectionChanged();
}

QListWidgetItem* CSWDiskSelectionPage::SelectedItem() const
{
    const QList<QListWidgetItem*> selected = m_list->selectedItems();
    // The list allows a single selection only, so the first selected item is the only one.
    return selected.isEmpty() ? nullptr : selected.front();
}

void CSWDiskSelectionPage::OnSelectionChanged()
{
    const bool any = SelectedItem() != nullptr;
    m_saveLink->setVisible(any);
    // Guarded because the page may have no wizard yet.
    if (GetWizard() != nullptr) {
        GetWizard()->EnableNextButton(any);
    }
}

int CSWDiskSelectionPage::CommitSelection()
{
    // The selection is emptied first, so a failed commit leaves it empty rather than holding an
    // earlier disk.
    m_selection.SelectedLogicalDisks.clear();
    m_selection.SelectedPhysicalDisks.clear();
    m_selection.SelectedFolders.clear();
    const QListWidgetItem* item = SelectedItem();
    if (item == nullptr) {
        return -1;
    }
    // Rows are found by their data (drive index or disk number), never by their position.
    const int data = item->data(Qt::UserRole).toInt();
    // Physical rows are looked up by disk number in m_physicalDisks; a number that is no longer
    // listed fails the commit.
    if (m_mode == Mode::Physical) {
        const auto disk =
            std::find_if(m_physicalDisks.begin(), m_physicalDisks.end(),
                         [data](const PhysicalDiskEntry& entry) { return entry.DiskNumber == data; });
        if (disk == m_physicalDisks.end()) {
            return -1;
        }
        m_selection.SelectedPhysicalDisks.push_back(*disk);
        return 0;
    }
    // Logical data is an index into m_drives and must be within its range.
    if (data < 0 || static_cast<size_t>(data) >= m_drives.size()) {
        return -1;
    }
    DiskSource disk;
    disk.Kind = DiskSourceKind::LogicalDisk;
    disk.DriveLetter = m_drives[data].DriveLetter;
    disk.FileSystem = m_drives[data].FileSystem;
    disk.Size = m_drives[data].Size;
    m_selection.SelectedLogicalDisks.push_back(disk);
    return 0;
}

int CSWDiskSelectionPage::OnWizardNext()
{
    return CommitSelection() == 0 ? 0 : -1;
}

int CSWDiskSelectionPage::OnWizardBack()
{
    // In logical mode the choice is kept, so it is selected again on return.
    if (m_mode == Mode::Logical) {
        // In physical mode nothing is kept, so the selection is emptied before returning to the
        // search-type page.
        CommitSelection();
    } else {
        m_selection.SelectedLogicalDisks.clear();
        m_selection.SelectedPhysicalDisks.clear();
        m_selection.SelectedFolders.clear();
    }
    GetWizard()->SetActivePageByIndex(kSearchTypePageIndex);
    return -1;
}

void CSWDiskSelectionPage::OnToggleDiskMode()
{
    // Switching mode rebuilds the list from the other source; a selection made in the old mode is
    // not carried over.
    m_mode = m_mode == Mode::Logical ? Mode::Physical : Mode::Logical;
    SetModeTexts();
    RefreshDiskList();
    update();
}

void CSWDiskSelectionPage::ShowError(const char* key)
{
    Desktop().ShowMessage(this, LanguageText("swdspError"), LanguageText(key), MessageButtons::Ok,
                          MessageIcon::Error);
}

int CSWDiskSelectionPage::OnSaveDiskImage()
{
    const QListWidgetItem* item = SelectedItem();
    if (item == nullptr) {
        return -1;
    }
    // The chosen name is given an "img" suffix.
    const QString path = ChooseSaveFileWithSuffix(this, LanguageText("swdspSaveDiskImage"), QString(),
                                                  QtFileFilter(LanguageText("swdspDiskImagesAllFiles")),
                                                  QStringLiteral("img"));
    if (path.isEmpty()) {
        return -1;
    }
    DiskImageRequest request;
    request.Physical = m_mode == Mode::Physical;
    request.ImagePath = WideFromQString(path);
    const int data = item->data(Qt::UserRole).toInt();
    if (request.Physical) {
        const auto disk =
            std::find_if(m_physicalDisks.begin(), m_physicalDisks.end(),
                         [data](const PhysicalDiskEntry& entry) { return entry.DiskNumber == data; });
        if (disk == m_physicalDisks.end()) {
            return -1;
        }
        request.DiskNumber = disk->DiskNumber;
        // The size stored when the list was made is only used for the free-space check; the worker
        // replaces it with the opened disk's size.
        request.DiskSize = disk->Size;
    } else {
        // In logical mode the row's data is the drive's index in m_drives.
        request.DriveLetter = m_drives[data].DriveLetter;
        request.DiskSize = m_drives[data].Size;
    }
    // The target is checked only after a disk and a path are known, before any free-space query.
    if (!IsWritableTarget(path)) {
        ShowError("swdspTheImageFileCannotBeWrittenThere");
        return -1;
    }
    const std::optional<uint64_t> free = Desktop().FreeSpace(QFileInfo(path).absolutePath());
    // Unknown free space also refuses the copy, and because the test is >=, a 16 GB disk with
    // exactly 16 GB free is refused.
    if (!free || request.DiskSize >= *free) {
        ShowError("swdspThereIsNotEnoughFreeSpaceOnTheDestinationDiskToCreateADiskImage");
        return -1;
    }
    // Shared with the worker's lambda, because the dialog may leave the worker running alone; the
    // counts then live as long as either side holds them.
    auto outcome = std::make_shared<DiskImageOutcome>();
    CProgressBarDlg progress(this, [request, outcome](CProgressReporter& reporter) {
        return CreateDiskImageWorker(request, reporter, *outcome);
    });
    progress.exec();
    // Stopped or not, the image is told by what it holds: a stopped copy that had written every
    // byte is complete, and one that had not is no image of the disk.
    const DiskImageReport report =
        DiskImageReportFor(progress.WasStopped() ? 0 : progress.WorkerResult(), outcome->TotalBytes,
                           outcome->BytesWritten, outcome->UnreadableBytes, theLog.IsOpen());
    if (!report.AsksToKeep) {
        Desktop().ShowMessage(this, report.Caption, report.Text, MessageButtons::Ok, report.Icon);
        return 0;
    }
    // Only an explicit No deletes the file; Yes, the default, keeps it, and so does any other
    // answer.
    if (Desktop().ShowMessage(this, report.Caption, report.Text, MessageButtons::YesNo, report.Icon,
                              MessageAnswer::Yes) != MessageAnswer::No)
        return 0;
    std::error_code error;
    // remove returns false with no error when the file is already gone; only a real failure is
    // reported.
    if (!std::filesystem::remove(std::filesystem::path(request.ImagePath), error) && error)
        Desktop().ShowMessage(this, LanguageText("swdspError"),
                              SafeFormat(LanguageText("swdspTheIncompleteImageCouldNotBeDeleted"),
                                         {QString::fromStdString(error.message())}),
                              MessageButtons::Ok, MessageIcon::Error);
    return 0;
}

int CSWDiskSelectionPage::OnOpenDiskImage()
{
    const QString path = Desktop().ChooseOpenFile(this, LanguageText("swdspOpenDiskImage"), QString(),
                                                  QtFileFilter(LanguageText("swdspDiskImagesAllFiles")));
    if (path.isEmpty()) {
        return -1;
    }
    // The probe opens the file read-only and refuses anything that is neither a regular file nor a
    // block device.
    const DiskImageProbe probe = ProbeDiskImage(WideFromQString(path));
    if (probe.Code == DiskImageProbe::CouldNotOpen) {
        ShowError("swdspCouldNotOpenDiskImage");
        return probe.Code;
    }
    if (probe.Code == DiskImageProbe::Unreadable) {
        Desktop().ShowMessage(
            this, LanguageText("swdspError"),
            QStringFromWide(UnreadableImageText(
                WideFromQString(LanguageText("swdspTheDiskImageCouldNotBeRead")), probe.ReadError)),
            MessageButtons::Ok, MessageIcon::Error);
        return probe.Code;
    }
    // Any code other than Opened, such as not a disk image or a bad size, gets the general
    // invalid-image words.
    if (probe.Code != DiskImageProbe::Opened) {
        ShowError("swdspInvalidDiskImage");
        return probe.Code;
    }
    // An opened image replaces the whole selection: exactly one physical or logical image source
    // remains.
    m_selection.SelectedLogicalDisks.clear();
    m_selection.SelectedPhysicalDisks.clear();
    m_selection.SelectedFolders.clear();
    if (probe.IsWholeDisk) {
        m_selection.SelectedPhysicalDisks.push_back(probe.WholeDisk);
    } else {
        m_selection.SelectedLogicalDisks.push_back(probe.Logical);
    }
    // The disk list and its selection are bypassed; the search page starts on the image.
    GetWizard()->SetActivePageByIndex(kSearchPageIndex);
    return 0;
}
