/*
 * Edits the log file's name and mode. The constructor lays out the widgets. Initialise reads the
 * stored name and mode into m_kept and the widgets. Apply passes the current selection and name,
 * with m_kept for comparison, to CommitLogFileChoice, which stores them and updates the log. The
 * combo's index is the stored mode value, 0 to 4. Index 0, Disabled, greys out the name controls.
 */
#include "ui/main/preferences/PreferencesLogFilePage.h"

#include "foundation/LanguageManager.h"
#include "foundation/RegistrySettings.h"
#include "ui/kits/Desktop.h"
#include "ui/kits/QtText.h"

#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace {

// The settings key that holds both the Name and Mode values.
const wchar_t kLogFileKey[] = L"Options\\Preferences\\Log File";
// The name field accepts at most 1023 characters.
constexpr int kMaxNameLength = 1023;

} // namespace

CPreferencesLogFilePage::CPreferencesLogFilePage(CRegistrySettings& settings, CLogFile& log, QWidget* parent)
    : CMyOptionsPage(parent), m_settings(settings), m_log(log)
{
    m_nameLabel = new QLabel;
    m_name = new QLineEdit;
    m_name->setMaxLength(kMaxNameLength);
    m_name->setObjectName(QStringLiteral("name"));
    m_browse = new QPushButton;
    m_modeLabel = new QLabel;
    m_mode = new QComboBox;
    m_mode->setObjectName(QStringLiteral("mode"));

    auto* layout = new QGridLayout(this);
    layout->addWidget(m_nameLabel, 0, 0, 1, 2);
    layout->addWidget(m_name, 1, 0);
    layout->addWidget(m_browse, 1, 1);
    layout->addWidget(m_modeLabel, 2, 0, 1, 2);
    layout->addWidget(m_mode, 3, 0, 1, 2);
    layout->setRowStretch(4, 1);

    // Each change of mode enables or greys out the name controls.
    connect(m_mode, &QComboBox::currentIndexChanged, this, &CPreferencesLogFilePage::UpdateNameEnabled);
    connect(m_browse, &QPushButton::clicked, this, &CPreferencesLogFilePage::Browse);
    UpdateTexts();
}

QString CPreferencesLogFilePage::Title() const
{
    return LanguageText("plfpLogFile");
}

void CPreferencesLogFilePage::UpdateTexts()
{
    m_nameLabel->setText(LanguageText("plfpName"));
    m_browse->setText(LanguageText("plfpBrowse"));
    m_modeLabel->setText(LanguageText("plfpMode"));
    // The selection is kept so a language change does not lose the chosen mode. An index of -1,
    // meaning no line is selected, stays -1.
    const int selected = m_mode->currentIndex();
    // Clearing the list sets the index to -1. Blocking the signals keeps UpdateNameEnabled from
    // running in the middle of the rebuild.
    const QSignalBlocker quiet(m_mode);
    m_mode->clear();
    m_mode->addItems({LanguageText("plfpDisabled"), LanguageText("plfpOverwriteTheExistingFile"),
                      LanguageText("plfpOverwriteTheExistingFileDebug"),
                      LanguageText("plfpAppendToTheExistingFile"),
                      LanguageText("plfpAppendToTheExistingFileDebug")});
    m_mode->setCurrentIndex(selected);
}

void CPreferencesLogFilePage::Initialise()
{
    UpdateTexts();
    // Reset so that nothing from an earlier opening of the sheet stays in m_kept before the reads.
    m_kept = LogFileChoice{};
    m_settings.GetString(kLogFileKey, L"Name", m_kept.Name);
    m_settings.GetDword(kLogFileKey, L"Mode", m_kept.Mode);
    m_name->setText(QString::fromStdWString(m_kept.Name));
    // A stored mode the list does not offer selects no line.
    m_mode->setCurrentIndex(m_kept.Mode <= 4 ? static_cast<int>(m_kept.Mode) : -1);
    // Called directly because setCurrentIndex emits no signal when the index is already the stored
    // one.
    UpdateNameEnabled();
}

void CPreferencesLogFilePage::UpdateNameEnabled()
{
    // Only Disabled greys out the name. No selection (-1) leaves the name controls enabled.
    const bool on = m_mode->currentIndex() != 0;
    m_nameLabel->setEnabled(on);
    m_name->setEnabled(on);
    m_browse->setEnabled(on);
}

void CPreferencesLogFilePage::Browse()
{
    // The language text uses the "Description|patterns|...||" form and is turned into Qt's
    // name-filter form.
    const QString filters =
        QString::fromStdWString(QtNameFilters(theLanguageManager.GetText("plfpLogFilesAllFiles")));
    const QString chosen =
        ChooseSaveFileWithSuffix(this, QString(), m_name->text(), filters, QStringLiteral("log"));
    // An empty result, as from a cancelled chooser, keeps the name already typed.
    if (!chosen.isEmpty())
        m_name->setText(chosen);
}

void CPreferencesLogFilePage::Apply()
{
    const int selected = m_mode->currentIndex();
    // An index of -1 becomes nullopt, so the stored mode is kept and the log is left as it is.
    // Index 2 becomes mode 2.
    CommitLogFileChoice(m_settings, m_log, m_kept,
                        selected >= 0 ? std::optional<uint32_t>(static_cast<uint32_t>(selected))
                                      : std::nullopt,
                        m_name->text().toStdWString());
}
