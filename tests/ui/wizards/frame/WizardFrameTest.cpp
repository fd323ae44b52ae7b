// The wizard frame driven through dummy pages whose hooks record each call and answer from a script.
#include "ui/wizards/frame/WizardDialog.h"
#include "ui/wizards/frame/WizardPage.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace {

using CallLog = std::vector<std::string>;

// Each hook appends "name.hook" to the shared log and returns the answer scripted for that hook,
// or else a default. Tests therefore check both the order in which the frame calls the hooks and
// what the frame does with each answer.
class ScriptedPage : public CWizardPage
{
public:
    // The log is held by reference; the fixture declares it before the wizard so that it outlives
    // the pages.
    ScriptedPage(std::string name, CallLog& log) : m_name(std::move(name)), m_log(log) {}

    std::map<std::string, int> answers;
    QLineEdit* edit = nullptr;
    // A non-null marker, so that a recorded null shows OnSetActive ran while no page was active.
    CWizardPage* activeDuringSetActive = reinterpret_cast<CWizardPage*>(1);

    int OnCreatePage() override
    {
        edit = new QLineEdit(this);
        return Record("create", 1);
    }
    void OnDestroyPage() override { Record("destroy", 0); }
    int OnKillActive() override { return Record("kill", 1); }
    void OnSetActive() override
    {
        activeDuringSetActive = GetWizard()->GetActivePage();
        Record("set", 0);
    }
    int OnQueryCancel() override { return Record("cancel", 1); }
    int OnWizardBack() override { return Record("back", 0); }
    int OnWizardNext() override { return Record("next", 0); }
    int OnWizardFinish() override { return Record("finish", 1); }

private:
    // The call is logged before the answer is looked up, so refused calls also appear in the log.
    int Record(const std::string& hook, int base)
    {
        m_log.push_back(m_name + "." + hook);
        const auto scripted = answers.find(hook);
        return scripted == answers.end() ? base : scripted->second;
    }

    std::string m_name;
    CallLog& m_log;
};

class WizardFrame : public testing::Test
{
protected:
    void SetUp() override
    {
        for (int i = 0; i < 3; ++i) {
            pages.push_back(new ScriptedPage("p" + std::to_string(i), log));
            // The ids run 100 to 102; a Next or Back hook that returns one of these ids jumps to
            // that page.
            wizard.AddPage(pages.back(), 100 + i);
        }
    }
    int ActiveIndex() const { return wizard.GetPageIndex(wizard.GetActivePage()); }

    CallLog log;
    CWizardDialog wizard;
    std::vector<ScriptedPage*> pages;
};

TEST_F(WizardFrame, ActivationCreatesOnceThenLeavesThenShows)
{
    EXPECT_EQ(wizard.InitWizard(0), 1);
    // On the first activation there is no active page yet while OnSetActive runs.
    EXPECT_EQ(pages[0]->activeDuringSetActive, nullptr);
    EXPECT_TRUE(pages[0]->IsActive());
    EXPECT_EQ(pages[0]->GetWizard(), &wizard);
    log.clear();

    EXPECT_EQ(wizard.SetActivePageByIndex(1), 1);
    EXPECT_EQ(wizard.SetActivePageByIndex(0), 1);
    // A page is created on its first visit only, and before the current page is asked to leave;
    // returning to p0 creates nothing.
    EXPECT_EQ(log, (CallLog{"p1.create", "p0.kill", "p1.set", "p1.kill", "p0.set"}));
    EXPECT_FALSE(pages[0]->isHidden());
    EXPECT_TRUE(pages[1]->isHidden());
    // Index 3 is past the last of the 3 pages, so the call returns 0 and adds no page.
    EXPECT_EQ(wizard.SetActivePageByIndex(3), 0);
    EXPECT_EQ(wizard.GetPageCount(), 3);
}

TEST_F(WizardFrame, RefusedCreationOrLeaveChangesNothing)
{
    wizard.InitWizard(0);
    pages[1]->answers["create"] = 0;
    EXPECT_EQ(wizard.SetActivePage(pages[1]), 0);
    // A refused creation leaves the page created but hidden, and the active page stays where it
    // was.
    EXPECT_TRUE(pages[1]->IsCreated());
    EXPECT_TRUE(pages[1]->isHidden());
    EXPECT_EQ(ActiveIndex(), 0);

    // Created already, so the second attempt asks the active page instead.
    pages[0]->answers["kill"] = 0;
    log.clear();
    EXPECT_EQ(wizard.SetActivePage(pages[1]), 0);
    EXPECT_EQ(log, (CallLog{"p0.kill"}));
    EXPECT_EQ(ActiveIndex(), 0);
}

TEST_F(WizardFrame, NextAndBackFollowTheHookResults)
{
    struct Case
    {
        const char* what;
        int start;
        bool next;
        int answer;
        int expectedIndex;
    };
    const Case cases[] = {
        {"0 goes to the following page", 0, true, 0, 1},
        {"0 goes to the previous page", 2, false, 0, 1},
        {"-1 stays", 0, true, -1, 0},
        {"a page id jumps there", 0, true, 102, 2},
        {"a page id jumps back", 2, false, 100, 0},
        {"an unknown id changes nothing", 0, true, 555, 0},
        {"Next on the last page does nothing", 2, true, 0, 2},
        {"Back on the first page does nothing", 0, false, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        wizard.SetActivePageByIndex(c.start);
        // The answer decides the move: 0 steps one page, -1 stays, a known id jumps to that page,
        // and an unknown id changes nothing.
        pages[c.start]->answers[c.next ? "next" : "back"] = c.answer;
        c.next ? wizard.OnNext() : wizard.OnBack();
        EXPECT_EQ(ActiveIndex(), c.expectedIndex);
        // Cleared so that the next case, which may start on this page, sees the default answers.
        pages[c.start]->answers.clear();
    }
}

TEST_F(WizardFrame, ReachingTheEndsDisablesNextAndBack)
{
    wizard.InitWizard(0);
    wizard.EnableBackButton(true);
    wizard.EnableNextButton(true);
    wizard.OnNext();
    EXPECT_TRUE(wizard.NextButton()->isEnabled());
    wizard.OnNext();
    EXPECT_FALSE(wizard.NextButton()->isEnabled());
    wizard.OnBack();
    EXPECT_TRUE(wizard.BackButton()->isEnabled());
    wizard.OnBack();
    EXPECT_FALSE(wizard.BackButton()->isEnabled());
}

TEST_F(WizardFrame, CloseAsksTheActivePageThenEveryCreatedPage)
{
    wizard.InitWizard(0);
    wizard.SetActivePageByIndex(1);
    wizard.show();
    log.clear();

    pages[0]->answers["finish"] = 0;
    wizard.OnCloseButton();
    // p0 refused to finish, so the wizard and the active p1 stay shown, and p1 is not asked to
    // finish.
    EXPECT_EQ(log, (CallLog{"p1.kill", "p0.finish"}));
    EXPECT_TRUE(wizard.isVisible());
    EXPECT_TRUE(pages[1]->isVisible());

    pages[0]->answers["finish"] = -1;
    log.clear();
    wizard.OnCloseButton();
    // A finish answer of -1 lets the close go on.
    EXPECT_EQ(wizard.result(), CWizardDialog::kWizardClosed);
    EXPECT_FALSE(wizard.isVisible());
    // Teardown: every created page once; the never-shown page is neither asked nor destroyed.
    EXPECT_EQ(log, (CallLog{"p1.kill", "p0.finish", "p1.finish", "p0.kill", "p0.destroy", "p1.kill",
                            "p1.destroy"}));
}

TEST_F(WizardFrame, CloseRefusedByTheActivePageAsksNoOne)
{
    wizard.InitWizard(0);
    pages[0]->answers["kill"] = 0;
    log.clear();
    wizard.OnCloseButton();
    // Once the active page refuses to be left, no page is asked to finish.
    EXPECT_EQ(log, (CallLog{"p0.kill"}));
}

TEST_F(WizardFrame, CancelAsksCreatedPagesUntilOneRefuses)
{
    wizard.InitWizard(0);
    wizard.SetActivePageByIndex(1);
    wizard.show();
    pages[0]->answers["cancel"] = 0;
    log.clear();
    wizard.reject();
    // Asking stops at the first refusal, so p1 is never asked.
    EXPECT_EQ(log, (CallLog{"p0.cancel"}));
    EXPECT_TRUE(wizard.isVisible());

    pages[0]->answers.clear();
    log.clear();
    wizard.reject();
    EXPECT_FALSE(wizard.isVisible());
    EXPECT_EQ(wizard.result(), QDialog::Rejected);
    EXPECT_EQ(log, (CallLog{"p0.cancel", "p1.cancel", "p0.kill", "p0.destroy", "p1.kill", "p1.destroy"}));
}

TEST_F(WizardFrame, TeardownSkipsAPageThatRefusesToBeLeft)
{
    wizard.InitWizard(0);
    wizard.SetActivePageByIndex(1);
    pages[0]->answers["kill"] = 0;
    log.clear();
    wizard.done(QDialog::Rejected);
    wizard.done(QDialog::Rejected);
    // The second done logs nothing: teardown runs once. The refusing p0 is neither destroyed nor
    // asked again.
    EXPECT_EQ(log, (CallLog{"p0.kill", "p1.kill", "p1.destroy"}));
}

TEST_F(WizardFrame, ReturnAndEscInsideAPageDoNothing)
{
    wizard.InitWizard(0);
    wizard.show();
    // Key clicks reach the window only once it is shown on screen.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&wizard));
    int nextPresses = 0;
    QObject::connect(wizard.NextButton(), &QPushButton::clicked, [&] { ++nextPresses; });

    pages[0]->edit->setFocus();
    // Return and Escape typed in a page's field must neither press Next nor close the wizard.
    QTest::keyClick(pages[0]->edit, Qt::Key_Return);
    QTest::keyClick(pages[0]->edit, Qt::Key_Escape);
    EXPECT_EQ(nextPresses, 0);
    EXPECT_TRUE(wizard.isVisible());
    EXPECT_EQ(ActiveIndex(), 0);

    // From the frame's own buttons, Return presses Next and Esc cancels.
    wizard.HelpButton()->setFocus();
    QTest::keyClick(wizard.HelpButton(), Qt::Key_Return);
    EXPECT_EQ(nextPresses, 1);
    EXPECT_EQ(ActiveIndex(), 1);
    QTest::keyClick(wizard.HelpButton(), Qt::Key_Escape);
    EXPECT_FALSE(wizard.isVisible());
    EXPECT_EQ(wizard.result(), QDialog::Rejected);
}

TEST_F(WizardFrame, CloseBoxTakesTheCancelRoad)
{
    wizard.InitWizard(0);
    wizard.show();
    // Closing the window asks the same cancel hook that reject does, so a refusal keeps the wizard
    // open.
    pages[0]->answers["cancel"] = 0;
    wizard.close();
    EXPECT_TRUE(wizard.isVisible());
    pages[0]->answers.clear();
    wizard.close();
    EXPECT_FALSE(wizard.isVisible());
}

} // namespace
