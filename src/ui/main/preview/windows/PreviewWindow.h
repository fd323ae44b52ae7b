#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ui/main/preview/windows/PreviewJobs.h"
#include "ui/main/preview/windows/PreviewWindowGuard.h"

class QWidget;

// A typed preview shown on the preview page: it builds its controls on the page from the file's
// bytes during Create and keeps what it needs in its own form, so the bytes may go afterwards.
// Destroy (and the destructor) removes every control it made.
//
// A window whose work would hold the window thread too long does it on a worker: Create then
// returns kPending and the window reports its result later through the ready handler, on the
// window thread; a window destroyed before that reports nothing.
class CPreviewWindow
{
public:
    static constexpr int kPending = 1;
    using ReadyHandler = std::function<void(int result)>;
    using Bytes = std::shared_ptr<const std::vector<uint8_t>>;

    CPreviewWindow() = default;
    virtual ~CPreviewWindow() = default;
    CPreviewWindow(const CPreviewWindow&) = delete;
    CPreviewWindow& operator=(const CPreviewWindow&) = delete;

    // 0 shown; kPending being made; negative not shown (the page then removes the window).
    virtual int Create(QWidget* page, const uint8_t* data, uint32_t size, std::wstring extension) = 0;
    // Set before Create: the snapshot that holds Create's bytes, for work that goes on after Create
    // (without it such work keeps a copy), and who hears the result of a pending Create.
    void SetSource(Bytes bytes, ReadyHandler onReady)
    {
        m_bytes = std::move(bytes);
        m_onReady = std::move(onReady);
    }
    // The interface language changed.
    virtual void UpdateTexts() {}
    virtual void Destroy() = 0;

    bool IsCreated() const { return m_created; }

protected:
    // Puts a control made with the page as parent into the page's layout and shows it.
    void ShowOnPage(QWidget* control);

    // The pending Create's result: 0 shown, negative not shown.
    void Ready(int result) const
    {
        if (m_onReady)
            m_onReady(result);
    }

    // Runs read over the bytes on a preview thread, then show with what it made on the window thread
    // while this window still waits for it; Ready gets read's result when it is not 0, else show's.
    // Both are guarded as Create is, under className. Returns kPending.
    template <typename Made>
    int ReadOffTheWindowThread(const char* className, const uint8_t* data, uint32_t size,
                               std::function<int(const uint8_t* data, uint32_t size, Made& made)> read,
                               std::function<int(Made& made)> show)
    {
        CPreviewJobs::Instance().Start([className, bytes = JobBytes::Keep(data, size, m_bytes),
                                        waiting = std::weak_ptr<const bool>(m_waiting), window = this,
                                        read = std::move(read), show = std::move(show)] {
            auto made = std::make_shared<Made>();
            const int result =
                RunGuardedCreate(className, [&] { return read(bytes.Data, bytes.Size, *made); });
            // The window lives and dies on the window thread: there it is known whether it still waits.
            CPreviewJobs::Instance().Deliver([className, waiting, window, result, made, show] {
                if (waiting.lock())
                    window->Ready(result != 0 ? result
                                              : RunGuardedCreate(className, [&] { return show(*made); }));
            });
        });
        return kPending;
    }
    // What is still being read for this window is no longer wanted (its controls are gone).
    void StopWaiting() { m_waiting = std::make_shared<const bool>(true); }

    QWidget* m_page = nullptr;
    bool m_created = false;
    Bytes m_bytes;

private:
    ReadyHandler m_onReady;
    std::shared_ptr<const bool> m_waiting = std::make_shared<const bool>(true);
};
