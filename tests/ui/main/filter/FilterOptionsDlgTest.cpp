// The filter options dialog: dependent controls, range ordering, and what OK and Cancel leave in the
// options record.
#include "ui/main/filter/FilterOptionsDlg.h"
#include "foundation/LanguageManager.h"
#include "ui/main/filter/FilterTimes.h"

#include "support/ui/NextModal.h"
#include "support/ui/ScriptedDesktop.h"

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

class FilterOptionsDlgTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        if (theLanguageManager.GetLanguageCount() == 0)
            theLanguageManager.LoadDefaultLanguage();
    }

    template <typename T> static T* Child(QDialog& dialog, const char* name)
    {
        T* child = dialog.findChild<T*>(QLatin1String(name));
        EXPECT_NE(child, nullptr) << name;
        return child;
    }

    static void Type(QLineEdit* edit, const QString& text)
    {
        edit->clear();
        QTest::keyClicks(edit, text);
    }
};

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

TEST_F(FilterOptionsDlgTest, RangesStayOrdered)
{
    FilterOptions options;
    options.SizeOn = true;
    options.SizeFromKB = 100;
    options.SizeToKB = 500;
    CFilterOptionsDlg dialog(options);
    auto* from = Child<QLineEdit>(dialog, "sizeFrom");
    auto* to = Child<QLineEdit>(dialog, "sizeTo");
    Type(to, QStringLiteral("5"));
    EXPECT_EQ(to->text(), QStringLiteral("100")) << "a To below From takes From at once";
    Type(from, QStringLiteral("700"));
    EXPECT_EQ(from->text(), QStringLiteral("100"));

    auto* dateFrom = Child<QDateEdit>(dialog, "dateFrom");
    auto* dateTo = Child<QDateEdit>(dialog, "dateTo");
    dateFrom->setDate(QDate(2024, 1, 1));
    dateTo->setDate(QDate(2024, 5, 10));
    dateFrom->setDate(QDate(2024, 6, 1));
    EXPECT_EQ(dateFrom->date(), QDate(2024, 5, 10));
    dateTo->setDate(QDate(2024, 1, 1));
    EXPECT_EQ(dateTo->date(), QDate(2024, 5, 10));
}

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
    OnNextModal([&opened](QWidget& modal) {
        opened = QString::fromLatin1(modal.metaObject()->className());
        modal.close();
    });
    emit Child<QLabel>(dialog, "maskHelp")->linkActivated(QStringLiteral("app:WM_FILE_NAME_MASK_HELP"));
    EXPECT_EQ(opened, QStringLiteral("CFilterOptionsInfoDlg"));
}

TEST_F(FilterOptionsDlgTest, CancelLeavesTheRecordAlone)
{
    FilterOptions options;
    CFilterOptionsDlg dialog(options);
    Child<QCheckBox>(dialog, "statusBox")->click();
    dialog.reject();
    EXPECT_EQ(options, FilterOptions());
}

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
