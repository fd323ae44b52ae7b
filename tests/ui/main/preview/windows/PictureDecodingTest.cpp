// Pictures decode off the window thread: the window goes on serving events while a decode runs, a
// newer selection is shown without waiting for an older decode, whose result is then dropped, and a
// window closed during a decode is never touched by it.
#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTimer>

#include <condition_variable>
#include <mutex>

#include "formats/FileType.h"
#include "support/ThreadEndLatch.h"
#include "support/ui/Eventually.h"
#include "support/ui/WindowPicture.h"
#include "ui/kits/image/PictureBytes.h"
#include "ui/main/preview/FileDataPreview.h"
#include "ui/main/preview/PreviewFixtures.h"
#include "ui/main/preview/PreviewHexPage.h"
#include "ui/main/preview/PreviewPropertySheet.h"
#include "ui/main/preview/windows/PreviewJobs.h"
#include "ui/main/preview/windows/PreviewWindowImages.h"

using ondrevo::test::Eventually;

namespace {

// The decoding of one picture, held until released; the others decode as the program does.
class HeldDecode
{
public:
    // The constructor installs a load function that matches the held picture by its bytes and
    // keeps the function it replaced in m_before. The lambda captures the shared State, so the
    // state lives as long as the installed function. Any other bytes go straight to
    // LoadPictureFromMemory.
    explicit HeldDecode(std::vector<uint8_t> held) : m_state(std::make_shared<State>())
    {
        m_state->held = std::move(held);
        std::shared_ptr<State> state = m_state;
        m_before = SetPictureLoadFunction([state](const uint8_t* data, uint32_t size, std::wstring extension,
                                                  QSize hint, LoadedPicture& picture) {
            if (std::vector<uint8_t>(data, data + size) == state->held) {
                // The latch is armed on the decoding thread before that thread blocks, so
                // WaitEnded has that thread to wait for.
                state->ended.Arm();
                std::unique_lock<std::mutex> guard(state->lock);
                state->entered = true;
                // The predicate covers wakeups without a release and a Release that came before
                // this wait began.
                state->released.wait(guard, [&] { return state->release; });
            }
            return LoadPictureFromMemory(data, size, std::move(extension), hint, picture);
        });
    }
    // Release comes first, so the held thread cannot block forever. The wait for its end comes
    // before the previous load function is put back.
    ~HeldDecode()
    {
        Release();
        EXPECT_TRUE(m_state->ended.Wait()) << "the held decode's thread ended";
        SetPictureLoadFunction(m_before);
    }
    bool Entered() const
    {
        std::lock_guard<std::mutex> guard(m_state->lock);
        return m_state->entered;
    }
    void Release()
    {
        std::lock_guard<std::mutex> guard(m_state->lock);
        m_state->release = true;
        m_state->released.notify_all();
    }
    // True once the held decode's thread has ended, with all it queued to the window thread.
    bool WaitEnded() { return m_state->ended.Wait(); }

private:
    // State is shared by the test thread and the decoding thread. entered and release are read and
    // written only under lock; held is set before the function is installed.
    struct State
    {
        std::vector<uint8_t> held;
        mutable std::mutex lock;
        std::condition_variable released;
        bool entered = false;
        bool release = false;
        ondrevo::test::ThreadEndLatch ended;
    };
    std::shared_ptr<State> m_state;
    PictureLoadFunction m_before;
};

const std::vector<uint8_t>& Older()
{
    // A static keeps the same bytes for every call, so the held decode's comparison matches them.
    // The sizes 400x300 and 120x240 differ, so a test can tell which picture is shown.
    static const std::vector<uint8_t> bytes = picture_bytes::Encode(picture_bytes::Gradient(400, 300), "png");
    return bytes;
}

const std::vector<uint8_t>& Newer()
{
    static const std::vector<uint8_t> bytes = picture_bytes::Encode(picture_bytes::Gradient(120, 240), "png");
    return bytes;
}

// Item size 1 reads the older picture, any other the newer.
FileDataResult ReadPicture(const FileDataRequest& request, const std::atomic<int32_t>&, FileDataProgress*)
{
    // Both items use the same reader, so only Size decides which picture's bytes come back.
    return {0, PreviewData::Of(request.Size == 1 ? Older() : Newer())};
}

struct PictureDecodingFixture : testing::Test
{
    // The two items differ only in name and Size (1 and 2), so ReadPicture hands each its own
    // picture.
    PictureDecodingFixture()
    {
        preview_fixtures::UseEnglishTexts();
        type.Description = L"PNG picture";
        type.PreviewKind = PreviewKind::Images;
        older.Name = L"older.png";
        older.Extension = L"png";
        // ChosenType points at the fixture's own type, and newer copies this pointer when it is
        // copied from older.
        older.ChosenType = &type;
        older.Size = 1;
        newer = older;
        newer.Name = L"newer.png";
        newer.Size = 2;
        sheet.resize(600, 400);
        sheet.show();
    }
    // This is null whenever the custom page holds no picture window.
    CMyBitmap* Bitmap() const { return sheet.CustomPage()->findChild<CMyBitmap*>(); }

    FileType type;
    FoundItem older;
    FoundItem newer;
    CPreviewPropertySheet sheet;
};

TEST_F(PictureDecodingFixture, WindowServesEventsDuringADecodeAndANewerSelectionIsShownFirst)
{
    HeldDecode held(Older());
    CFileDataPreview preview(sheet, {}, nullptr, ReadPicture);
    QSignalSpy shown(&preview, &CFileDataPreview::PreviewShown);
    // The picture page in front, as after an earlier picture: it shows the loading state.
    sheet.setCurrentWidget(sheet.CustomPage());

    preview.StartReadFileInfo(&older, DiskSource{});
    // The test waits until the decoding thread is blocked inside the load function, before it
    // checks the window.
    ASSERT_TRUE(Eventually([&] { return held.Entered(); }));
    // The window thread is free: timers fire and the page paints while the decode is held.
    int ticks = 0;
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&] { ++ticks; });
    // A 1 ms timer that reaches three ticks shows that the window thread's events are served while
    // the decode is held.
    timer.start(1);
    EXPECT_TRUE(Eventually([&] { return ticks >= 3; }));
    EXPECT_TRUE(preview.IsLoading()) << "loading lasts while the picture decodes";
    EXPECT_TRUE(sheet.CustomPage()->IsPending());
    ASSERT_NE(Bitmap(), nullptr);
    EXPECT_TRUE(Bitmap()->IsLoading());
    // The hex page has the data before the picture is decoded.
    EXPECT_EQ(sheet.HexPage()->Data().Length, static_cast<int32_t>(Older().size()))
        << "the hex page shows the data at once";
    // PreviewShown is not sent while the picture is still pending.
    EXPECT_EQ(shown.count(), 0);
    const QImage loading = sheet.grab().toImage();
    SaveWindowPicture(sheet, QStringLiteral("picture-preview-loading"));
    int written = 0;
    const QPoint centre = Bitmap()->mapTo(&sheet, Bitmap()->rect().center());
    // The pixels are counted along a 300-pixel line through the bitmap's centre, where they differ
    // from the plain EE grey.
    for (int x = centre.x() - 150; x < centre.x() + 150; ++x)
        written += loading.pixelColor(x, centre.y()) != QColor(0xEE, 0xEE, 0xEE) ? 1 : 0;
    EXPECT_GT(written, 10) << "the loading line is painted across the middle";

    // A newer selection does not wait for the held decode.
    preview.StartReadFileInfo(&newer, DiskSource{});
    ASSERT_TRUE(shown.wait(ondrevo::test::kHungTestMilliseconds));
    // The signal's first argument, the result of the newer read, is 0.
    EXPECT_EQ(shown.takeFirst().at(0).toInt(), 0);
    EXPECT_FALSE(preview.IsLoading());
    EXPECT_EQ(sheet.currentWidget(), sheet.CustomPage());
    ASSERT_NE(Bitmap(), nullptr);
    EXPECT_EQ(Bitmap()->Picture().Image.size(), QSize(120, 240));
    // The cache key identifies this QImage, so a later replacement by the older picture would be
    // seen.
    const qint64 newerPicture = Bitmap()->Picture().Image.cacheKey();
    SaveWindowPicture(sheet, QStringLiteral("picture-preview-shown"));

    // The older decode ends now: its picture is never shown.
    held.Release();
    ASSERT_TRUE(held.WaitEnded());
    // Events are processed here so that anything the older decode queued to the window thread is
    // delivered and then dropped.
    QCoreApplication::processEvents();
    EXPECT_EQ(shown.count(), 0);
    ASSERT_NE(Bitmap(), nullptr);
    EXPECT_EQ(Bitmap()->Picture().Image.cacheKey(), newerPicture);
    // The hex page also keeps the newer data, not the older data.
    EXPECT_EQ(sheet.HexPage()->Data().Length, static_cast<int32_t>(Newer().size()));
}

TEST_F(PictureDecodingFixture, StoppingTheLoadingDropsTheDecodeAndADecodeThatDoesNotEndHoldsNoStop)
{
    HeldDecode held(Older());
    CFileDataPreview preview(sheet, {}, nullptr, ReadPicture);
    QSignalSpy shown(&preview, &CFileDataPreview::PreviewShown);
    preview.StartReadFileInfo(&older, DiskSource{});
    ASSERT_TRUE(Eventually([&] { return held.Entered(); }));

    // StopLoading removes the page's window at once, without waiting for the held decode.
    preview.StopLoading();
    EXPECT_FALSE(preview.IsLoading());
    EXPECT_EQ(sheet.CustomPage()->Window(), nullptr);
    // The window's tear-down waits for the decode only as long as it is given.
    EXPECT_FALSE(preview.Stop(std::chrono::milliseconds(20)));

    held.Release();
    ASSERT_TRUE(held.WaitEnded());
    QCoreApplication::processEvents();
    EXPECT_EQ(shown.count(), 0);
    EXPECT_EQ(sheet.CustomPage()->Window(), nullptr);
    // After the stop, the hex page holds the nothing-selected length instead of the older
    // picture's data.
    EXPECT_EQ(sheet.HexPage()->Data().Length, PreviewData::kNothingSelected);
}

TEST(PictureDecoding, AWindowClosedDuringADecodeIsNeverTouchedByIt)
{
    HeldDecode held(Older());
    auto page = std::make_unique<CPreviewCustomPage>();
    page->resize(600, 400);
    page->show();
    QSignalSpy ready(page.get(), &CPreviewCustomPage::PreviewReady);
    // For a picture, SetPreview returns kPending because the decode runs on another thread.
    EXPECT_EQ(page->SetPreview(CreatePreviewWindow(PreviewKind::Images), PreviewData::Of(Older()), L"png"),
              CPreviewWindow::kPending);
    ASSERT_TRUE(Eventually([&] { return held.Entered(); }));
    // The page is destroyed while the decode is still blocked, before its result can be queued.
    page.reset();
    held.Release();
    ASSERT_TRUE(held.WaitEnded());
    QCoreApplication::processEvents();
    EXPECT_EQ(ready.count(), 0);
}

// A page that drops its window while the picture decodes, and then shows another kind at once.
TEST(PictureDecoding, AWindowReplacedDuringADecodeGetsNothingFromIt)
{
    HeldDecode held(Older());
    CPreviewCustomPage page;
    page.resize(600, 400);
    QSignalSpy ready(&page, &CPreviewCustomPage::PreviewReady);
    ASSERT_EQ(page.SetPreview(CreatePreviewWindow(PreviewKind::Images), PreviewData::Of(Older()), L"png"),
              CPreviewWindow::kPending);
    ASSERT_TRUE(Eventually([&] { return held.Entered(); }));
    // The text window returns 0 at once, and it replaces the picture window that was waiting for
    // the held decode.
    ASSERT_EQ(page.SetPreview(CreatePreviewWindow(PreviewKind::Texts),
                              PreviewData::Of(preview_fixtures::Bytes("x")), L"txt"),
              0);
    held.Release();
    ASSERT_TRUE(held.WaitEnded());
    QCoreApplication::processEvents();
    EXPECT_EQ(ready.count(), 0);
    // After the held decode ends, the page is neither pending nor holding a CMyBitmap, so nothing
    // from the old window came back.
    EXPECT_FALSE(page.IsPending());
    EXPECT_EQ(page.findChild<CMyBitmap*>(), nullptr);
}

// The window thread only starts the decode: the picture comes with the events served afterwards.
TEST(PictureDecoding, SetPreviewReturnsBeforeThePictureIsDecoded)
{
    preview_fixtures::UseEnglishTexts();
    CPreviewCustomPage page;
    page.resize(600, 400);
    page.show();
    page.SetPreview(CreatePreviewWindow(PreviewKind::Images), PreviewData::Of(Older()), L"png");
    const CMyBitmap* bitmap = page.findChild<CMyBitmap*>();
    ASSERT_NE(bitmap, nullptr);
    // Right after SetPreview returns, the image is still null.
    EXPECT_TRUE(bitmap->Picture().Image.isNull()) << "decoded on the window thread";
    // The full 400x300 picture arrives only later, as events are served.
    EXPECT_TRUE(Eventually([&] { return bitmap->Picture().Image.size() == QSize(400, 300); }));
}

// The picture shown is the one the loader makes, as when it was decoded on the window thread.
TEST(PictureDecoding, ThePictureShownIsTheLoadersPictureFittedAndTurned)
{
    const std::vector<uint8_t> jpeg =
        picture_bytes::JpegWithOrientation(picture_bytes::Gradient(400, 300), 6);
    preview_fixtures::PageWith shown(PreviewKind::Images, jpeg, L"jpg");
    ASSERT_EQ(shown.result, 0);
    CMyBitmap* bitmap = shown.As<CPreviewWindowImages>()->Bitmap();
    LoadedPicture direct;
    // The direct decode uses the hint QSize(800, 600). Its image and orientation must equal the
    // window's, so the window shows the loader's picture unchanged.
    ASSERT_EQ(LoadPictureFromMemory(jpeg.data(), static_cast<uint32_t>(jpeg.size()), L"jpg", QSize(800, 600),
                                    direct),
              0);
    EXPECT_EQ(bitmap->Picture().Orientation, direct.Orientation);
    EXPECT_EQ(bitmap->Picture().Image, direct.Image);
    EXPECT_EQ(bitmap->DisplayBitmap().size(), QSize(298, 398));
}

TEST(PreviewJobs, JobsBeyondTheThreadsWaitAndOnlyTheNewestWaitingOneRuns)
{
    CPreviewJobs jobs;
    std::mutex lock;
    std::condition_variable released;
    bool release = false;
    int entered = 0;
    std::vector<int> ran;
    // Each job keeps its number and held flag by value and shares the lock, counters and list by
    // reference. It counts itself as entered before it may block, and it records its number only
    // after it is released.
    auto job = [&](int number, bool held) {
        return [&, number, held] {
            std::unique_lock<std::mutex> guard(lock);
            ++entered;
            if (held)
                released.wait(guard, [&] { return release; });
            ran.push_back(number);
        };
    };
    for (int number = 1; number <= CPreviewJobs::kMaxThreads; ++number)
        jobs.Start(job(number, true));
    ASSERT_TRUE(Eventually([&] {
        std::lock_guard<std::mutex> guard(lock);
        return entered == CPreviewJobs::kMaxThreads;
    }));
    jobs.Start(job(10, false));
    jobs.Start(job(11, false));
    {
        std::lock_guard<std::mutex> guard(lock);
        // Jobs 10 and 11 have not entered, so they are waiting, not running.
        EXPECT_EQ(entered, CPreviewJobs::kMaxThreads) << "the threads are all busy: the others wait";
        release = true;
        released.notify_all();
    }
    // Running() reaching 0 means every job that was going to run has finished. Job 10 never runs.
    ASSERT_TRUE(Eventually([&] { return jobs.Running() == 0; }));
    std::lock_guard<std::mutex> guard(lock);
    // The threads may finish in any order, so the list is sorted before it is compared.
    std::sort(ran.begin(), ran.end());
    EXPECT_EQ(ran, (std::vector<int>{1, 2, 11}));
}

} // namespace
