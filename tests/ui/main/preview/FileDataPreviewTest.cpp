// The main window's preview plumbing: reads on the reader thread, results shown on the interface
// thread, the loading state, and a window closed while a read runs.
#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTest>

#include <thread>

#include "formats/FileType.h"
#include "support/ThreadEndLatch.h"
#include "support/ui/Eventually.h"
#include "ui/main/preview/FileDataPreview.h"
#include "ui/main/preview/PreviewCustomPage.h"
#include "ui/main/preview/PreviewFixtures.h"
#include "ui/main/preview/PreviewHexPage.h"
#include "ui/main/preview/PreviewPropertySheet.h"

namespace {

FileDataResult TextOfSize(const FileDataRequest& request, const std::atomic<int32_t>&, FileDataProgress*)
{
    return {0, PreviewData::Of(std::vector<uint8_t>(request.Size, 'a'))};
}

struct PreviewFixture : testing::Test
{
    PreviewFixture()
    {
        preview_fixtures::UseEnglishTexts();
        type.Description = L"Text";
        type.PreviewKind = PreviewKind::Texts;
        item.Name = L"a.txt";
        item.Extension = L"txt";
        item.ChosenType = &type;
        sheet.resize(600, 400);
    }
    FileType type;
    FoundItem item;
    CPreviewPropertySheet sheet;
};

TEST_F(PreviewFixture, ASelectionIsReadAndShown)
{
    CFileDataPreview preview(sheet, {}, nullptr, TextOfSize);
    QSignalSpy loading(&preview, &CFileDataPreview::LoadingChanged);
    QSignalSpy shown(&preview, &CFileDataPreview::PreviewShown);
    item.Size = 40;
    EXPECT_EQ(preview.StartReadFileInfo(&item, DiskSource{}), 0);
    ASSERT_TRUE(shown.wait(ondrevo::test::kHungTestMilliseconds));
    EXPECT_EQ(shown.takeFirst().at(0).toInt(), 0);
    ASSERT_EQ(loading.count(), 2);
    EXPECT_TRUE(loading.at(0).at(0).toBool());
    EXPECT_FALSE(loading.at(1).at(0).toBool());
    EXPECT_EQ(sheet.HexPage()->Data().Length, 40);
    EXPECT_EQ(sheet.currentIndex(), 1);
    EXPECT_EQ(preview.StartReadFileInfo(nullptr, DiskSource{}), -1);

    preview.ShowNothingSelected();
    EXPECT_EQ(sheet.HexPage()->Data().Length, PreviewData::kNothingSelected);
    EXPECT_EQ(sheet.CustomPage()->Window(), nullptr);
}

TEST_F(PreviewFixture, ClosingDuringAReadNeitherHangsNorShowsIt)
{
    std::atomic<bool> started{false};
    auto blocking = [&](const FileDataRequest& request, const std::atomic<int32_t>& cancel,
                        FileDataProgress*) {
        started = true;
        while (cancel == 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return TextOfSize(request, cancel, nullptr);
    };
    auto preview = std::make_unique<CFileDataPreview>(sheet, AddressOpener{}, nullptr, blocking);
    QSignalSpy shown(preview.get(), &CFileDataPreview::PreviewShown);
    item.Size = 10;
    preview->StartReadFileInfo(&item, DiskSource{});
    while (!started)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_EQ(preview->StartReadFileInfo(&item, DiskSource{}), -2);
    EXPECT_TRUE(preview->Stop(ondrevo::test::kHungTestBound));
    EXPECT_FALSE(preview->IsLoading());
    preview.reset();
    QCoreApplication::processEvents();
    EXPECT_EQ(shown.count(), 0);
    EXPECT_EQ(sheet.HexPage()->Data().Length, PreviewData::kNothingSelected);
}

// The window takes no input from the request on, and only the newest request's result ends that:
// a read that ended just before a newer request was made neither shows its file nor gives the
// window back while the newer one runs.
TEST_F(PreviewFixture, LoadingLastsFromTheRequestToTheNewestResult)
{
    std::atomic<bool> release{false};
    std::atomic<int> entered{0};
    ondrevo::test::ThreadEndLatch firstEnded;
    auto read = [&](const FileDataRequest& request, const std::atomic<int32_t>& cancel, FileDataProgress*) {
        if (request.Size == 10)
            firstEnded.Arm();
        ++entered;
        while (request.Size != 10 && !release && cancel == 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return TextOfSize(request, cancel, nullptr);
    };
    CFileDataPreview preview(sheet, {}, nullptr, read);
    QSignalSpy shown(&preview, &CFileDataPreview::PreviewShown);
    FoundItem first = item;
    first.Size = 10;
    FoundItem second = item;
    second.Size = 20;

    EXPECT_EQ(preview.StartReadFileInfo(&first, DiskSource{}), 0);
    EXPECT_TRUE(preview.IsLoading());
    // Not serving events meanwhile: the first result stays queued until after the second request.
    while (entered == 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_TRUE(firstEnded.Wait());
    EXPECT_EQ(preview.StartReadFileInfo(&second, DiskSource{}), 0);
    QCoreApplication::processEvents();
    EXPECT_TRUE(preview.IsLoading());
    EXPECT_EQ(shown.count(), 0);
    EXPECT_NE(sheet.HexPage()->Data().Length, 10);

    release = true;
    EXPECT_TRUE(ondrevo::test::Eventually([&] { return shown.count() == 1; }));
    EXPECT_FALSE(preview.IsLoading());
    EXPECT_EQ(sheet.HexPage()->Data().Length, 20);
}

// What the reader queued for reads the user stopped arrives after the stop and changes nothing: a
// read that ended just then shows nothing, and a stop while one read replaces another gives the
// window back once.
TEST_F(PreviewFixture, WhatStoppedReadsQueuedIsDropped)
{
    std::atomic<int> entered{0};
    std::atomic<bool> release{false};
    ondrevo::test::ThreadEndLatch readerEnded;
    auto read = [&](const FileDataRequest& request, const std::atomic<int32_t>& cancel, FileDataProgress*) {
        readerEnded.Arm();
        ++entered;
        while (!release && cancel == 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return TextOfSize(request, cancel, nullptr);
    };
    CFileDataPreview preview(sheet, {}, nullptr, read);
    QSignalSpy loading(&preview, &CFileDataPreview::LoadingChanged);
    QSignalSpy shown(&preview, &CFileDataPreview::PreviewShown);
    const auto waitFor = [](const std::function<bool()>& condition) {
        while (!condition())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    };
    item.Size = 10;

    // The read ends and queues its result; the stop comes before the window took it.
    preview.StartReadFileInfo(&item, DiskSource{});
    EXPECT_TRUE(preview.IsLoading());
    waitFor([&] { return entered == 1; });
    release = true;
    // Not serving events while waiting: the result stays queued until after the stop.
    ASSERT_TRUE(readerEnded.Wait());
    preview.StopLoading();
    QCoreApplication::processEvents();
    EXPECT_EQ(shown.count(), 0);
    EXPECT_EQ(sheet.HexPage()->Data().Length, PreviewData::kNothingSelected);
    EXPECT_FALSE(preview.IsLoading());

    // A replacing read is running when the stop comes.
    release = false;
    loading.clear();
    preview.StartReadFileInfo(&item, DiskSource{});
    waitFor([&] { return entered == 2; });
    EXPECT_EQ(preview.StartReadFileInfo(&item, DiskSource{}), -2);
    waitFor([&] { return entered == 3; });
    preview.StopLoading();
    ASSERT_TRUE(readerEnded.Wait());
    QCoreApplication::processEvents();
    EXPECT_FALSE(preview.IsLoading());
    ASSERT_EQ(loading.count(), 2);
    EXPECT_FALSE(loading.last().at(0).toBool());
    EXPECT_EQ(shown.count(), 0);
}

} // namespace
