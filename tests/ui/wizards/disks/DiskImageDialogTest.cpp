// The disk-image progress dialog with stand-in workers, and disk images saved from the disk
// selection page with the real copy.
#include "../support/WizardTestSupport.h"
#include "disk/DiskLogText.h"
#include "engine/SearchEngine.h"
#include "platform/DeviceFile.h"
#include "support/Files.h"
#include "support/FixtureImages.h"
#include "support/FuseFailingImage.h"
#include "support/TestPaths.h"
#include "support/ui/Eventually.h"
#include "support/ui/ScriptedDesktop.h"
#include "ui/kits/RichTextLabel.h"
#include "ui/wizards/disks/DiskSelectionPage.h"
#include "ui/wizards/disks/ProgressBarDlg.h"
#include "ui/wizards/search/SearchPage.h"
#include "ui/wizards/search/SearchTypePage.h"
#include "ui/wizards/search/SearchWizardDlg.h"

#include <QApplication>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <future>
#include <iostream>
#include <thread>

using ondrevo::test::FileBytes;

namespace {

using namespace std::chrono_literals;

// A number as the page's boxes show it: "1 048 576", groups joined by no-break spaces.
QString Grouped(uint64_t number)
{
    return QString::fromStdString(disklog::NumberGroups(number)).replace(' ', QChar(0x00A0));
}

TEST(ProgressBarDlg, AWorkerThatReturnsAtOnceClosesTheDialog)
{
    LoadEnglishOnce();
    CProgressBarDlg dialog(nullptr, [](CProgressReporter& reporter) {
        reporter.SetCaption("Copying");
        reporter.SetPercent(100);
        return 7;
    });
    EXPECT_EQ(dialog.CancelButton()->text(), "Cancel");
    EXPECT_EQ(dialog.Bar()->minimum(), 0);
    EXPECT_EQ(dialog.Bar()->maximum(), 100);
    EXPECT_EQ(dialog.exec(), QDialog::Accepted);
    EXPECT_EQ(dialog.WorkerResult(), 7);
    EXPECT_FALSE(dialog.WasStopped());
}

TEST(ProgressBarDlg, CancelCloseBoxAndAQuietWorkerAllEndTheDialog)
{
    struct Case
    {
        const char* what;
        bool closeBox;
        bool ignoresFlag; // held in a call that does not return until the dialog is gone
    };
    const Case cases[] = {
        {"Cancel stops a worker that tests its flag", false, false},
        {"the close box behaves like Cancel", true, false},
        {"a worker that ignores the flag is abandoned", false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::shared_ptr<ProgressBarRun> run;
        std::promise<void> dialogGone;
        std::shared_future<void> released = dialogGone.get_future().share();
        auto working = std::make_shared<std::atomic<bool>>(false);
        auto held = std::make_shared<std::atomic<bool>>(false);
        {
            CProgressBarDlg dialog(nullptr, [c, released, working, held](CProgressReporter& reporter) {
                *working = true;
                if (c.ignoresFlag) {
                    *held = true;
                    // Bounded only so that a dialog that never lets go fails instead of hanging.
                    released.wait_for(ondrevo::test::kHungTestBound);
                    *held = false;
                }
                int percent = 0;
                while (reporter.StopFlag() == 0) {
                    reporter.SetPercent(++percent % 100);
                    std::this_thread::sleep_for(5ms); // the work between two reports
                }
                return 0;
            });
            run = dialog.Run();
            // The user stops the dialog once its worker is at work.
            QTimer stopper;
            QObject::connect(&stopper, &QTimer::timeout, &dialog, [&] {
                if (!*working)
                    return;
                stopper.stop();
                c.closeBox ? static_cast<void>(dialog.close()) : dialog.CancelButton()->click();
            });
            stopper.start(5);
            EXPECT_EQ(dialog.exec(), QDialog::Rejected);
            // Told apart by the worker's state, not by time: a stopped worker has ended, marked
            // stopped; an abandoned one is still held.
            if (c.ignoresFlag) {
                EXPECT_TRUE(*held);
            } else {
                EXPECT_EQ(run->StoppedMarker.load(), 1);
            }
        }
        dialogGone.set_value();
        // The worker ends by itself at its next flag test, marked stopped, with the dialog gone.
        EXPECT_TRUE(WaitUntil([&] { return run->StoppedMarker != 0; }));
    }
}

class DiskImageSaving : public testing::Test
{
protected:
    void SetUp() override
    {
        LoadEnglishOnce();
        fat16 = ondrevo::test::FixtureImage("fat16");
        physical = ondrevo::test::FixtureImage("physical");
        ASSERT_FALSE(fat16.empty() || physical.empty());
        folder = PrivateScratchFolder(testing::UnitTest::GetInstance()->current_test_info()->name());
        desktop.FreeSpaceAnswer = 1ULL << 40;
    }
    void TearDown() override { unsetenv("ONDREVO_DRIVE_MAP"); }

    CSWDiskSelectionPage& OpenDiskPage(const std::string& driveMap)
    {
        setenv("ONDREVO_DRIVE_MAP", driveMap.c_str(), 1);
        wizard = std::make_unique<CSearchWizardDlg>(nullptr, sink);
        wizard->show();
        wizard->TypePage()->ChooseMethod(SearchMethod::Complete);
        return *wizard->DiskSelectionPage();
    }
    void SelectRow(int row)
    {
        QListWidget* list = wizard->DiskSelectionPage()->DiskList();
        list->item(row)->setSelected(true);
    }

    std::filesystem::path fat16, physical, folder;
    CScriptedDesktop desktop;
    CFakeResultsSink sink;
    std::unique_ptr<CSearchWizardDlg> wizard;
};

TEST_F(DiskImageSaving, ALogicalDiskIsCopiedWholeAndTheImageOpensAgain)
{
    CSWDiskSelectionPage& page = OpenDiskPage("C=" + fat16.string());
    EXPECT_TRUE(page.SaveLink()->isHidden());
    SelectRow(0);
    EXPECT_FALSE(page.SaveLink()->isHidden());
    const auto target = folder / "copy";
    desktop.PathAnswers = {QString::fromStdString(target.string())};
    desktop.MessageAnswers = {MessageAnswer::Ok};
    EXPECT_EQ(page.OnSaveDiskImage(), 0);
    // The default suffix is added, and the copy is the volume byte for byte, told as complete.
    EXPECT_EQ(FileBytes(folder / "copy.img"), FileBytes(fat16));
    ASSERT_EQ(desktop.CountOf(CScriptedDesktop::CallKind::Message), 1);
    const uint64_t size = std::filesystem::file_size(fat16);
    EXPECT_EQ(desktop.Calls.back().Caption, "Information");
    EXPECT_EQ(desktop.Calls.back().Text,
              QString("The disk image is complete: it holds all %1 bytes (%2 sectors) of "
                      "the disk.")
                  .arg(Grouped(size), Grouped(size / 512)));
}

TEST_F(DiskImageSaving, ANameTypedWithoutSuffixIsAskedAboutWithIt)
{
    CSWDiskSelectionPage& page = OpenDiskPage("C=" + fat16.string());
    SelectRow(0);
    const auto existing = folder / "existing.img";
    std::ofstream(existing) << "an earlier image";
    const QString typed = QString::fromStdString((folder / "existing").string());
    const QString question =
        QString::fromStdString(existing.string()) + " already exists. Do you want to replace it?";

    // No: the chooser opens again, and cancelling it writes nothing.
    desktop.PathAnswers = {typed, QString()};
    desktop.MessageAnswers = {MessageAnswer::No};
    EXPECT_EQ(page.OnSaveDiskImage(), -1);
    ASSERT_EQ(desktop.CountOf(CScriptedDesktop::CallKind::Message), 1);
    EXPECT_EQ(desktop.Calls[1].Text, question);
    EXPECT_EQ(desktop.Calls[1].Caption, desktop.Calls[0].Caption); // the chooser's title
    EXPECT_EQ(desktop.CountOf(CScriptedDesktop::CallKind::ChooseSaveFile), 2);
    EXPECT_EQ(FileBytes(existing), "an earlier image");

    desktop.PathAnswers = {typed};
    desktop.MessageAnswers = {MessageAnswer::Yes, MessageAnswer::Ok};
    EXPECT_EQ(page.OnSaveDiskImage(), 0);
    ASSERT_EQ(desktop.CountOf(CScriptedDesktop::CallKind::Message), 3);
    EXPECT_EQ(desktop.Calls[4].Text, question);
    EXPECT_EQ(desktop.Calls.back().Caption, "Information"); // the image is complete
    EXPECT_EQ(FileBytes(existing), FileBytes(fat16));
}

TEST_F(DiskImageSaving, TheSecondOfTwoNumberedDisksIsCopiedWithItsOwnSize)
{
    const auto small = folder / "small-disk.img";
    std::filesystem::copy_file(physical, small);
    std::filesystem::resize_file(small, 1 << 20);
    desktop.MessageAnswers = {MessageAnswer::Ok}; // the missing disk is named
    CSWDiskSelectionPage& page =
        OpenDiskPage("#0=" + physical.string() + ";#2=" + small.string() + ";#1=/nonexistent/disk.img");
    page.OnToggleDiskMode();
    QListWidget* list = page.DiskList();
    ASSERT_EQ(list->count(), 2);
    EXPECT_EQ(list->item(1)->text(), "Physical disk 2\n[1 MB]");
    SelectRow(1);
    desktop.PathAnswers = {QString::fromStdString((folder / "disk2.img").string())};
    desktop.MessageAnswers.push_back(MessageAnswer::Ok); // the image is complete
    EXPECT_EQ(page.OnSaveDiskImage(), 0);
    EXPECT_EQ(std::filesystem::file_size(folder / "disk2.img"), 1u << 20);
    // Next takes the disk by its number too.
    wizard->OnNext();
    ASSERT_EQ(theSearchSelection.SelectedPhysicalDisks.size(), 1u);
    EXPECT_EQ(theSearchSelection.SelectedPhysicalDisks[0].DiskNumber, 2);
    wizard->RunningSearchPage()->StopScanning();
}

TEST_F(DiskImageSaving, RefusedTargetsAndTooLittleSpaceWriteNothing)
{
    CSWDiskSelectionPage& page = OpenDiskPage("C=" + fat16.string());
    SelectRow(0);
    const auto victim = folder / "victim.txt";
    std::ofstream(victim) << "keep me";
    const auto link = folder / "link.img";
    std::filesystem::create_symlink(victim, link);
    // A character device like /dev/null, made where the chooser could name it.
    const auto device = folder / "device.img";
    ASSERT_EQ(::mknod(device.c_str(), S_IFCHR | 0600, makedev(1, 3)), 0);
    struct Case
    {
        std::filesystem::path target;
        std::optional<uint64_t> freeSpace;
        const char* message;
    };
    const Case cases[] = {
        {link, 1ULL << 40,
         "The disk image cannot be written there. Please choose a new file or an existing regular file."},
        {device, 1ULL << 40,
         "The disk image cannot be written there. Please choose a new file or an existing regular file."},
        {folder / "full.img", std::filesystem::file_size(fat16),
         "There is not enough free space on the destination disk to create a disk image."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.target.string());
        desktop.PathAnswers = {QString::fromStdString(c.target.string())};
        desktop.MessageAnswers = {MessageAnswer::Ok};
        desktop.FreeSpaceAnswer = c.freeSpace;
        EXPECT_EQ(page.OnSaveDiskImage(), -1);
        EXPECT_EQ(desktop.Calls.back().Text, c.message);
    }
    EXPECT_EQ(FileBytes(victim), "keep me");
    EXPECT_FALSE(std::filesystem::exists(folder / "full.img"));
}

// A failing disk is what an image is most often made of: every sector that reads is copied, zeros
// stand in for those that do not (byte N of the image stays byte N of the disk), and the user is
// told so.
TEST_F(DiskImageSaving, AFailingDiskIsCopiedWholeWithZerosForItsBadSectors)
{
    const std::vector<uint64_t> bad = {68, 5000, 5001, 5002, std::filesystem::file_size(fat16) / 512 - 1};
    ondrevo::test::CFuseFailingImage failing(fat16, bad);
    ONDREVO_REQUIRE_FUSE(failing);
    CSWDiskSelectionPage& page = OpenDiskPage("C=" + failing.Path().string());
    SelectRow(0);
    desktop.PathAnswers = {QString::fromStdString((folder / "copy.img").string())};
    desktop.MessageAnswers = {MessageAnswer::Ok};
    EXPECT_EQ(page.OnSaveDiskImage(), 0);
    EXPECT_GT(failing.FailedReadCount(), 0u);
    ondrevo::test::MakeZeroedTwin(fat16, bad, folder / "zeroed.img");
    EXPECT_TRUE(FileBytes(folder / "copy.img") == FileBytes(folder / "zeroed.img"));
    ASSERT_EQ(desktop.CountOf(CScriptedDesktop::CallKind::Message), 1);
    // How many, and (the log being off, as it is by default) how to have them named.
    EXPECT_EQ(
        desktop.Calls.back().Text,
        "The disk image was written whole, but 5 of the disk's sectors could not be read: zeros stand in "
        "for them in the image. To have them named, turn on the log file in Options > Preferences > Log "
        "File and save the image again.");
    // The image was written: a warning, not an error.
    EXPECT_EQ(desktop.Calls.back().Caption, "Warning");
    EXPECT_EQ(desktop.Calls.back().Icon, MessageIcon::Warning);
}

// A volume whose boot sector fails is imaged as a whole disk is: all that reads, zeros for the rest.
// Its FAT32 copy of the boot sector lets the drive list know it.
TEST_F(DiskImageSaving, AVolumeWhoseBootSectorFailsIsCopiedWithZerosForIt)
{
    const auto fat32 = ondrevo::test::FixtureImage("fat32");
    ASSERT_FALSE(fat32.empty());
    ondrevo::test::CFuseFailingImage failing(fat32, {0});
    ONDREVO_REQUIRE_FUSE(failing);
    CSWDiskSelectionPage& page = OpenDiskPage("C=" + failing.Path().string());
    ASSERT_EQ(page.DiskList()->count(), 1);
    SelectRow(0);
    desktop.PathAnswers = {QString::fromStdString((folder / "copy.img").string())};
    desktop.MessageAnswers = {MessageAnswer::Ok};
    EXPECT_EQ(page.OnSaveDiskImage(), 0);
    ondrevo::test::MakeZeroedTwin(fat32, {0}, folder / "zeroed.img");
    EXPECT_TRUE(FileBytes(folder / "copy.img") == FileBytes(folder / "zeroed.img"));
    ASSERT_EQ(desktop.CountOf(CScriptedDesktop::CallKind::Message), 1);
    EXPECT_TRUE(desktop.Calls.back().Text.startsWith(
        "The disk image was written whole, but 1 of the disk's sectors could not be read"))
        << desktop.Calls.back().Text.toStdString();
}

// A copy the user stops is told as incomplete, with where it ended, and the user chooses whether
// the partial file stays (Yes, the default) or goes: it never passes silently for the disk's image.
TEST_F(DiskImageSaving, AStoppedCopyIsToldIncompleteAndKeptOrDeletedAsTheUserChooses)
{
    // Slow bad sectors after the first block hold the copy there until the user stops it.
    std::vector<uint64_t> bad;
    for (uint64_t sector = 16385; sector < 32768; sector += 128)
        bad.push_back(sector);
    ondrevo::test::FuseFailingOptions slow;
    slow.FailureDelay = 100ms;
    ondrevo::test::CFuseFailingImage failing(physical, bad, slow);
    ONDREVO_REQUIRE_FUSE(failing);
    CSWDiskSelectionPage& page = OpenDiskPage("#0=" + failing.Path().string());
    page.OnToggleDiskMode();
    ASSERT_EQ(page.DiskList()->count(), 1);
    SelectRow(0);
    const uint64_t total = std::filesystem::file_size(physical);
    for (const MessageAnswer answer : {MessageAnswer::Yes, MessageAnswer::No}) {
        const bool keep = answer == MessageAnswer::Yes;
        SCOPED_TRACE(keep ? "kept" : "deleted");
        const auto target = folder / (keep ? "kept.img" : "deleted.img");
        desktop.Calls.clear();
        desktop.PathAnswers = {QString::fromStdString(target.string())};
        desktop.MessageAnswers = {answer};
        uint64_t sizeWhenAsked = 0;
        desktop.WhileMessageShown = [&](const CScriptedDesktop::Call&) {
            sizeWhenAsked = std::filesystem::file_size(target);
        };
        // The user presses Cancel once the first block is copied.
        QTimer stopper;
        QObject::connect(&stopper, &QTimer::timeout, [&] {
            auto* progress = qobject_cast<CProgressBarDlg*>(QApplication::activeModalWidget());
            if (progress != nullptr && progress->Bar()->value() > 0) {
                stopper.stop();
                progress->CancelButton()->click();
            }
        });
        stopper.start(5);
        EXPECT_EQ(page.OnSaveDiskImage(), 0);
        desktop.WhileMessageShown = nullptr;
        ASSERT_EQ(desktop.CountOf(CScriptedDesktop::CallKind::Message), 1);
        const CScriptedDesktop::Call& told = desktop.Calls.back();
        EXPECT_EQ(told.Caption, "Warning");
        EXPECT_EQ(told.Buttons, MessageButtons::YesNo);
        ASSERT_GE(sizeWhenAsked, 8u << 20);
        ASSERT_LT(sizeWhenAsked, total);
        EXPECT_EQ(told.Text,
                  QString("The copy was stopped: the disk image is incomplete. It holds %1 of the disk's "
                          "%2 bytes (%3 of %4 sectors); a search of it would miss the rest of the "
                          "disk.\n\nKeep the incomplete image file? No deletes it.")
                      .arg(Grouped(sizeWhenAsked), Grouped(total), Grouped(sizeWhenAsked / 512),
                           Grouped(total / 512)));
        EXPECT_EQ(std::filesystem::exists(target), keep);
    }
}

// The copy's read of the disk's second block answers late, once, as a slow disk does (the small reads
// of the disk's opening do not); counted once it is in.
std::atomic<int> g_slowReadsIn{0};
std::atomic<bool> g_slowReadTaken{false};
uint64_t SecondBlockAnsweredLate(int, uint64_t position, uint64_t count)
{
    if (position >= (8u << 20) && count >= (64u << 10) && !g_slowReadTaken.exchange(true)) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2500));
        ++g_slowReadsIn;
    }
    return count;
}

// Stopped while a read of the disk takes longer than the stop's quiet limit, the copy is waited for:
// the box tells what the image holds once the copy has ended, not what it held while the read was
// still under way (the kept file was then larger than the box said).
TEST_F(DiskImageSaving, AStoppedCopyInsideASlowReadIsToldWhenItHasEnded)
{
    CSWDiskSelectionPage& page = OpenDiskPage("#0=" + physical.string());
    page.OnToggleDiskMode();
    ASSERT_EQ(page.DiskList()->count(), 1);
    SelectRow(0);
    const uint64_t total = std::filesystem::file_size(physical);
    ASSERT_GT(total, 16u << 20);
    const auto target = folder / "slow.img";
    desktop.PathAnswers = {QString::fromStdString(target.string())};
    desktop.MessageAnswers = {MessageAnswer::Yes};
    uint64_t sizeWhenAsked = 0;
    int slowReadsInWhenAsked = -1;
    desktop.WhileMessageShown = [&](const CScriptedDesktop::Call&) {
        sizeWhenAsked = std::filesystem::file_size(target);
        slowReadsInWhenAsked = g_slowReadsIn;
    };
    g_slowReadsIn = 0;
    g_slowReadTaken = false;
    ondrevo::platform::SetReadFilter(&SecondBlockAnsweredLate);
    // The user presses Cancel while the second block is read.
    QTimer stopper;
    QObject::connect(&stopper, &QTimer::timeout, [&] {
        auto* progress = qobject_cast<CProgressBarDlg*>(QApplication::activeModalWidget());
        if (progress != nullptr && g_slowReadTaken) {
            stopper.stop();
            progress->CancelButton()->click();
        }
    });
    stopper.start(5);
    EXPECT_EQ(page.OnSaveDiskImage(), 0);
    ondrevo::platform::SetReadFilter(nullptr);
    desktop.WhileMessageShown = nullptr;
    ASSERT_EQ(desktop.CountOf(CScriptedDesktop::CallKind::Message), 1);
    EXPECT_EQ(slowReadsInWhenAsked, 1) << "the box came while the copy was still reading";
    // What the slow read brought in is in the image, and the box says so.
    EXPECT_GT(sizeWhenAsked, 8u << 20);
    EXPECT_EQ(std::filesystem::file_size(target), sizeWhenAsked);
    EXPECT_TRUE(desktop.Calls.back().Text.contains(
        QString("It holds %1 of the disk's %2 bytes").arg(Grouped(sizeWhenAsked), Grouped(total))))
        << desktop.Calls.back().Text.toStdString();
}

// "Open disk image..." names the read's error for an image none of whose sectors read.
TEST_F(DiskImageSaving, AnImageThatCannotBeReadAtAllIsRefusedWithTheError)
{
    const auto image = folder / "dead.img";
    ondrevo::test::CFuseFailingImage dead(image, MakeImageToFailWhole(image));
    ONDREVO_REQUIRE_FUSE(dead);
    CSWDiskSelectionPage& page = OpenDiskPage("C=" + fat16.string());
    desktop.PathAnswers = {QString::fromStdString(dead.Path().string())};
    desktop.MessageAnswers = {MessageAnswer::Ok};
    EXPECT_LT(page.OnOpenDiskImage(), 0);
    ASSERT_EQ(desktop.CountOf(CScriptedDesktop::CallKind::Message), 1);
    EXPECT_EQ(desktop.Calls.back().Text, "The disk image could not be read: Input/output error");
}

TEST_F(DiskImageSaving, ADiskThatDoesNotOpenLeavesTheChosenFileAlone)
{
    const auto vanishing = folder / "vanishing.img";
    std::filesystem::copy_file(fat16, vanishing);
    CSWDiskSelectionPage& page = OpenDiskPage("C=" + vanishing.string());
    SelectRow(0);
    std::filesystem::remove(vanishing);
    const auto existing = folder / "existing.img";
    std::ofstream(existing) << "the user agreed to overwrite this";
    desktop.PathAnswers = {QString::fromStdString(existing.string())};
    desktop.MessageAnswers = {MessageAnswer::Ok};
    EXPECT_EQ(page.OnSaveDiskImage(), 0);
    EXPECT_EQ(desktop.Calls.back().Caption, "Error");
    EXPECT_EQ(FileBytes(existing), "the user agreed to overwrite this");
}

} // namespace
