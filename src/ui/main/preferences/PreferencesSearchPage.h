#pragma once

#include "ui/main/preferences/MyOptionsPage.h"

#include <cstdint>

class CRegistrySettings;
class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;

// The search preferences: file-type detection, the default size of a file whose size is unknown
// (shown in MB, stored in KB) and the kinds of items a search skips.
class CPreferencesSearchPage : public CMyOptionsPage
{
    Q_OBJECT

public:
    explicit CPreferencesSearchPage(CRegistrySettings& settings, QWidget* parent = nullptr);

    QString Title() const override;
    void UpdateTexts() override;
    void Initialise() override;
    void Apply() override;

private:
    static constexpr int kValueCount = 7;
    enum Value {
        DetermineTypes,
        DefaultSize,
        SkipInternet,
        SkipTempFolders,
        SkipTempFiles,
        SkipOverwritten,
        SkipFirstCluster
    };
    void OnSizeEdited();
    void UpdateSizeEnabled();
    QCheckBox* Box(Value value) const;

    CRegistrySettings& m_settings;
    uint32_t m_kept[kValueCount] = {};
    QCheckBox* m_boxes[kValueCount] = {};
    QLabel* m_sizeLabel = nullptr;
    QLineEdit* m_size = nullptr;
    QGroupBox* m_skip = nullptr;
};
