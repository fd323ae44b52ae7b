// The filter options dialog: dependent controls, range ordering, and what OK and Cancel leave in the
// options record.
#include "ui/main/filter/FilterOptionsDlg.h"
#include "foundation/LanguageManager.h"
#include "ui/main/filter/FilterOptions.h"
#include "ui/main/filter/FilterTimes.h"

#include "support/ui/NextModal.h"
#include "support/ui/ScriptedDesktop.h"
#include "support/ui/WindowPicture.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

// The labels are compared with default-language texts such as "Filename", so the suite loads that
// language once when no language is loaded yet.
class FilterOptionsDlgTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        if (theLanguageManager.GetLanguageCount() == 0)
            theLanguageManager.LoadDefaultLanguage();
    }

    // Looks a control up by its object name, and reports that name in the failure when the control
    // is missing.
    template <typename T> static T* Child(QDialog& dialog, const char* name)
    {
        T* child = dialog.findChild<T*>(QLatin1String(name));
        EXPECT_NE(child, nullptr) << name;
        return child;
    }

    // The size criterion is on with 100 to 500 KB, which is the starting range of the ordering
    // tests.
    static FilterOptions SizeFrom100To500()
    {
        FilterOptions options;
        options.SizeOn = true;
        options.SizeFromKB = 100;
        options.SizeToKB = 500;
        return options;
    }

    // Clears the field, then sends one key click per character, so the edit passes through every
    // partial text as it would under a user's typing.
    static void Type(QLineEdit* edit, const QString& text)
    {
        edit->clear();
        QTest::keyClicks(edit, text);
    }
};

// Checking a box enables its controls, fills their defaults ("*" and 0 to 1024 KB), adds a colon
// and bolds the label. The view choice is enabled only while at least one criterion is checked,
// and unchecking both boxes undoes all of this.
TEST_F(FilterOptionsDlgTest, CheckBoxesEnableTheirControlsAndFillDefaults)
{
    FilterOptions options;
    CFilterOptionsDlg dialog(options);
    auto* nameBox = Child<QCheckBox>(dialog, "nameBox");
    auto* mask = Child<QLineEdit>(dialog, "mask");
    auto* sizeBox = Child<QCheckBox>(dialog, "sizeBox");
    auto* view = Child<QComboBox>(dialog, "view");
    EXPECT_FALSE(mask->isEnabled());
    EXPECT_FALSE(view->isEnabled()) << "no criterion on: no filtered view to choose";
    EXPECT_EQ(nameBox->text(), QStringLiteral("Filename"));

    nameBox->click();
    EXPECT_TRUE(mask->isEnabled());
    EXPECT_EQ(mask->text(), QStringLiteral("*"));
    EXPECT_EQ(nameBox->text(), QStringLiteral("Filename:"));
    EXPECT_TRUE(nameBox->font().bold());
    EXPECT_TRUE(view->isEnabled());

    sizeBox->click();
    EXPECT_EQ(sizeBox->text(), QStringLiteral("Size (KB):"));
    EXPECT_EQ(Child<QLineEdit>(dialog, "sizeFrom")->text(), QStringLiteral("0"));
    EXPECT_EQ(Child<QLineEdit>(dialog, "sizeTo")->text(), QStringLiteral("1024"));

    nameBox->click();
    sizeBox->click();
    EXPECT_FALSE(view->isEnabled());
    EXPECT_FALSE(nameBox->font().bold());
}

// Returns the text to keep in the edited bound. It takes the other bound only when the two numbers
// would give From above To. An empty bound on either side leaves the edited text as it is. Digits
// compare as numbers, so "0099" as To is below 100 and becomes "100". 2^64 saturates and is still
// above 1, so as From it takes "1".
TEST(OrderedSizeBound, TheEditedBoundTakesTheOtherOnlyWhenTheRangeWouldTurn)
{
    struct Case
    {
        const wchar_t* edited;
        const wchar_t* other;
        bool editedIsFrom;
        const wchar_t* kept;
    };
    const Case cases[] = {
        {L"1000", L"100", false, L"1000"}, // To above From stays
        {L"5", L"100", false, L"100"},     // To below From takes From
        {L"100", L"100", false, L"100"},
        {L"700", L"500", true, L"500"}, // From above To takes To
        {L"50", L"500", true, L"50"},
        {L"", L"100", false, L""}, // an empty bound is left to be typed
        {L"5", L"", false, L"5"},
        {L"0099", L"100", false, L"100"},
        {L"18446744073709551616", L"1", true, L"1"}, // saturates at the 64-bit maximum
    };
    for (const Case& c : cases)
        EXPECT_EQ(OrderedSizeBound(c.edited, c.other, c.editedIsFrom), c.kept)
            << "edited " << QString::fromWCharArray(c.edited).toStdString()
            << (c.editedIsFrom ? " (From)" : " (To)");
}

// The dialog is shown and active so that focus changes really end the editing. On the way to
// "1000", To passes through 1, 10 and 100, which are at or below From, and none of them is
// corrected while typed.
TEST_F(FilterOptionsDlgTest, BoundsAreOrderedWhenTheirEditingEndsNotWhileTyped)
{
    FilterOptions options = SizeFrom100To500();
    CFilterOptionsDlg dialog(options);
    dialog.show();
    dialog.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
    auto* from = Child<QLineEdit>(dialog, "sizeFrom");
    auto* to = Child<QLineEdit>(dialog, "sizeTo");
    to->setFocus();
    Type(to, QStringLiteral("1000"));
    EXPECT_EQ(to->text(), QStringLiteral("1000")) << "the text passes through 1, 10 and 100 as it is typed";
    // The test only requires that saving the picture gives a non-empty result.
    EXPECT_FALSE(SaveWindowPicture(dialog, "filter-options-size-typed").empty());
    for (int i = 0; i < 4; ++i)
        QTest::keyClick(to, Qt::Key_Backspace);
    EXPECT_EQ(to->text(), QString()) << "backspace empties the field";
    QTest::keyClicks(to, QStringLiteral("5"));
    EXPECT_EQ(to->text(), QStringLiteral("5"));
    from->setFocus();
    EXPECT_EQ(to->text(), QStringLiteral("100")) << "a To below From takes From once the focus leaves it";

    auto* dateFrom = Child<QDateEdit>(dialog, "dateFrom");
    auto* dateTo = Child<QDateEdit>(dialog, "dateTo");
    Child<QCheckBox>(dialog, "dateBox")->click();
    dateFrom->setDate(QDate(2024, 1, 1));
    dateTo->setDate(QDate(2024, 5, 10));
    // From moves past To (1 June against 10 May) while it has focus. It is pulled back to 10 May
    // only when the focus goes to dateTo.
    dateFrom->setFocus();
    dateFrom->setDate(QDate(2024, 6, 1));
    EXPECT_EQ(dateFrom->date(), QDate(2024, 6, 1));
    dateTo->setFocus();
    EXPECT_EQ(dateFrom->date(), QDate(2024, 5, 10));
    // Now To (1 January) is below From (10 May), so when the focus leaves To it takes 10 May.
    dateTo->setDate(QDate(2024, 1, 1));
    dateFrom->setFocus();
    EXPECT_EQ(dateTo->date(), QDate(2024, 5, 10));

    // Return ends the editing, and OK takes the ordered range.
    from->setFocus();
    // To is 100 after the earlier step, so From 700 is above it. Return ends the editing and
    // brings From down to 100 before the dialog accepts.
    Type(from, QStringLiteral("700"));
    EXPECT_EQ(from->text(), QStringLiteral("700"));
    QTest::keyClick(from, Qt::Key_Return);
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(options.SizeFromKB, 100u);
    EXPECT_EQ(options.SizeToKB, 100u);
}

// The dialog is never shown and the focus never leaves the field, yet accept still orders the
// bounds: To 5 is below From 100 and becomes 100.
TEST_F(FilterOptionsDlgTest, OkEndsTheEditingOfABound)
{
    FilterOptions options = SizeFrom100To500();
    CFilterOptionsDlg dialog(options);
    // Typed and confirmed without the focus leaving the field (OK through its shortcut).
    Type(Child<QLineEdit>(dialog, "sizeTo"), QStringLiteral("5"));
    dialog.accept();
    EXPECT_EQ(options.SizeFromKB, 100u);
    EXPECT_EQ(options.SizeToKB, 100u);
}

// Each To is set before its From, so the size range is never reversed between steps. The dates are
// stored as whole days: the start of 1 March and the last tick of 5 March. minStatus index 3 is
// stored as Good.
TEST_F(FilterOptionsDlgTest, OkStoresEveryValueAndWholeDays)
{
    FilterOptions options;
    CFilterOptionsDlg dialog(options);
    Child<QCheckBox>(dialog, "nameBox")->click();
    Type(Child<QLineEdit>(dialog, "mask"), QStringLiteral("*.JPG"));
    Child<QCheckBox>(dialog, "dateBox")->click();
    Child<QDateEdit>(dialog, "dateTo")->setDate(QDate(2030, 3, 5));
    Child<QDateEdit>(dialog, "dateFrom")->setDate(QDate(2030, 3, 1));
    Child<QComboBox>(dialog, "dateType")->setCurrentIndex(1);
    Child<QCheckBox>(dialog, "sizeBox")->click();
    Type(Child<QLineEdit>(dialog, "sizeTo"), QStringLiteral("8388608"));
    Type(Child<QLineEdit>(dialog, "sizeFrom"), QStringLiteral("4194304"));
    Child<QCheckBox>(dialog, "statusBox")->click();
    Child<QComboBox>(dialog, "minStatus")->setCurrentIndex(3);
    Child<QComboBox>(dialog, "view")->setCurrentIndex(0);
    dialog.accept();

    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_TRUE(options.AnyOn);
    EXPECT_TRUE(options.NameMaskOn);
    EXPECT_EQ(options.NameMask, L"*.JPG");
    EXPECT_TRUE(options.DateOn);
    EXPECT_EQ(options.DateFrom, FileTimeOfDay(2030, 3, 1));
    EXPECT_EQ(options.DateTo, LastFileTimeOfDay(2030, 3, 5));
    EXPECT_EQ(options.DateType, 1);
    EXPECT_TRUE(options.SizeOn);
    EXPECT_EQ(options.SizeFromKB, 4194304u);
    EXPECT_EQ(options.SizeToKB, 8388608u);
    EXPECT_TRUE(options.StatusOn);
    EXPECT_EQ(options.MinStatus, RecoveryStatus::Good);
    EXPECT_EQ(options.FilteredView, 0);
}

// Three stored records are tried: the defaults, values kept while their criteria are off, and
// every criterion on with edge values (a 0 KB upper bound and a one-day range). Opening the dialog
// and pressing OK without a change must write back a record equal to the stored one, so no value
// is replaced by a default.
TEST_F(FilterOptionsDlgTest, ReopeningAndOkWithoutChangesKeepsTheOptionsEqual)
{
    FilterOptions fresh;
    FilterOptions zeroRange;
    zeroRange.SizeFromKB = 0;
    zeroRange.SizeToKB = 64;
    zeroRange.NameMask = L"*.doc";
    FilterOptions allOn;
    allOn.AnyOn = allOn.NameMaskOn = allOn.DateOn = allOn.SizeOn = allOn.StatusOn = true;
    allOn.NameMask = L"a?c";
    allOn.DateFrom = FileTimeOfDay(2001, 2, 3);
    allOn.DateTo = LastFileTimeOfDay(2001, 2, 3);
    allOn.SizeToKB = 0;
    allOn.MinStatus = RecoveryStatus::VeryGood;
    allOn.FilteredView = 0;
    for (const FilterOptions& stored : {fresh, zeroRange, allOn}) {
        FilterOptions edited = stored;
        CFilterOptionsDlg dialog(edited);
        dialog.accept();
        EXPECT_EQ(edited, stored);
    }
}

TEST_F(FilterOptionsDlgTest, HelpLinkAndF1ExplainTheMasks)
{
    // The scripted desktop records desktop calls, so F1 in the mask field shows up as exactly one
    // help-topic call that names the masks page.
    CScriptedDesktop desktop;
    FilterOptions options;
    options.NameMaskOn = true;
    CFilterOptionsDlg dialog(options);
    dialog.show();
    dialog.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
    QTest::keyClick(Child<QLineEdit>(dialog, "mask"), Qt::Key_F1);
    ASSERT_EQ(desktop.CountOf(CScriptedDesktop::CallKind::HelpTopic), 1);
    EXPECT_EQ(desktop.Calls[0].Text, QStringLiteral("vs_filter_masks.html"));

    QString opened;
    // The callback runs on the next modal window that opens. It records that window's class and
    // closes it, so the link's modal dialog does not block the test.
    OnNextModal([&opened](QWidget& modal) {
        opened = QString::fromLatin1(modal.metaObject()->className());
        modal.close();
    });
    emit Child<QLabel>(dialog, "maskHelp")->linkActivated(QStringLiteral("app:WM_FILE_NAME_MASK_HELP"));
    EXPECT_EQ(opened, QStringLiteral("CFilterOptionsInfoDlg"));
}

// The status box is checked, then Cancel is pressed, and the record must still equal a default
// one.
TEST_F(FilterOptionsDlgTest, CancelLeavesTheRecordAlone)
{
    FilterOptions options;
    CFilterOptionsDlg dialog(options);
    Child<QCheckBox>(dialog, "statusBox")->click();
    dialog.reject();
    EXPECT_EQ(options, FilterOptions());
}

// Unchecking the only checked criterion turns NameMaskOn and AnyOn off but keeps the mask text for
// the next time it is checked.
TEST_F(FilterOptionsDlgTest, UncheckedCriteriaKeepTheirValues)
{
    FilterOptions options;
    options.NameMaskOn = true;
    options.NameMask = L"*.txt";
    options.AnyOn = true;
    CFilterOptionsDlg dialog(options);
    Child<QCheckBox>(dialog, "nameBox")->click();
    dialog.accept();
    EXPECT_FALSE(options.AnyOn);
    EXPECT_FALSE(options.NameMaskOn);
    EXPECT_EQ(options.NameMask, L"*.txt");
}

} // namespace
