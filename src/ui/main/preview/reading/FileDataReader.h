#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>

#include "ui/main/preview/reading/FileDataRead.h"

// The reader thread of the preview: one read at a time; a request that arrives during a read
// cancels it and becomes the one pending request, which the same thread serves next (a newer one
// replaces it). A cancelled read reports nothing. The handlers are called on the reader thread.
class CFileDataReader
{
public:
    using LoadingHandler = std::function<void(bool loading)>;
    using ResultHandler = std::function<void(const FileDataRequest& request, const FileDataResult& result)>;
    using ReadFunction = std::function<FileDataResult(
        const FileDataRequest&, const std::atomic<int32_t>& cancel, FileDataProgress* progress)>;

    CFileDataReader(LoadingHandler onLoading, ResultHandler onResult, ReadFunction read = ReadFileData);
    // Stop(), then waits for the thread; one that does not end in time is left to end on its own.
    ~CFileDataReader();
    CFileDataReader(const CFileDataReader&) = delete;
    CFileDataReader& operator=(const CFileDataReader&) = delete;

    // 0 a reader thread was started; -2 a read runs, the request became the pending one.
    int StartReadFileInfo(const FileDataRequest& request);
    // Cancels the running read and drops the pending one; nothing more is reported.
    void Stop();
    // Stop() and wait at most timeout for the thread; false when it is still running (abandoned).
    bool StopAndWait(std::chrono::milliseconds timeout);
    bool IsRunning() const;
    // How far the running read is (reset as each read starts); any thread may read it.
    const FileDataProgress& Progress() const;

private:
    struct Shared;
    static void Run(std::shared_ptr<Shared> shared, FileDataRequest request);

    std::shared_ptr<Shared> m_shared;
};
