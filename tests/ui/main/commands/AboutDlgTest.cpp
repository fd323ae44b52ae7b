// The about box: texts from the program information (also overridden ones), links opened through
// the desktop, clicks that close it, and its painted panel.
#include "ui/main/AboutDlg.h"
#include "foundation/ProgramInfo.h"
#include "foundation/ProgramInfoDefaults.h"

#include "support/ui/ScriptedDesktop.h"
#include "support/ui/WindowPicture.h"

#include <QLabel>
#include <QTest>

#include <gtest/gtest.h>

namespace {

class AboutDlgTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        for (const auto& [key, value] : BuiltInProgramInfo())
            theProgramInfo.SetValue(key, value);
    }
    // Program information is global, so TearDown reloads the built-in values as well, and
    // overrides made in one test do not reach the next.
    void TearDown() override { SetUp(); }

    // Records the desktop calls the dialog makes; tests read them through Calls and CountOf.
    CScriptedDesktop m_desktop;
};

TEST_F(AboutDlgTest, ShowsTheProgramInformationAndItsLinks)
{
    CAboutDlg about;
    EXPECT_EQ(about.windowTitle(), QStringLiteral("About Ondrevo"));
    const QString site = QString::fromStdWString(theProgramInfo.GetValue("AuthorSite"));
    auto* page = about.findChild<QLabel*>(QStringLiteral("ProgramInfoPageURL"));
    auto* maker = about.findChild<QLabel*>(QStringLiteral("AuthorSiteURL"));
    ASSERT_NE(page, nullptr);
    ASSERT_NE(maker, nullptr);
    // The link target carries the id query, while the shown text checked next is the bare program
    // page; both are built from AuthorSite.
    EXPECT_TRUE(page->text().contains(QStringLiteral("href=\"%1/Ondrevo/?id=OVQ30AD\"").arg(site)));
    EXPECT_TRUE(page->text().contains(QStringLiteral(">%1/Ondrevo/<").arg(site)));
    EXPECT_TRUE(maker->text().contains(QStringLiteral("href=\"%1/?id=OVQ30AD\"").arg(site)));
    bool latestShown = false;
    // The latest-version caption is found by its exact text among all labels, with the program
    // name inside it.
    for (QLabel* label : about.findChildren<QLabel*>())
        latestShown |= label->text() == QStringLiteral("<center>The latest version of Ondrevo:</center>");
    EXPECT_TRUE(latestShown);
    SaveWindowPicture(about, QStringLiteral("about"));
}

TEST_F(AboutDlgTest, OverriddenValuesReachCaptionAndLinesEscaped)
{
    theProgramInfo.SetValue("SuiteProgramName", L"Rescue <Suite>");
    // This site value would close an href attribute and open a tag, which shows whether the link
    // label escapes it.
    theProgramInfo.SetValue("AuthorSite", L"\"><b>x</b>");
    CAboutDlg about;
    // The window title takes the name verbatim, while the label text below gets &lt; and &gt;
    // entities.
    EXPECT_EQ(about.windowTitle(), QStringLiteral("About Rescue <Suite>"));
    bool latestShown = false;
    for (QLabel* label : about.findChildren<QLabel*>())
        latestShown |= label->text().contains(QStringLiteral("The latest version of Rescue &lt;Suite&gt;:"));
    EXPECT_TRUE(latestShown);
    auto* maker = about.findChild<QLabel*>(QStringLiteral("AuthorSiteURL"));
    EXPECT_TRUE(maker->text().contains(QStringLiteral("&quot;&gt;&lt;b&gt;x&lt;/b&gt;")));
}

TEST_F(AboutDlgTest, LinksOpenThroughTheDesktopAndLeaveTheBoxOpen)
{
    CAboutDlg about;
    about.show();
    auto* maker = about.findChild<QLabel*>(QStringLiteral("AuthorSiteURL"));
    emit maker->linkActivated(QStringLiteral("https://kelvarn.example/"));
    ASSERT_EQ(m_desktop.CountOf(CScriptedDesktop::CallKind::OpenUrl), 1);
    EXPECT_EQ(m_desktop.Calls[0].Text, QStringLiteral("https://kelvarn.example/"));
    EXPECT_TRUE(about.isVisible());
}

TEST_F(AboutDlgTest, AClickOnABlankAreaClosesTheBox)
{
    CAboutDlg about;
    about.show();
    const QRect panel = about.PanelRect();
    // The click lands 3 pixels inside the panel's bottom-left corner.
    QTest::mouseClick(&about, Qt::LeftButton, {}, QPoint(panel.left() + 3, panel.bottom() - 3));
    EXPECT_FALSE(about.isVisible());
    // Closing the box with a blank click counts as accepting the dialog.
    EXPECT_EQ(about.result(), QDialog::Accepted);
}

TEST_F(AboutDlgTest, PanelIsGreyWithAFrame)
{
    CAboutDlg about;
    const QImage picture = about.grab().toImage();
    // The rectangle is moved up one pixel before sampling. One pixel in from its top-left corner
    // lies the fill, with red 238; the midpoint of its left edge is the frame, with red 200.
    const QRect panel = about.PanelRect().translated(0, -1);
    EXPECT_EQ(QColor(picture.pixel(panel.left() + 1, panel.top() + 1)).red(), 238);
    EXPECT_EQ(QColor(picture.pixel(panel.left(), panel.center().y())).red(), 200);
}

} // namespace
