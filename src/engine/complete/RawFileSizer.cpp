/*
 * Sizes raw-pass files with DetectFileSize, answering its byte searches from the blocks fed to a
 * CByteSearchStream. Size tries a file at once; if a search needs a block not read yet, the file
 * is listed with the default size and queued. Take adds each new block and resumes queued files
 * whose waits that block can answer. Forget drops queued files the list will discard. Finish must
 * come last: it resumes every file still queued without letting any wait, then ends the stream.
 */
#include "engine/complete/RawFileSizer.h"

#include "filesystems/DataReader.h"
#include "formats/FileType.h"
#include "formats/detect/DetectFileSize.h"

namespace {

// The window a resumed file is read through, as the raw pass reads through its own.
constexpr uint32_t ResumeWindowBytes = 0x80000;

} // namespace

CRawFileSizer::CRawFileSizer(int handle, uint64_t volumeBytes)
    : m_handle(handle), m_volumeBytes(volumeBytes), m_stream(volumeBytes)
{
    // Tying the memo to the stream lets size searches use the blocks the stream holds before they
    // read the volume.
    m_memo.AttachStream(&m_stream);
}

void CRawFileSizer::Take(std::vector<RawFileRecord>& files, uint64_t first, const uint8_t* bytes,
                         uint64_t size, uint64_t next, bool more)
{
    m_stream.Take(first, bytes, size, next, more);
    // Only files whose wait the new block can answer are run again here.
    ResumeAnswered(files, false);
}

void CRawFileSizer::Size(std::vector<RawFileRecord>& files, size_t index, CDataReader& reader,
                         uint32_t defaultBytes, uint64_t bytesToEnd)
{
    Waiting waiting;
    waiting.Index = index;
    // The view is saved because this reader does not outlive the call, and Resume must rebuild one
    // on the same bytes.
    waiting.ViewStart = reader.GetViewStart();
    waiting.ViewLength = reader.GetViewLength();
    waiting.DefaultBytes = defaultBytes;
    waiting.BytesToEnd = bytesToEnd;
    if (!Attempt(files[index], reader, waiting, false, true))
        m_waiting.push_back(std::move(waiting));
}

void CRawFileSizer::Forget(const std::vector<bool>& dropped)
{
    // Indexes past the end of dropped belong to files appended later, and those are kept.
    std::erase_if(m_waiting, [&](const Waiting& waiting) {
        return waiting.Index < dropped.size() && dropped[waiting.Index];
    });
}

void CRawFileSizer::Finish(std::vector<RawFileRecord>& files)
{
    // Resuming runs before End, while the stream still holds the last block; with atTheEnd no file
    // may wait, so the queue ends empty.
    ResumeAnswered(files, true);
    m_stream.End();
}

bool CRawFileSizer::Attempt(RawFileRecord& file, CDataReader& reader, Waiting& waiting, bool resumed,
                            bool mayWait)
{
    try {
        // The run replays the answers earlier attempts recorded, and on resume it also takes the
        // saved wait; it applies only within this try block.
        const CByteSearchStream::CRun run(m_stream, waiting.Answers, resumed ? &waiting.Wait : nullptr,
                                          mayWait);
        const uint32_t detected =
            DetectFileSize(*file.Type, reader, &m_memo, &m_tiffArrays, &m_compoundFiles);
        file.Size =
            ListedRawFileSize(detected, reader.GetViewLength(), waiting.DefaultBytes, waiting.BytesToEnd);
        return true;
    } catch (const CByteSearchPending& pending) {
        // Listed with the default size until the blocks it waits for have come.
        waiting.Wait = pending.Wait;
        // A detected size of 0 makes ListedRawFileSize fall back to the default, so the file has a
        // listed size while it waits.
        file.Size = ListedRawFileSize(0, waiting.ViewLength, waiting.DefaultBytes, waiting.BytesToEnd);
        return false;
    }
}

bool CRawFileSizer::Resume(std::vector<RawFileRecord>& files, Waiting& waiting, bool mayWait)
{
    // Created on first use and then kept, so that files waiting on the same stretch of the volume
    // read it only once.
    if (!m_window)
        m_window = std::make_unique<CReaderWindow>(ResumeWindowBytes);
    CDataReader reader;
    // Opened on the handle directly, because the block the file was found in may already have been
    // released.
    reader.OpenHandle(m_handle, *m_window);
    reader.SetView(waiting.ViewStart, waiting.ViewLength, m_volumeBytes);
    return Attempt(files[waiting.Index], reader, waiting, true, mayWait);
}

void CRawFileSizer::ResumeAnswered(std::vector<RawFileRecord>& files, bool atTheEnd)
{
    size_t kept = 0;
    for (size_t i = 0; i < m_waiting.size(); ++i) {
        Waiting& waiting = m_waiting[i];
        bool waits = false;
        try {
            if (atTheEnd || m_stream.IsAnswerable(waiting.Wait))
                waits = !Resume(files, waiting, !atTheEnd);
            else
                waits = true;
        } catch (...) {
            // Whatever else fails costs this file its size only: it keeps the default one.
        }
        // Sized, or failed with the default size kept: either way it leaves the queue.
        if (!waits)
            continue;
        // Compacts the queue in place and keeps the files still waiting in their original order.
        if (kept != i)
            m_waiting[kept] = std::move(waiting);
        ++kept;
    }
    m_waiting.resize(kept);
}
