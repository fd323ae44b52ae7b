/*
 * The search wizard's page for choosing what to scan: a check list of folders, with a row that
 * opens a folder chooser, and a check list of the searchable logical drives. The folder rows come
 * from a CFolderSelectionList made on first creation and seeded with the documents folder mapped
 * to its volume; the drive list is refilled from the system on each activation, its ticks preset
 * from the shared SearchSelection. m_filling keeps the itemChanged handlers quiet while lists are
 * rebuilt. Next stays enabled only while some drive or folder is ticked, and leaving by Next or
 * Back writes the ticked drives into the selection.
 */
#include "ui/wizards/search/DiskAndFoldersSelectionPage.h"

#include "engine/SearchTypes.h"
#include "platform/TextEncoding.h"
#include "ui/kits/Desktop.h"
#include "ui/kits/QtText.h"
#include "ui/kits/RichTextLabel.h"
#include "ui/kits/WaitCursor.h"
#include "ui/wizards/disks/DiskListEntries.h"
#include "ui/wizards/frame/DiskSizeText.h"
#include "ui/wizards/frame/SearchableDrive.h"
#include "ui/wizards/frame/WizardDialog.h"
#include "ui/wizards/frame/WizardHtml.h"
#include "ui/wizards/search/FolderVolumeMap.h"

#include <QHeaderView>
#include <QLabel>
#include <QStandardPaths>
#include <QStyle>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// Next skips the frame's neighbour rule and jumps straight to the page at this list index.
constexpr int kSearchPageIndex = 3;

// Only the four searchable kinds show their own name; any other kind shows the translated unknown
// text.
QString FileSystemText(FileSystemKind kind)
{
    switch (kind) {
    case FileSystemKind::FAT12:
    case FileSystemKind::FAT16:
    case FileSystemKind::FAT32:
    case FileSystemKind::NTFS:
        return QString::fromLatin1(FileSystemKindName(kind));
    default:
        return LanguageText("swdafspUnknown");
    }
}

QTreeWidget* MakeCheckList(QWidget* parent, int columns, bool header)
{
    auto* list = new QTreeWidget(parent);
    list->setColumnCount(columns);
    list->setHeaderHidden(!header);
    list->setRootIsDecorated(false);
    list->setSelectionMode(QAbstractItemView::SingleSelection);
    list->setAllColumnsShowFocus(true);
    list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    list->setExpandsOnDoubleClick(false);
    return list;
}

// Used on double-click; rows without a check box, such as the add row, are left alone, and the new
// check state fires itemChanged like a click on the box.
void ToggleTick(QTreeWidgetItem* item)
{
    if (item != nullptr && (item->flags() & Qt::ItemIsUserCheckable)) {
        item->setCheckState(0, item->checkState(0) == Qt::Checked ? Qt::Unchecked : Qt::Checked);
    }
}

} // namespace

// BrowseForFolder calls through the MapFolder member, while OnCreatePage calls MapFolderToVolume
// directly.
CSWDiskAndFoldersSelectionPage::CSWDiskAndFoldersSelectionPage(SearchSelection& selection)
    : MapFolder(MapFolderToVolume), m_selection(selection)
{
}

int CSWDiskAndFoldersSelectionPage::OnCreatePage()
{
    // No documents folder, or one that maps to no volume, gives the folder list an empty start
    // path.
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    const std::optional<std::wstring> documentsOnVolume =
        documents.isEmpty() ? std::nullopt : MapFolderToVolume(documents.toStdString());
    m_folders = std::make_unique<CFolderSelectionList>(documentsOnVolume.value_or(std::wstring()));

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 8, 16, 8);
    layout->setSpacing(3);
    m_title = new CRichTextLabel(this);
    m_foldersLabel = new QLabel(this);
    m_folderList = MakeCheckList(this, 1, false);
    m_note = new CRichTextLabel(this);
    m_disksLabel = new QLabel(this);
    m_diskList = MakeCheckList(this, 4, true);
    m_diskList->header()->setSectionsMovable(false);
    layout->addWidget(m_title);
    layout->addWidget(m_foldersLabel);
    layout->addWidget(m_folderList, 5);
    layout->addWidget(m_note);
    layout->addSpacing(4);
    layout->addWidget(m_disksLabel);
    layout->addWidget(m_diskList, 6);

    connect(m_folderList, &QTreeWidget::itemChanged, this,
            [this](QTreeWidgetItem* item) { OnFolderItemChanged(item); });
    connect(m_folderList, &QTreeWidget::itemClicked, this,
            [this](QTreeWidgetItem* item) { OnFolderClicked(item); });
    connect(m_folderList, &QTreeWidget::itemDoubleClicked, this,
            [](QTreeWidgetItem* item) { ToggleTick(item); });
    connect(m_diskList, &QTreeWidget::itemDoubleClicked, this,
            [](QTreeWidgetItem* item) { ToggleTick(item); });
    // Drive ticks are read straight from the list when needed, so only the Next button follows
    // them.
    connect(m_diskList, &QTreeWidget::itemChanged, this, [this] {
        if (!m_filling) {
            UpdateNextButton();
        }
    });
    RefillFolderList();
    UpdateTexts();
    return 1;
}

void CSWDiskAndFoldersSelectionPage::RefillFolderList()
{
    // clear and setCheckState fire itemChanged; m_filling makes OnFolderItemChanged ignore them so
    // the model is not rewritten from rows still being built.
    m_filling = true;
    m_folderList->clear();
    for (const CFolderSelectionList::Row& row : m_folders->Rows()) {
        auto* item = new QTreeWidgetItem(m_folderList);
        if (row.Kind == CFolderSelectionList::RowKind::AddRow) {
            // No check box: the row only opens the folder chooser.
            item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
            // Clicks recognise this row by the marker in the user role, not by its position or
            // text.
            item->setData(0, Qt::UserRole, kAddRowData);
            item->setForeground(0, QColor(0x00, 0x00, 0xFF));
            QFont font = item->font(0);
            font.setBold(true);
            font.setUnderline(true);
            item->setFont(0, font);
            item->setText(0, LanguageText("swdafsClickHereToAddAFolderToTheList"));
        } else {
            item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
            item->setCheckState(0, row.Ticked ? Qt::Checked : Qt::Unchecked);
            item->setIcon(
                0, QIcon::fromTheme(QStringLiteral("folder"), style()->standardIcon(QStyle::SP_DirIcon)));
            item->setText(0, row.Kind == CFolderSelectionList::RowKind::RecycleBin
                                 ? LanguageText("swdafsRecycleBin")
                                 : QStringFromWide(row.Path));
        }
    }
    m_filling = false;
}

void CSWDiskAndFoldersSelectionPage::UpdateTexts()
{
    CWizardPage::UpdateTexts();
    // Before the first activation there are no controls; the base call has already cleared the
    // stale flag.
    if (!IsCreated()) {
        return;
    }
    // Painting is held off while every text is replaced, then done once.
    setUpdatesEnabled(false);
    m_title->SetHtml(TitleHtml(
        PageTitleSize(true), LanguageText("swdafspPleaseSelectFoldersAndDisksYouWantToScanForDeletedFiles")));
    m_foldersLabel->setText(LanguageText("swdafspFolders"));
    m_note->SetHtml(QStringLiteral("<font color=\"#FF0000\"><b>%1</b></font> %2")
                        .arg(LanguageText("swdafspNote").toHtmlEscaped(),
                             LanguageText("swdafspItIsRecommendedAtFirstToScanFolders").toHtmlEscaped()));
    m_disksLabel->setText(LanguageText("swdafspDisks"));
    m_folderList->setHeaderLabels({LanguageText("swdafspFolder")});
    m_diskList->setHeaderLabels({LanguageText("swdafspDisk"), LanguageText("swdafspLabel"),
                                 LanguageText("swdafspFileSystem"), LanguageText("swdafspSize")});
    m_diskList->headerItem()->setTextAlignment(2, Qt::AlignCenter);
    m_diskList->headerItem()->setTextAlignment(3, Qt::AlignCenter);
    // The rows are found by their role, so the texts follow the language whatever the row order.
    RefillFolderList();
    setUpdatesEnabled(true);
    update();
}

void CSWDiskAndFoldersSelectionPage::OnSetActive()
{
    if (AreTextsStale()) {
        UpdateTexts();
    }
    GetWizard()->EnableBackButton(true);
    GetWizard()->EnableCloseButton(true);
    // Drives are read again on each activation, so a drive attached since the last visit appears;
    // ticks come from the stored selection.
    RefillDiskList();
    UpdateNextButton();
    ReportUnusableDriveMapEntriesOnce(*this);
}

void CSWDiskAndFoldersSelectionPage::RefillDiskList()
{
    // Reading the drives can take time, so a wait cursor shows and the list stays disabled until
    // it is full.
    CWaitCursor wait;
    m_filling = true;
    m_diskList->clear();
    m_diskList->setEnabled(false);
    std::vector<LogicalDriveInfo> drives;
    GetLogicalDiskList(drives);
    // m_listedDrives holds only the drives shown, in row order, so row i is m_listedDrives[i];
    // StoreTickedDisks and BrowseForFolder rely on that.
    m_listedDrives.clear();
    for (size_t i = 0; i < drives.size(); ++i) {
        const LogicalDriveInfo& drive = drives[i];
        if (!IsSearchableDrive(drive)) {
            continue;
        }
        m_listedDrives.push_back(drive);
        auto* item = new QTreeWidgetItem(m_diskList);
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
        item->setText(0, QStringLiteral("%1:").arg(QChar(drive.DriveLetter)));
        item->setIcon(0, QIcon::fromTheme(QStringLiteral("drive-harddisk"),
                                          style()->standardIcon(QStyle::SP_DriveHDIcon)));
        item->setText(1, QStringFromWide(drive.VolumeLabel));
        item->setText(2, FileSystemText(drive.FileSystem));
        item->setText(3, QStringFromWide(FormatDiskSizeText(drive.Size)));
        item->setTextAlignment(2, Qt::AlignCenter);
        item->setTextAlignment(3, Qt::AlignCenter);
        // The user role holds the index into the full enumeration, not the row: with the second
        // drive skipped, the third drive's row 1 holds 2.
        item->setData(0, Qt::UserRole, static_cast<int>(i));
        // A drive counts as selected when its letter matches any stored logical disk.
        const bool selected =
            std::any_of(m_selection.SelectedLogicalDisks.begin(), m_selection.SelectedLogicalDisks.end(),
                        [&](const DiskSource& disk) { return disk.DriveLetter == drive.DriveLetter; });
        item->setCheckState(0, selected ? Qt::Checked : Qt::Unchecked);
    }
    // Only the name and label columns are sized to content; file system and size keep their
    // widths.
    for (int column = 0; column < 2; ++column) {
        m_diskList->resizeColumnToContents(column);
    }
    m_diskList->setEnabled(true);
    m_filling = false;
}

std::vector<bool> CSWDiskAndFoldersSelectionPage::DiskTicks() const
{
    std::vector<bool> ticks;
    for (int i = 0; i < m_diskList->topLevelItemCount(); ++i) {
        ticks.push_back(m_diskList->topLevelItem(i)->checkState(0) == Qt::Checked);
    }
    return ticks;
}

void CSWDiskAndFoldersSelectionPage::UpdateNextButton()
{
    if (GetWizard() == nullptr) {
        return;
    }
    const std::vector<bool> ticks = DiskTicks();
    // With no drive and no folder ticked, Next is disabled.
    const bool anyDisk = std::find(ticks.begin(), ticks.end(), true) != ticks.end();
    GetWizard()->EnableNextButton(anyDisk || m_folders->AnyFolderTicked());
}

void CSWDiskAndFoldersSelectionPage::OnFolderItemChanged(QTreeWidgetItem* item)
{
    if (m_filling) {
        return;
    }
    // The row index is the model's index, as RefillFolderList builds one row per model row in
    // order.
    m_folders->SetTicked(static_cast<size_t>(m_folderList->indexOfTopLevelItem(item)),
                         item->checkState(0) == Qt::Checked);
    UpdateNextButton();
}

void CSWDiskAndFoldersSelectionPage::OnFolderClicked(QTreeWidgetItem* item)
{
    // Only the add row opens the chooser; its selection is cleared first so the row does not stay
    // highlighted.
    if (item != nullptr && item->data(0, Qt::UserRole).toInt() == kAddRowData) {
        m_folderList->clearSelection();
        BrowseForFolder();
    }
}

void CSWDiskAndFoldersSelectionPage::BrowseForFolder()
{
    const QString folder = Desktop().ChooseFolder(
        this, LanguageText("swdafsSelectAFolderYouWantToScanForDeletedFiles"), QString());
    if (folder.isEmpty()) {
        return;
    }
    // The folder is mapped to a volume path whose first character is compared with the listed
    // drive letters; a folder on a drive not offered, or one mapping to nothing, is refused with
    // an error.
    const std::optional<std::wstring> onVolume = MapFolder(folder.toStdString());
    const bool listed =
        onVolume && std::any_of(m_listedDrives.begin(), m_listedDrives.end(), [&](const LogicalDriveInfo& d) {
            return static_cast<wchar_t>(d.DriveLetter) == (*onVolume)[0];
        });
    if (!listed) {
        Desktop().ShowMessage(this, LanguageText("swdafsError"),
                              LanguageText("swdafsYouHaveSelectedAnInvalidFolder"), MessageButtons::Ok,
                              MessageIcon::Error);
        return;
    }
    // The list is rebuilt only when AddFolder returns true.
    if (m_folders->AddFolder(*onVolume)) {
        RefillFolderList();
        m_folderList->resizeColumnToContents(0);
        UpdateNextButton();
    }
}

void CSWDiskAndFoldersSelectionPage::StoreTickedDisks()
{
    // The selection is rebuilt from the current ticks, so drives unticked here drop out of it.
    m_selection.SelectedLogicalDisks.clear();
    const std::vector<bool> ticks = DiskTicks();
    // The tick vector and m_listedDrives are built in step; both bounds stop at the shorter one.
    for (size_t i = 0; i < ticks.size() && i < m_listedDrives.size(); ++i) {
        if (ticks[i]) {
            DiskSource disk;
            disk.Kind = DiskSourceKind::LogicalDisk;
            disk.DriveLetter = m_listedDrives[i].DriveLetter;
            disk.FileSystem = m_listedDrives[i].FileSystem;
            disk.Size = m_listedDrives[i].Size;
            m_selection.SelectedLogicalDisks.push_back(disk);
        }
    }
}

int CSWDiskAndFoldersSelectionPage::OnWizardNext()
{
    StoreTickedDisks();
    m_selection.SelectedFolders = m_folders->TickedFolders(m_listedDrives, DiskTicks());
    // The search page is activated here and -1 returned, so Navigate neither moves again nor
    // disables Next.
    GetWizard()->SetActivePageByIndex(kSearchPageIndex);
    return -1;
}

int CSWDiskAndFoldersSelectionPage::OnWizardBack()
{
    // Going back drops any physical disks from the selection but keeps the ticked drives.
    m_selection.SelectedPhysicalDisks.clear();
    StoreTickedDisks();
    // 0 returns to the previous page in list order.
    return 0;
}
