/*
 * These tests check how CRichTextLabel turns HTML font size levels into point sizes, how it routes
 * clicked links, and how its height depends on its width. PointSizeForLevel maps one level string
 * against a base size, and MapFontSizes uses such sizes to rewrite sized font tags. Links starting
 * with "app:" go to handlers registered by name and to a signal; any other link goes to the
 * desktop, which a scripted desktop records here.
 */
#include "ui/kits/RichTextLabel.h"

#include "ui/ScriptedDesktop.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

TEST(RichTextLabelTest, FontSizesGrowStepByStepPastQtsSevenLevels)
{
    const qreal base = 10.0;
    EXPECT_DOUBLE_EQ(CRichTextLabel::PointSizeForLevel("3", base), base);
    EXPECT_DOUBLE_EQ(CRichTextLabel::PointSizeForLevel("+0", base), base);
    // A relative level is counted from 3, so "+1" gives the same size as "4".
    EXPECT_DOUBLE_EQ(CRichTextLabel::PointSizeForLevel("+1", base),
                     CRichTextLabel::PointSizeForLevel("4", base));
    EXPECT_LT(CRichTextLabel::PointSizeForLevel("1", base), CRichTextLabel::PointSizeForLevel("2", base));
    EXPECT_LT(CRichTextLabel::PointSizeForLevel("2", base), base);
    EXPECT_LT(CRichTextLabel::PointSizeForLevel("+3", base), CRichTextLabel::PointSizeForLevel("+4", base));
    // Qt itself draws +4 and +6 alike; the Complete Search link must stay the larger one.
    EXPECT_LT(CRichTextLabel::PointSizeForLevel("+4", base), CRichTextLabel::PointSizeForLevel("+6", base));
    // Text that is not a level falls back to the base size.
    EXPECT_DOUBLE_EQ(CRichTextLabel::PointSizeForLevel("junk", base), base);
}

TEST(RichTextLabelTest, SizedFontTagsGetAnExplicitSpan)
{
    const QString mapped = CRichTextLabel::MapFontSizes(
        R"(<font face="Arial" size="+6" color="#0000FF"><a href="app:Complete">C</a></font> <font color="#FF0000">x</font> <FONT SIZE=2>y</FONT>)",
        10.0);
    // At base 10 the size +6 becomes 23.1pt and the size 2 becomes 8.7pt. The size attribute
    // leaves the tag, a span carrying the point size wraps the tag's content, tags without a size
    // stay as they are, and the upper-case tag comes out in lower case.
    EXPECT_EQ(
        mapped.toStdString(),
        std::string(
            R"(<font face="Arial" color="#0000FF"><span style="font-size:23.1pt"><a href="app:Complete">C</a></span></font> )"
            R"(<font color="#FF0000">x</font> <font><span style="font-size:8.7pt">y</span></font>)"));
}

TEST(RichTextLabelTest, AppLinksCallTheirHandlerWhateverTheCase)
{
    CRichTextLabel label;
    label.SetHtml(R"(<a href="app:Fast">Fast</a>)");
    int fastCalls = 0;
    // The handler is registered in lower case and still runs for "app:FAST", while the signal
    // below carries the name as the link wrote it.
    label.OnAppLink("fast", [&] { ++fastCalls; });
    QSignalSpy spy(&label, &CRichTextLabel::appLinkActivated);
    emit label.linkActivated("app:FAST");
    EXPECT_EQ(fastCalls, 1);
    ASSERT_EQ(spy.count(), 1);
    EXPECT_EQ(spy.at(0).at(0).toString(), "FAST");

    // While this scripted desktop exists, the outside link is recorded as one open-URL call, and
    // the app handler is not run again.
    CScriptedDesktop desktop;
    emit label.linkActivated("https://example.org");
    ASSERT_EQ(desktop.CountOf(CScriptedDesktop::CallKind::OpenUrl), 1);
    EXPECT_EQ(fastCalls, 1);
}

TEST(RichTextLabelTest, HeightFollowsTheWidth)
{
    CRichTextLabel label;
    label.SetHtml(QString("word ").repeated(60));
    EXPECT_TRUE(label.hasHeightForWidth());
    // Sixty words wrap onto more lines at 100 pixels than at 400, so the narrower width needs more
    // height.
    EXPECT_GT(label.heightForWidth(100), label.heightForWidth(400));
}
