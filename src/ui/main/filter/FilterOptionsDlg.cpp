/*
 * Builds the results filter dialog, loads a FilterOptions record into it and writes the controls
 * back on OK. The constructor must call BuildControls before LoadOptions. Each criterion's check
 * box handler enables its controls, sets bold and label text, fills defaults and updates the view
 * combo. m_editedBound marks the range bound the user touched, and OrderBound puts that range in
 * order when editing ends or in accept. accept turns picker dates into FILETIME day bounds and
 * edit texts into numbers, then recomputes AnyOn.
 */
#include "ui/main/filter/FilterOptionsDlg.h"

#include "foundation/LanguageManager.h"
#include "ui/kits/Desktop.h"
#include "ui/kits/QtText.h"
#include "ui/main/filter/FilterOptionsInfoDlg.h"
#include "ui/main/filter/FilterTimes.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QShortcut>
#include <QStyle>
#include <QVBoxLayout>

namespace {

// Upper limit on the mask text, applied through setMaxLength.
constexpr int kMaxMaskLength = 2048;

// Only the day is kept; a FILETIME that cannot be converted gives the CalendarDay default of
// 1601-01-01.
QDate DateOf(uint64_t fileTime)
{
    const CalendarDay day = CalendarDayOf(fileTime);
    return QDate(day.year, day.month, day.day);
}

uint64_t Number(const QLineEdit* edit)
{
    // Empty text reads 0, and so does text that does not start with a digit.
    return LeadingNumber(edit->text().toStdWString());
}

void SetBold(QCheckBox* box)
{
    QFont font = box->font();
    // Boldness follows the current check state; each On*Checked handler calls this after a change.
    font.setBold(box->isChecked());
    box->setFont(font);
}

QDateEdit* DatePicker()
{
    // A new picker starts on today; LoadOptions replaces that date only when a stored bound is
    // nonzero.
    auto* picker = new QDateEdit(QDate::currentDate());
    picker->setCalendarPopup(true);
    picker->setDisplayFormat(QLocale().dateFormat(QLocale::ShortFormat));
    return picker;
}

QLineEdit* DigitsEdit()
{
    auto* edit = new QLineEdit;
    // Digits only, the empty text included; the validator is parented to the edit.
    edit->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), edit));
    return edit;
}

} // namespace

CFilterOptionsDlg::CFilterOptionsDlg(FilterOptions& options, QWidget* parent)
    : QDialog(parent), m_options(options)
{
    // LoadOptions fills the controls that BuildControls creates, so the order matters.
    BuildControls();
    LoadOptions();
}

void CFilterOptionsDlg::BuildControls()
{
    setWindowTitle(LanguageText("fodSearchResultsFilterOptions"));

    m_nameBox = new QCheckBox;
    m_mask = new QLineEdit;
    m_mask->setMaxLength(kMaxMaskLength);
    // The href must equal the string tested in the linkActivated handler below, or the help link
    // does nothing.
    m_maskHelp =
        new QLabel(QStringLiteral("<font color=\"#0000FF\"><b><a href=\"app:WM_FILE_NAME_MASK_HELP\">%1</a>"
                                  "</b></font>")
                       .arg(LanguageText("fodHelp").toHtmlEscaped()));
    m_maskHelp->setTextFormat(Qt::RichText);
    connect(m_maskHelp, &QLabel::linkActivated, this, [this](const QString& link) {
        if (link == QLatin1String("app:WM_FILE_NAME_MASK_HELP"))
            ShowMaskHelp();
    });

    m_dateBox = new QCheckBox;
    m_dateFromLabel = new QLabel(LanguageText("fodFrom"));
    m_dateFrom = DatePicker();
    m_dateToLabel = new QLabel(LanguageText("fodTo"));
    m_dateTo = DatePicker();
    m_dateTypeLabel = new QLabel(LanguageText("fodType"));
    m_dateType = new QComboBox;
    m_dateType->addItem(LanguageText("fodModified"));
    m_dateType->addItem(LanguageText("fodCreated"));

    m_sizeBox = new QCheckBox;
    m_sizeFromLabel = new QLabel(LanguageText("fodFrom"));
    m_sizeFrom = DigitsEdit();
    m_sizeToLabel = new QLabel(LanguageText("fodTo"));
    m_sizeTo = DigitsEdit();

    m_statusBox = new QCheckBox;
    m_minStatus = new QComboBox;
    m_minStatus->addItems({LanguageText("fodOverwritten"), LanguageText("fodPoor"), LanguageText("fodMedium"),
                           LanguageText("fodGood"), LanguageText("fodVeryGood")});

    m_viewLabel = new QLabel(LanguageText("fodFilteredView"));
    m_view = new QComboBox;
    // The view items hold 0 and 1 as data, but accept stores the current index, which happens to
    // be the same.
    m_view->addItem(style()->standardIcon(QStyle::SP_DirIcon), LanguageText("fodFolders"), 0);
    m_view->addItem(style()->standardIcon(QStyle::SP_FileDialogDetailedView), LanguageText("fodFileTypes"),
                    1);

    // Names for tests and accessibility tools.
    const std::pair<QWidget*, const char*> names[] = {
        {m_nameBox, "nameBox"},   {m_mask, "mask"},           {m_maskHelp, "maskHelp"},
        {m_dateBox, "dateBox"},   {m_dateFrom, "dateFrom"},   {m_dateTo, "dateTo"},
        {m_dateType, "dateType"}, {m_sizeBox, "sizeBox"},     {m_sizeFrom, "sizeFrom"},
        {m_sizeTo, "sizeTo"},     {m_statusBox, "statusBox"}, {m_minStatus, "minStatus"},
        {m_view, "view"},
    };
    for (const auto& [widget, name] : names)
        widget->setObjectName(QLatin1String(name));

    auto* grid = new QGridLayout;
    // Columns 2 and 4 hold the From and To fields, so those columns take the spare width.
    grid->setColumnStretch(2, 1);
    grid->setColumnStretch(4, 1);
    grid->addWidget(m_nameBox, 0, 0);
    grid->addWidget(m_mask, 0, 1, 1, 5);
    grid->addWidget(m_maskHelp, 1, 5, Qt::AlignRight);
    grid->addWidget(m_dateBox, 2, 0);
    grid->addWidget(m_dateFromLabel, 2, 1);
    grid->addWidget(m_dateFrom, 2, 2);
    grid->addWidget(m_dateToLabel, 2, 3);
    grid->addWidget(m_dateTo, 2, 4);
    grid->addWidget(m_dateTypeLabel, 3, 1);
    grid->addWidget(m_dateType, 3, 2);
    grid->addWidget(m_sizeBox, 4, 0);
    grid->addWidget(m_sizeFromLabel, 4, 1);
    grid->addWidget(m_sizeFrom, 4, 2);
    grid->addWidget(m_sizeToLabel, 4, 3);
    grid->addWidget(m_sizeTo, 4, 4);
    grid->addWidget(m_statusBox, 5, 0);
    grid->addWidget(m_minStatus, 5, 1, 1, 2);
    grid->addWidget(m_viewLabel, 6, 0);
    grid->addWidget(m_view, 6, 1, 1, 2);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    buttons->button(QDialogButtonBox::Ok)->setText(LanguageText("fodOK"));
    buttons->button(QDialogButtonBox::Cancel)->setText(LanguageText("fodCancel"));
    connect(buttons, &QDialogButtonBox::accepted, this, &CFilterOptionsDlg::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &CFilterOptionsDlg::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addStretch();
    layout->addWidget(buttons);

    // clicked fires only on user clicks, not on setChecked, which is why LoadOptions calls the
    // handlers itself.
    connect(m_nameBox, &QCheckBox::clicked, this, &CFilterOptionsDlg::OnNameChecked);
    connect(m_dateBox, &QCheckBox::clicked, this, &CFilterOptionsDlg::OnDateChecked);
    connect(m_sizeBox, &QCheckBox::clicked, this, &CFilterOptionsDlg::OnSizeChecked);
    connect(m_statusBox, &QCheckBox::clicked, this, &CFilterOptionsDlg::OnStatusChecked);
    // F1 anywhere in the dialog: the page on file-name masks.
    auto* help = new QShortcut(QKeySequence::HelpContents, this);
    // With this context the shortcut fires while the focus is anywhere inside the dialog.
    help->setContext(Qt::WidgetWithChildrenShortcut);
    connect(help, &QShortcut::activated, this, [this] {
        Desktop().ShowHelpTopic(this, theLanguageManager.GetHelpFile(),
                                QStringLiteral("vs_filter_masks.html"));
    });
    // A bound is put in order once its editing ends: while typed, "1000" passes through "1", "10"
    // and "100", which a From of 100 must not turn into anything else.
    connect(m_sizeFrom, &QLineEdit::textEdited, this, [this] { m_editedBound = m_sizeFrom; });
    // textEdited fires only on typing, so setText from code never marks a size bound. dateChanged
    // also fires on setDate from code, which is why LoadOptions clears the mark at its end.
    connect(m_sizeTo, &QLineEdit::textEdited, this, [this] { m_editedBound = m_sizeTo; });
    connect(m_dateFrom, &QDateEdit::dateChanged, this, [this] { m_editedBound = m_dateFrom; });
    connect(m_dateTo, &QDateEdit::dateChanged, this, [this] { m_editedBound = m_dateTo; });
    // editingFinished comes on Return or when the focus leaves the field.
    connect(m_sizeFrom, &QLineEdit::editingFinished, this, [this] { OrderBound(m_sizeFrom); });
    connect(m_sizeTo, &QLineEdit::editingFinished, this, [this] { OrderBound(m_sizeTo); });
    connect(m_dateFrom, &QDateEdit::editingFinished, this, [this] { OrderBound(m_dateFrom); });
    connect(m_dateTo, &QDateEdit::editingFinished, this, [this] { OrderBound(m_dateTo); });
}

void CFilterOptionsDlg::LoadOptions()
{
    m_nameBox->setChecked(m_options.NameMaskOn);
    if (!m_options.NameMask.empty())
        m_mask->setText(QString::fromStdWString(m_options.NameMask));

    m_dateBox->setChecked(m_options.DateOn);
    // A stored 0 means the bound was never set, so the picker keeps today.
    if (m_options.DateFrom != 0)
        m_dateFrom->setDate(DateOf(m_options.DateFrom));
    if (m_options.DateTo != 0)
        m_dateTo->setDate(DateOf(m_options.DateTo));
    // Taken after loading so that accept can tell whether the user moved a picker.
    m_initialFrom = m_dateFrom->date();
    m_initialTo = m_dateTo->date();
    // Any DateType other than 1 shows Modified.
    m_dateType->setCurrentIndex(m_options.DateType == 1 ? 1 : 0);

    // A stored bound of 0 is written back whenever the range was ever set, so reopening and OK keep
    // a range from 0 KB; a fresh record leaves both empty for the defaults of the Size box.
    m_sizeBox->setChecked(m_options.SizeOn);
    // Example: a record with SizeOn false and both bounds 0 leaves both edits empty; OnSizeChecked
    // then fills in 0 and 1024 when the box is ticked.
    if (m_options.SizeOn || m_options.SizeFromKB != 0 || m_options.SizeToKB != 0) {
        m_sizeFrom->setText(QString::number(m_options.SizeFromKB));
        m_sizeTo->setText(QString::number(m_options.SizeToKB));
    }

    m_statusBox->setChecked(m_options.StatusOn);
    // The combo has five entries, so the stored status is clamped to indexes 0-4.
    m_minStatus->setCurrentIndex(std::clamp(static_cast<int>(m_options.MinStatus), 0, 4));
    // Any nonzero view shows the file-types layout.
    m_view->setCurrentIndex(m_options.FilteredView != 0 ? 1 : 0);

    // setChecked above did not emit clicked, so the handlers are run here to set enabling, bold
    // and label text for the loaded states.
    OnNameChecked();
    OnDateChecked();
    OnSizeChecked();
    OnStatusChecked();
    // The setDate calls above fired dateChanged and marked a date bound; clearing the mark keeps
    // accept from ordering a range the user never touched.
    m_editedBound = nullptr;
}

void CFilterOptionsDlg::OnNameChecked()
{
    const bool on = m_nameBox->isChecked();
    SetBold(m_nameBox);
    m_mask->setEnabled(on);
    const QString name = LanguageText("fodFilename");
    // The checked label ends in a colon, leading into the mask field.
    m_nameBox->setText(on ? QStringLiteral("%1:").arg(name) : name);
    // Turning the criterion on with an empty mask puts in "*", which matches every name.
    if (on && m_mask->text().isEmpty())
        m_mask->setText(QStringLiteral("*"));
    // The help link is shown only while the mask can be edited.
    m_maskHelp->setVisible(on);
    UpdateViewEnabled();
}

void CFilterOptionsDlg::OnDateChecked()
{
    const bool on = m_dateBox->isChecked();
    SetBold(m_dateBox);
    for (QWidget* control : std::initializer_list<QWidget*>{m_dateFromLabel, m_dateFrom, m_dateToLabel,
                                                            m_dateTo, m_dateTypeLabel, m_dateType})
        control->setEnabled(on);
    const QString date = LanguageText("fodDate");
    m_dateBox->setText(on ? QStringLiteral("%1:").arg(date) : date);
    UpdateViewEnabled();
}

void CFilterOptionsDlg::OnSizeChecked()
{
    const bool on = m_sizeBox->isChecked();
    SetBold(m_sizeBox);
    for (QWidget* control :
         std::initializer_list<QWidget*>{m_sizeFromLabel, m_sizeFrom, m_sizeToLabel, m_sizeTo})
        control->setEnabled(on);
    m_sizeBox->setText(on ? LanguageText("fodSizeKB") : LanguageText("fodSize"));
    // If either bound is empty, both are reset together: From "5" with To "" becomes "0" and
    // "1024".
    if (on && (m_sizeFrom->text().isEmpty() || m_sizeTo->text().isEmpty())) {
        m_sizeFrom->setText(QStringLiteral("0"));
        m_sizeTo->setText(QStringLiteral("1024"));
    }
    UpdateViewEnabled();
}

void CFilterOptionsDlg::OnStatusChecked()
{
    const bool on = m_statusBox->isChecked();
    SetBold(m_statusBox);
    m_minStatus->setEnabled(on);
    m_statusBox->setText(on ? LanguageText("fodRecoveryStatusIsGreaterThanOrEqualTo")
                            : LanguageText("fodRecoveryStatus"));
    UpdateViewEnabled();
}

void CFilterOptionsDlg::UpdateViewEnabled()
{
    // The layout choice matters only while some criterion is on, so the view controls follow the
    // four boxes.
    const bool any = m_nameBox->isChecked() || m_dateBox->isChecked() || m_sizeBox->isChecked() ||
                     m_statusBox->isChecked();
    m_viewLabel->setEnabled(any);
    m_view->setEnabled(any);
}

void CFilterOptionsDlg::OrderBound(QWidget* edited)
{
    // Size bounds are compared as numbers through OrderedSizeBound, which hands back the other
    // bound's text when the range would be reversed.
    if (edited == m_sizeFrom || edited == m_sizeTo) {
        auto* bound = static_cast<QLineEdit*>(edited);
        const QLineEdit* other = bound == m_sizeFrom ? m_sizeTo : m_sizeFrom;
        const QString ordered = QString::fromStdWString(OrderedSizeBound(
            bound->text().toStdWString(), other->text().toStdWString(), bound == m_sizeFrom));
        // setText is called only on a real change, and it does not emit textEdited, so the bound
        // is not marked again.
        if (ordered != bound->text())
            bound->setText(ordered);
    } else if (edited == m_dateFrom && m_dateFrom->date() > m_dateTo->date()) {
        // This setDate fires dateChanged, which marks m_dateFrom again; the clearing step below
        // runs afterwards and removes that mark.
        m_dateFrom->setDate(m_dateTo->date());
    } else if (edited == m_dateTo && m_dateTo->date() < m_dateFrom->date()) {
        m_dateTo->setDate(m_dateFrom->date());
    }
    // Only the bound being finished clears the mark; finishing another widget leaves a pending
    // mark for accept.
    if (edited == m_editedBound)
        m_editedBound = nullptr;
}

void CFilterOptionsDlg::ShowMaskHelp()
{
    // Modal on the stack; it returns when the info dialog is closed.
    CFilterOptionsInfoDlg info(this);
    info.exec();
}

void CFilterOptionsDlg::accept()
{
    // OK ends the editing of a bound (also when pressed through its shortcut, the focus staying).
    OrderBound(m_editedBound);
    m_options.NameMaskOn = m_nameBox->isChecked();
    m_options.NameMask = m_mask->text().toStdWString();

    m_options.DateOn = m_dateBox->isChecked();
    // A picker left as it opened keeps the stored bound (also a bound never set).
    const QDate from = m_dateFrom->date();
    const QDate to = m_dateTo->date();
    // Example: a stored From of 0 with Date off and an untouched picker stays 0, so the next
    // opening still shows today; turning Date on writes the picker's day.
    if (from != m_initialFrom || (m_options.DateFrom == 0 && m_options.DateOn))
        m_options.DateFrom = FileTimeOfDay(from.year(), from.month(), from.day());
    if (to != m_initialTo || (m_options.DateTo == 0 && m_options.DateOn))
        m_options.DateTo = LastFileTimeOfDay(to.year(), to.month(), to.day());
    m_options.DateType = m_dateType->currentIndex();

    m_options.SizeOn = m_sizeBox->isChecked();
    // The sizes are stored even while the criterion is off, so the dialog shows them again; an
    // empty edit stores 0.
    m_options.SizeFromKB = Number(m_sizeFrom);
    m_options.SizeToKB = Number(m_sizeTo);

    m_options.StatusOn = m_statusBox->isChecked();
    // The combo index is the enum value, the mapping LoadOptions uses in reverse.
    m_options.MinStatus = static_cast<RecoveryStatus>(m_minStatus->currentIndex());
    m_options.FilteredView = m_view->currentIndex();
    // AnyOn is derived here from the four flags, so it cannot disagree with them.
    m_options.AnyOn = m_options.NameMaskOn || m_options.DateOn || m_options.SizeOn || m_options.StatusOn;
    // Closes with Accepted; Cancel goes through reject and writes nothing to the record.
    QDialog::accept();
}
