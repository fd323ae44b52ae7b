#pragma once

#include "ui/main/preferences/MyOptionsPage.h"
#include "ui/main/preferences/PreferenceValues.h"

class CLogFile;
class CRegistrySettings;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

// The log file's name and mode. OK stores them and opens, re-opens, switches or closes the log.
class CPreferencesLogFilePage : public CMyOptionsPage
{
    Q_OBJECT

public:
    CPreferencesLogFilePage(CRegistrySettings& settings, CLogFile& log, QWidget* parent = nullptr);

    QString Title() const override;
    void UpdateTexts() override;
    void Initialise() override;
    void Apply() override;

private:
    void UpdateNameEnabled();
    void Browse();

    CRegistrySettings& m_settings;
    CLogFile& m_log;
    LogFileChoice m_kept;
    QLabel* m_nameLabel = nullptr;
    QLineEdit* m_name = nullptr;
    QPushButton* m_browse = nullptr;
    QLabel* m_modeLabel = nullptr;
    QComboBox* m_mode = nullptr;
};
