#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "filesystems/HandleWindowSource.h"
#include "filesystems/WindowSource.h"

class CLogicalDisk;
class CUnreadableRunLog;
struct MftRecordOrigin;
struct FoundItem;

// The pages a windowed reader holds. The window is cut into slots of one page each; the page at
// source position p lies in slot (p / page) % slots, so a file read from its start fills the slots
// in turn, and a walk that jumps reads only the pages it lands on, keeping what it read elsewhere.
struct DataReaderPages
{
    static constexpr uint64_t kNoPage = ~0ull;
    // Pages are this long in windows that hold one; a smaller window is one page.
    static constexpr uint32_t kLongestPage = 4096;
    static constexpr uint32_t kSectorBytes = 512;

    uint8_t* Bytes = nullptr;
    uint32_t PageBytes = 0;
    uint32_t Slots = 0;
    uint64_t Limit = 0;         // the limit the pages were filled under
    std::vector<uint64_t> Held; // per slot: the page number it holds, or kNoPage
    // Per slot: the sectors of its page it holds (a bit each, side by side), AllParts when whole. A
    // read that lands alone on a page reads only the sectors it needs.
    std::vector<uint8_t> Parts;
    uint8_t AllParts = 0;
    uint32_t PartBytes = 0;
    // The page a value was read from last, for the reads that stay inside it.
    uint64_t HotStart = kNoPage;
    uint64_t HotEnd = 0;
    const uint8_t* Hot = nullptr;

    // Cuts window into pages, none of them held.
    void Reset(uint8_t* window, uint32_t windowSize);
    // Lets go of every page held.
    void Forget();
};

// A window whose pages outlive the readers that fill them: a pass that reads one source through
// many readers in turn (one per file it finds) attaches each to it, and what one of them read the
// next finds without reading it again. Only readers of one source (the same bytes at the same
// positions, whatever object serves them) may share it, one thread at a time. The memory is left
// untouched until a reader fills it.
class CReaderWindow
{
public:
    explicit CReaderWindow(uint32_t size);
    CReaderWindow(const CReaderWindow&) = delete;
    CReaderWindow& operator=(const CReaderWindow&) = delete;

    uint32_t Size() const { return m_size; }
    // Forgets what was read: the next reader reads another source.
    void Forget() { m_pages.Forget(); }

private:
    friend class CDataReader;
    std::unique_ptr<uint8_t[]> m_bytes;
    uint32_t m_size;
    DataReaderPages m_pages;
};

// The one bounded byte reader every parser looks at data through: a memory block, or a source seen
// through a caller-supplied window buffer (a file descriptor, or an MFT record's data stream).
// Reads outside the data never fail; they give the filler byte 0xCC, so a parser that runs off the
// end sees a recognisable pattern. Positions are relative to the view start. One thread at a time.
class CDataReader
{
public:
    static constexpr uint8_t kFiller = 0xCC;
    static constexpr uint16_t kFiller16 = 0xCCCC;
    static constexpr uint32_t kFiller32 = 0xCCCCCCCC;
    static constexpr uint64_t kFiller64 = 0xCCCCCCCCCCCCCCCCull;
    static constexpr int kInvalidHandle = -1;

    CDataReader() = default;
    // The empty reader, then OpenFoundItem. Defined beside OpenFoundItem.
    CDataReader(CLogicalDisk& disk, const FoundItem& item, uint8_t* window, uint32_t windowSize,
                const MftRecordOrigin* origin = nullptr);
    ~CDataReader();
    CDataReader(const CDataReader&) = delete;
    CDataReader& operator=(const CDataReader&) = delete;

    // Forgets the source (memory block, descriptor, owned record source); the view stays.
    void Close();

    // A memory block as the source: view 0..size, little-endian. The const form refuses writes.
    void OpenMemory(const uint8_t* block, uint64_t size);
    void OpenMemory(uint8_t* block, uint64_t size);
    // Makes the block the source without touching the view.
    void AttachMemory(const uint8_t* block, uint64_t size);
    void AttachMemory(uint8_t* block, uint64_t size);

    // A file descriptor (not owned, only read) seen through the caller's window; the window starts
    // empty and the caller sets the view with SetView. OpenHandle also drops an owned record source.
    // Sectors that cannot be read read as 0xCC; their runs go to runLog (not owned) when given; a
    // read that meets them ends early once stopFlag (not owned) is set.
    void OpenHandle(int handle, uint8_t* window, uint32_t windowSize, CUnreadableRunLog* runLog = nullptr,
                    const std::atomic<int32_t>* stopFlag = nullptr);
    void AttachHandle(int handle, uint8_t* window, uint32_t windowSize, CUnreadableRunLog* runLog = nullptr,
                      const std::atomic<int32_t>* stopFlag = nullptr);

    // Any other windowed source, owned by the reader from now on (an MFT record's stream plugs in
    // here). The window starts empty; the view is left to the caller.
    void AttachWindowSource(std::unique_ptr<CWindowSource> source, uint8_t* window, uint32_t windowSize);
    // The same through a shared window, which keeps the pages earlier readers of this source read.
    void AttachWindowSource(std::unique_ptr<CWindowSource> source, CReaderWindow& window);
    void OpenHandle(int handle, CReaderWindow& window);

    // The unnamed data stream of one MFT record; every read gives filler when the record cannot be
    // read or parsed; origin as CMftRecordSource takes it. Defined with the NTFS record source.
    void OpenMFTEntry(CLogicalDisk& disk, uint32_t recordNumber, uint8_t* window, uint32_t windowSize,
                      const MftRecordOrigin* origin = nullptr);
    // The data of a found file: its MFT record, or its clusters on the disk's own descriptor.
    // Defined beside the found-item record.
    void OpenFoundItem(CLogicalDisk& disk, const FoundItem& item, uint8_t* window, uint32_t windowSize,
                       const MftRecordOrigin* origin = nullptr);

    // Length is cut so the view does not pass the limit; a start at or past the limit gives an
    // empty view (every read is filler). SetView also switches little-endian on.
    void SetView(uint64_t start, uint32_t length, uint64_t limit);
    // Moves the view start, keeping the limit; the length is cut as in SetView.
    void SetStart(uint64_t start);
    void SaveView();
    void RestoreView();

    uint64_t GetViewStart() const { return m_view.start; }
    uint32_t GetViewLength() const { return m_view.length; }
    // The last readable position; meaningless when IsViewEmpty.
    uint64_t GetViewEnd() const { return m_view.readable - 1; }
    bool IsViewEmpty() const { return m_view.readable == 0; }
    uint64_t GetLimit() const { return m_view.limit; }

    bool IsLittleEndian() const { return m_littleEndian; }
    void SetLittleEndian(bool littleEndian) { m_littleEndian = littleEndian; }
    bool IsMemorySource() const { return m_kind == SourceKind::Memory; }

    uint8_t ReadU8(uint64_t position);
    // Byte-swapped when the reader is big-endian unless forceLittleEndian; bytes past the view end
    // read as 0xCC.
    uint16_t ReadU16(uint64_t position, bool forceLittleEndian = false);
    uint32_t ReadU32(uint64_t position, bool forceLittleEndian = false);
    uint64_t ReadU64(uint64_t position, bool forceLittleEndian = false);

    // Memory: copies what lies inside the data, fills the rest of count with 0xCC and returns the
    // bytes copied from the data. Window: copies at most as many bytes as the window holds (less
    // the position's offset in its page), and nothing past the view end (callers loop for more). A
    // position past the view end places nothing and returns 0.
    uint32_t Read(uint64_t position, uint8_t* destination, uint32_t count);

    // Store into a writable memory source when every byte lies inside the view; nothing otherwise.
    void WriteU8(uint64_t position, uint8_t value);
    void WriteU16(uint64_t position, uint16_t value);

private:
    enum class SourceKind { None, Memory, Window };

    struct View
    {
        uint64_t start = 0;
        uint32_t length = 0;
        uint64_t readable = 0; // bytes from the view start to the limit; 0 = empty view
        uint64_t limit = 0;
    };

    // Bytes readable from position to the view end (0 when past it).
    uint64_t ReadableFrom(uint64_t position) const
    {
        return position < m_view.readable ? m_view.readable - position : 0;
    }
    // Copies count bytes that lie inside the view into destination.
    void CopyInside(uint64_t position, uint8_t* destination, uint32_t count);
    template <unsigned Width> uint64_t ReadValue(uint64_t position, bool forceLittleEndian);
    // Makes the window hold the pages of the source range [first, first + count), which lies in at
    // most as many pages as it has slots.
    void HoldPages(uint64_t first, uint32_t count);
    // Reads pages [page, page + count), which are not held and lie in adjacent slots, at once.
    void FillPages(uint64_t page, uint64_t count);
    // Reads the sectors of page from the first to the last of parts (a mask of them) into its slot,
    // which then holds those alone.
    void FillParts(uint64_t page, uint8_t parts);
    // The sectors of page that the source range [first, first + count) touches, as a mask.
    uint8_t PartsOf(uint64_t page, uint64_t first, uint32_t count) const;
    // Copies count bytes from the source range at first through the window, page by page.
    void CopyThroughWindow(uint64_t first, uint8_t* destination, uint32_t count);
    void SetMemory(const uint8_t* block, uint8_t* writable, uint64_t size);
    void SetWindow(CWindowSource* source, DataReaderPages& pages);

    View m_view;
    View m_savedView;

    SourceKind m_kind = SourceKind::None;
    const uint8_t* m_memory = nullptr;
    uint8_t* m_writableMemory = nullptr;
    uint64_t m_sourceSize = 0;

    CHandleWindowSource m_handleSource;
    std::unique_ptr<CWindowSource> m_ownedSource;
    CWindowSource* m_windowSource = nullptr;
    // The caller's window cut into pages, or a shared window's pages.
    DataReaderPages m_ownPages;
    DataReaderPages* m_pages = &m_ownPages;

    bool m_littleEndian = true;
};
