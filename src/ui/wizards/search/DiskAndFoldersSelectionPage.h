#pragma once

#include "disk/LogicalDriveList.h"
#include "ui/wizards/frame/WizardPage.h"
#include "ui/wizards/search/FolderSelectionList.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class CRichTextLabel;
class QLabel;
class QTreeWidget;
class QTreeWidgetItem;
struct SearchSelection;

// Fast Search: the folders (documents, the Recycle Bin, folders the user adds) and the logical
// disks to scan. Next turns the ticks into the search selection and goes straight to the search.
class CSWDiskAndFoldersSelectionPage : public CWizardPage
{
    Q_OBJECT
public:
    static constexpr int kPageId = 131;
    // The item data of the "click here to add a folder" row.
    static constexpr int kAddRowData = 119;

    explicit CSWDiskAndFoldersSelectionPage(SearchSelection& selection);

    int OnCreatePage() override;
    void UpdateTexts() override;
    void OnSetActive() override;
    int OnWizardNext() override;
    int OnWizardBack() override;

    // Asks for a folder and adds it when a listed disk holds it.
    void BrowseForFolder();

    // Maps a chosen Linux folder to its volume path (replaceable for tests).
    std::function<std::optional<std::wstring>(const std::string& folder)> MapFolder;

    QTreeWidget* FolderList() const { return m_folderList; }
    QTreeWidget* DiskList() const { return m_diskList; }

private:
    void RefillFolderList();
    void RefillDiskList();
    void UpdateNextButton();
    void OnFolderItemChanged(QTreeWidgetItem* item);
    void OnFolderClicked(QTreeWidgetItem* item);
    std::vector<bool> DiskTicks() const;
    void StoreTickedDisks();

    SearchSelection& m_selection;
    std::unique_ptr<CFolderSelectionList> m_folders;
    // The drives of the disk rows, in row order.
    std::vector<LogicalDriveInfo> m_listedDrives;
    bool m_filling = false;

    CRichTextLabel* m_title = nullptr;
    QLabel* m_foldersLabel = nullptr;
    QTreeWidget* m_folderList = nullptr;
    CRichTextLabel* m_note = nullptr;
    QLabel* m_disksLabel = nullptr;
    QTreeWidget* m_diskList = nullptr;
};
