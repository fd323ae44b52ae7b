/*
 * Edits seven search settings stored as DWORD values under one key. The enum Value indexes
 * kValueNames, m_kept and m_boxes in step. Six of the values are check boxes stored as 0 or 1. The
 * default size is stored in KB, shown in MB and held to 1 to 32. Initialise reads every value into
 * m_kept and the widgets. Apply writes back only the values that differ from m_kept.
 */
#include "ui/main/preferences/PreferencesSearchPage.h"

#include "foundation/LanguageManager.h"
#include "foundation/RegistrySettings.h"
#include "ui/kits/QtText.h"
#include "ui/main/filter/FilterTimes.h"
#include "ui/main/preferences/PreferenceValues.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

namespace {

// The settings key that holds all seven values.
const wchar_t kSearchKey[] = L"Options\\Preferences\\Search";

// The setting of each value, in the page's order.
const wchar_t* const kValueNames[] = {
    L"Determine files types",
    L"Default size of deleted file",
    L"Skip temporary Internet folders",
    L"Skip temporary folders",
    L"Skip temporary files",
    L"Skip overwritten files",
    L"Skip files with overwritten first cluster",
};

} // namespace

CPreferencesSearchPage::CPreferencesSearchPage(CRegistrySettings& settings, QWidget* parent)
    : CMyOptionsPage(parent), m_settings(settings)
{
    // Every value but the size has a check box.
    for (int value = 0; value < kValueCount; ++value) {
        // m_boxes[DefaultSize] stays null, so Box is only called with check-box values.
        if (value == DefaultSize)
            continue;
        m_boxes[value] = new QCheckBox;
        // Each check box is named after its setting.
        m_boxes[value]->setObjectName(QString::fromWCharArray(kValueNames[value]));
    }
    m_sizeLabel = new QLabel;
    m_size = new QLineEdit;
    // Only digits can be typed, and empty text is allowed. The range is enforced by OnSizeEdited.
    m_size->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), m_size));
    m_size->setMaximumWidth(90);
    m_skip = new QGroupBox;

    auto* skipLayout = new QVBoxLayout(m_skip);
    // The five skip values sit inside the Skip group box, in the enum's order.
    for (Value value : {SkipInternet, SkipTempFolders, SkipTempFiles, SkipOverwritten, SkipFirstCluster})
        skipLayout->addWidget(Box(value));

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(Box(DetermineTypes));
    layout->addWidget(m_sizeLabel);
    layout->addWidget(m_size);
    layout->addWidget(m_skip);
    layout->addStretch();

    m_size->setObjectName(QStringLiteral("defaultSize"));
    // The size field is enabled only while the file-type box is checked.
    connect(Box(DetermineTypes), &QCheckBox::toggled, this, &CPreferencesSearchPage::UpdateSizeEnabled);
    // textEdited fires only for user edits, not for setText. The replacement made in OnSizeEdited
    // therefore does not start the handler again.
    connect(m_size, &QLineEdit::textEdited, this, &CPreferencesSearchPage::OnSizeEdited);
    UpdateTexts();
}

QCheckBox* CPreferencesSearchPage::Box(Value value) const
{
    return m_boxes[value];
}

QString CPreferencesSearchPage::Title() const
{
    return LanguageText("pspSearch");
}

void CPreferencesSearchPage::UpdateTexts()
{
    Box(DetermineTypes)->setText(LanguageText("pspTryToDetermineFileTypeOfDeletedFiles"));
    m_sizeLabel->setText(LanguageText("pspDefaultSizeOfFileIfSizeWasNotDetermined"));
    m_skip->setTitle(LanguageText("pspSkip"));
    Box(SkipInternet)->setText(LanguageText("pspTemporaryInternetFolders"));
    Box(SkipTempFolders)->setText(LanguageText("pspTemporaryFolders"));
    Box(SkipTempFiles)->setText(LanguageText("pspTemporaryFiles"));
    Box(SkipOverwritten)->setText(LanguageText("pspOverwrittenFiles"));
    Box(SkipFirstCluster)->setText(LanguageText("pspFilesWithOverwrittenFirstCluster"));
}

void CPreferencesSearchPage::Initialise()
{
    for (int value = 0; value < kValueCount; ++value) {
        // Each value starts at 0 before its read.
        m_kept[value] = 0;
        m_settings.GetDword(kSearchKey, kValueNames[value], m_kept[value]);
        if (value != DefaultSize)
            m_boxes[value]->setChecked(m_kept[value] != 0);
    }
    // KB are turned into whole MB by integer division. For example, 5120 KB shows "5" and 1536 KB
    // shows "1".
    m_size->setText(QString::number(m_kept[DefaultSize] / 1024));
    // setText does not fire textEdited, so the shown size is clamped here. A stored 512 KB shows
    // "0" and becomes "1"; 40960 KB shows "40" and becomes "32".
    OnSizeEdited();
    UpdateSizeEnabled();
    UpdateTexts();
}

void CPreferencesSearchPage::OnSizeEdited()
{
    // A value is returned only when the text must be replaced. For example, "45" becomes "32".
    if (const auto replaced = ClampedDefaultSizeText(m_size->text().toStdWString()))
        m_size->setText(QString::fromStdWString(*replaced));
}

void CPreferencesSearchPage::UpdateSizeEnabled()
{
    const bool on = Box(DetermineTypes)->isChecked();
    m_sizeLabel->setEnabled(on);
    m_size->setEnabled(on);
}

void CPreferencesSearchPage::Apply()
{
    for (int value = 0; value < kValueCount; ++value) {
        // MB are turned back into KB: "5" becomes 5120. A check box gives 1 when checked and 0
        // otherwise.
        const uint64_t current = value == DefaultSize ? LeadingNumber(m_size->text().toStdWString()) * 1024
                                                      : (m_boxes[value]->isChecked() ? 1 : 0);
        // Unchanged values are not written.
        if (current != m_kept[value])
            m_settings.SetDword(kSearchKey, kValueNames[value], static_cast<uint32_t>(current), true);
    }
}
