#pragma once

#include "disk/LogicalDriveList.h"
#include "engine/SearchTypes.h"
#include "ui/wizards/frame/WizardPage.h"

#include <vector>

class CRichTextLabel;
class QLabel;
class QListWidget;
class QListWidgetItem;

// Complete Search: one logical or physical disk from an icon list, or an image file; the selected
// disk can be saved into an image file first.
class CSWDiskSelectionPage : public CWizardPage
{
    Q_OBJECT
public:
    static constexpr int kPageId = 135;
    enum class Mode { Logical, Physical };

    explicit CSWDiskSelectionPage(SearchSelection& selection);

    int OnCreatePage() override;
    void UpdateTexts() override;
    void OnSetActive() override;
    int OnWizardBack() override;
    int OnWizardNext() override;

    // -1 when no disk is selected, else 0 with the disk in the selection.
    int CommitSelection();
    void RefreshDiskList();
    void OnToggleDiskMode();
    // -1 cancelled, nothing selected, refused target or not enough space; else 0.
    int OnSaveDiskImage();
    // -1 cancelled; -2 could not open; -3, -4, -6 no disk image; 0 opened (the search starts).
    int OnOpenDiskImage();

    Mode GetMode() const { return m_mode; }
    QListWidget* DiskList() const { return m_list; }
    CRichTextLabel* SaveLink() const { return m_saveLink; }
    CRichTextLabel* ToggleLink() const { return m_toggleLink; }
    QLabel* ModeLabel() const { return m_label; }

private:
    void SetModeTexts();
    void OnSelectionChanged();
    QListWidgetItem* SelectedItem() const;
    void ShowError(const char* key);

    SearchSelection& m_selection;
    Mode m_mode = Mode::Logical;
    std::vector<LogicalDriveInfo> m_drives;
    std::vector<PhysicalDiskEntry> m_physicalDisks;

    CRichTextLabel* m_header = nullptr;
    QLabel* m_label = nullptr;
    CRichTextLabel* m_toggleLink = nullptr;
    QListWidget* m_list = nullptr;
    CRichTextLabel* m_saveLink = nullptr;
    CRichTextLabel* m_openLink = nullptr;
};
