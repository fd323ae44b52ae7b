/*
 * Reads values and byte runs through a view (start, length, limit) over either a memory block or a
 * window source such as a file handle, giving the filler byte kFiller wherever the view or the
 * source has no data. Window reads go through DataReaderPages, a ring of slots that each hold one
 * page, whole or only some of its sectors, as a bit mask in Parts. HoldPages decides what each
 * read must fill, FillPages and FillParts fetch through ReadAt, and CopyThroughWindow copies out
 * and records the last touched sectors as the hot range. ReadValue reads straight from that range
 * or from the memory block when it can, and copies otherwise.
 */
#include "filesystems/DataReader.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "foundation/ByteOrder.h"

void DataReaderPages::Reset(uint8_t* window, uint32_t windowSize)
{
    // PageBytes and Slots are derived from windowSize, and every page and slot computation depends
    // on them, so a window change must come through here.
    Bytes = window;
    // Pages start on sector boundaries wherever the window can hold a sector.
    if (window == nullptr)
        PageBytes = 0;
    else if (windowSize >= kLongestPage)
        PageBytes = kLongestPage;
    else
        PageBytes = windowSize >= kSectorBytes ? windowSize / kSectorBytes * kSectorBytes : windowSize;
    // With a small window, pages are rounded down to whole sectors and each page is a single part
    // (AllParts 0x01), so HoldPages never fills part of one. A null window leaves zero slots, and
    // CopyThroughWindow then gives only filler.
    Slots = PageBytes != 0 ? windowSize / PageBytes : 0;
    Held.assign(Slots, kNoPage);
    Parts.assign(Slots, 0);
    AllParts = PageBytes == kLongestPage ? 0xFF : 0x01;
    PartBytes = PageBytes == kLongestPage ? kSectorBytes : PageBytes;
    // Parts is left as it is; it is only read for a slot whose Held entry names the page.
    Forget();
}

void DataReaderPages::Forget()
{
    std::fill(Held.begin(), Held.end(), kNoPage);
    // HotStart above HotEnd makes every hot range test in ReadValue fail until a copy sets a new
    // range.
    HotStart = kNoPage;
    HotEnd = 0;
    Hot = nullptr;
}

CReaderWindow::CReaderWindow(uint32_t size)
    : m_bytes(std::make_unique_for_overwrite<uint8_t[]>(size)), m_size(size)
{
    // The pages live in the window, so readers opened on the same CReaderWindow share what is
    // already held.
    m_pages.Reset(m_bytes.get(), size);
}

CDataReader::~CDataReader() = default;

void CDataReader::Close()
{
    // With kind None, every read gives filler or zero bytes read and every write is ignored.
    m_kind = SourceKind::None;
    m_memory = nullptr;
    m_writableMemory = nullptr;
    m_sourceSize = 0;
    m_handleSource = CHandleWindowSource();
    m_ownedSource.reset();
    m_windowSource = nullptr;
    // Pages shared through a CReaderWindow are let go, not cleared.
    m_pages = &m_ownPages;
}

void CDataReader::SetMemory(const uint8_t* block, uint8_t* writable, uint64_t size)
{
    // A null block gives kind None, not a memory source of size zero. The view is not touched,
    // which is what AttachMemory relies on to keep the caller's view.
    m_kind = block ? SourceKind::Memory : SourceKind::None;
    m_memory = block;
    m_writableMemory = writable;
    m_sourceSize = block ? size : 0;
    m_handleSource = CHandleWindowSource();
    m_windowSource = nullptr;
    m_pages = &m_ownPages;
}

void CDataReader::OpenMemory(const uint8_t* block, uint64_t size)
{
    m_ownedSource.reset();
    SetMemory(block, nullptr, size);
    // The view covers the whole block, with its length capped at what a uint32_t holds.
    SetView(0, static_cast<uint32_t>(std::min<uint64_t>(size, UINT32_MAX)), size);
}

void CDataReader::OpenMemory(uint8_t* block, uint64_t size)
{
    OpenMemory(static_cast<const uint8_t*>(block), size);
    // Set after the call, because the const overload passes no writable pointer.
    m_writableMemory = block;
}

void CDataReader::AttachMemory(const uint8_t* block, uint64_t size)
{
    SetMemory(block, nullptr, size);
}

void CDataReader::AttachMemory(uint8_t* block, uint64_t size)
{
    SetMemory(block, block, size);
}

void CDataReader::SetWindow(CWindowSource* source, DataReaderPages& pages)
{
    m_kind = SourceKind::Window;
    m_memory = nullptr;
    m_writableMemory = nullptr;
    // A window source has no known size; how far it reads is set by the view limit, which becomes
    // the pages' Limit.
    m_sourceSize = 0;
    m_windowSource = source;
    m_pages = &pages;
}

void CDataReader::OpenHandle(int handle, uint8_t* window, uint32_t windowSize, CUnreadableRunLog* runLog,
                             const std::atomic<int32_t>* stopFlag)
{
    // Any source the reader owned is released before the handle is used.
    m_ownedSource.reset();
    AttachHandle(handle, window, windowSize, runLog, stopFlag);
}

void CDataReader::OpenHandle(int handle, CReaderWindow& window)
{
    m_ownedSource.reset();
    m_handleSource = CHandleWindowSource(handle);
    SetWindow(&m_handleSource, window.m_pages);
}

void CDataReader::AttachHandle(int handle, uint8_t* window, uint32_t windowSize, CUnreadableRunLog* runLog,
                               const std::atomic<int32_t>* stopFlag)
{
    m_handleSource = CHandleWindowSource(handle, runLog, stopFlag);
    m_ownPages.Reset(window, windowSize);
    SetWindow(&m_handleSource, m_ownPages);
}

void CDataReader::AttachWindowSource(std::unique_ptr<CWindowSource> source, uint8_t* window,
                                     uint32_t windowSize)
{
    m_handleSource = CHandleWindowSource();
    // The reader takes ownership, and Close or another Open releases the source.
    m_ownedSource = std::move(source);
    m_ownPages.Reset(window, windowSize);
    SetWindow(m_ownedSource.get(), m_ownPages);
}

void CDataReader::AttachWindowSource(std::unique_ptr<CWindowSource> source, CReaderWindow& window)
{
    m_handleSource = CHandleWindowSource();
    m_ownedSource = std::move(source);
    SetWindow(m_ownedSource.get(), window.m_pages);
}

void CDataReader::SetView(uint64_t start, uint32_t length, uint64_t limit)
{
    m_view.start = start;
    m_view.limit = limit;
    // A start at or past the limit leaves nothing readable. For example, start 900, limit 1000 and
    // length 200 give readable 100 and length 100.
    m_view.readable = start < limit ? limit - start : 0;
    m_view.length = static_cast<uint32_t>(std::min<uint64_t>(length, m_view.readable));
    // Each new view reads little-endian again until the order is changed.
    m_littleEndian = true;
}

void CDataReader::SetStart(uint64_t start)
{
    m_view.start = start;
    m_view.readable = start < m_view.limit ? m_view.limit - start : 0;
    // The limit stays the same; the length can only shrink to fit what is readable from the new
    // start.
    m_view.length = static_cast<uint32_t>(std::min<uint64_t>(m_view.length, m_view.readable));
}

void CDataReader::SaveView()
{
    m_savedView = m_view;
}

void CDataReader::RestoreView()
{
    m_view = m_savedView;
}

// Needs count of at least one and a non-zero Slots, and the span from first over count bytes must
// fit within Slots pages; CopyThroughWindow keeps that.
void CDataReader::HoldPages(uint64_t first, uint32_t count)
{
    DataReaderPages& pages = *m_pages;
    // Pages filled under another limit hold filler or data where this view may differ.
    if (pages.Limit != m_view.limit) {
        pages.Forget();
        pages.Limit = m_view.limit;
    }
    const uint64_t firstPage = first / pages.PageBytes;
    // The last page is that of the last byte, so a read ending exactly on a page boundary does not
    // take the next page.
    const uint64_t lastPage = (first + count - 1) / pages.PageBytes;
    for (uint64_t page = firstPage; page <= lastPage;) {
        const uint64_t slot = page % pages.Slots;
        if (pages.Held[slot] == page) {
            // A page held in part serves the reads inside its sectors; another read reads it whole.
            const uint8_t parts = pages.Parts[slot];
            if (parts != pages.AllParts &&
                (parts & PartsOf(page, first, count)) != PartsOf(page, first, count))
                FillPages(page, 1);
            ++page;
            continue;
        }
        // A read that lands alone on a page, the page before not held (a walk that jumped there),
        // reads only the sectors it needs: the walks of many headers that each look at a few bytes
        // far on read little more than those. A walk that reads on reads the pages whole.
        if (firstPage == lastPage && pages.AllParts != 0x01 &&
            (page == 0 || pages.Held[(page - 1) % pages.Slots] != page - 1)) {
            FillParts(page, PartsOf(page, first, count));
            ++page;
            continue;
        }
        // Pages missing side by side are read at once, up to where the slots wrap round.
        uint64_t run = 1;
        // The run stops before a slot index of zero because FillPages writes slots one after
        // another from the first one. For example, with 4 slots, missing pages 6 to 9 are read as
        // 6 and 7, then 8 and 9.
        while (page + run <= lastPage && (page + run) % pages.Slots != 0 &&
               pages.Held[(page + run) % pages.Slots] != page + run)
            ++run;
        FillPages(page, run);
        page += run;
    }
}

uint8_t CDataReader::PartsOf(uint64_t page, uint64_t first, uint32_t count) const
{
    const DataReaderPages& pages = *m_pages;
    const uint64_t start = page * pages.PageBytes;
    // Offsets within the page of the part of the read that falls on it; to is one past the last
    // byte.
    const uint64_t from = std::max(first, start) - start;
    const uint64_t to = std::min(first + count, start + pages.PageBytes) - start; // past the last byte
    const unsigned low = static_cast<unsigned>(from / pages.PartBytes);
    const unsigned high = static_cast<unsigned>((to - 1) / pages.PartBytes);
    // Sets the bits from low to high. For example, with 512-byte parts, a read of 100 bytes at
    // offset 1000 gives low 1, high 2, and the mask (7 & ~1) = 6.
    return static_cast<uint8_t>(((2u << high) - 1) & ~((1u << low) - 1));
}

void CDataReader::FillParts(uint64_t page, uint8_t parts)
{
    DataReaderPages& pages = *m_pages;
    const uint64_t slot = page % pages.Slots;
    const unsigned low = static_cast<unsigned>(std::countr_zero(parts));
    // Index of the highest set bit. For a mask of 6, low is 1 and high is 2, so sectors 1 to 2 are
    // read in one call, including any unset sectors between them.
    const unsigned high = 31u - static_cast<unsigned>(std::countl_zero(static_cast<uint32_t>(parts)));
    uint8_t* base = pages.Bytes + slot * pages.PageBytes;
    // The slot is marked empty while its bytes change, and a hot range inside it is dropped, so
    // neither points at half-written data.
    pages.Held[slot] = DataReaderPages::kNoPage;
    if (pages.Hot >= base && pages.Hot < base + pages.PageBytes) {
        pages.HotStart = DataReaderPages::kNoPage;
        pages.HotEnd = 0;
    }
    const uint64_t from = page * pages.PageBytes + low * pages.PartBytes;
    const uint32_t bytes = (high - low + 1) * pages.PartBytes;
    uint8_t* into = base + low * pages.PartBytes;
    uint32_t placed = 0;
    if (from < pages.Limit && m_windowSource) {
        // Only bytes below Limit are asked for, and a short read counts only what ReadAt reports,
        // capped at what was asked.
        const auto wanted = static_cast<uint32_t>(std::min<uint64_t>(bytes, pages.Limit - from));
        placed = std::min(m_windowSource->ReadAt(from, into, wanted), wanted);
    }
    std::memset(into + placed, kFiller, bytes - placed);
    pages.Held[slot] = page;
    // The held parts become the one unbroken run that was read, replacing any earlier parts of
    // this page.
    pages.Parts[slot] = static_cast<uint8_t>(((2u << high) - 1) & ~((1u << low) - 1));
}

void CDataReader::FillPages(uint64_t page, uint64_t count)
{
    DataReaderPages& pages = *m_pages;
    const uint64_t slot = page % pages.Slots;
    uint8_t* into = pages.Bytes + slot * pages.PageBytes;
    // Fits in 32 bits because a run never passes the number of slots, and slot + i stays inside
    // the ring because runs stop at the wrap.
    const auto bytes = static_cast<uint32_t>(count * pages.PageBytes);
    for (uint64_t i = 0; i < count; ++i)
        pages.Held[slot + i] = DataReaderPages::kNoPage;
    if (pages.Hot >= into && pages.Hot < into + bytes) {
        pages.HotStart = DataReaderPages::kNoPage;
        pages.HotEnd = 0;
    }
    const uint64_t from = page * pages.PageBytes;
    uint32_t placed = 0;
    if (from < pages.Limit && m_windowSource) {
        const auto wanted = static_cast<uint32_t>(std::min<uint64_t>(bytes, pages.Limit - from));
        placed = std::min(m_windowSource->ReadAt(from, into, wanted), wanted);
    }
    std::memset(into + placed, kFiller, bytes - placed);
    for (uint64_t i = 0; i < count; ++i) {
        pages.Held[slot + i] = page + i;
        pages.Parts[slot + i] = pages.AllParts;
    }
}

void CDataReader::CopyThroughWindow(uint64_t first, uint8_t* destination, uint32_t count)
{
    DataReaderPages& pages = *m_pages;
    if (pages.Slots == 0) {
        std::memset(destination, kFiller, count);
        return;
    }
    const uint64_t pageBytes = pages.PageBytes;
    while (count > 0) {
        // At most as many pages as the window holds at once are made to hold, then copied.
        const auto part =
            static_cast<uint32_t>(std::min<uint64_t>(count, pages.Slots * pageBytes - first % pageBytes));
        HoldPages(first, part);
        for (uint32_t done = 0; done < part;) {
            const uint64_t at = first + done;
            const uint64_t page = at / pageBytes;
            const auto length =
                static_cast<uint32_t>(std::min<uint64_t>(part - done, pageBytes - at % pageBytes));
            const uint64_t slot = page % pages.Slots;
            const uint8_t* held = pages.Bytes + slot * pageBytes;
            std::memcpy(destination + done, held + at % pageBytes, length);
            // The sectors the slot holds, side by side, serve the reads that stay inside them.
            const uint8_t parts = pages.Parts[slot];
            const uint64_t low = std::countr_zero(parts);
            const uint64_t high = 31u - std::countl_zero(static_cast<uint32_t>(parts));
            // After the loop, the hot range is the held sectors of the last page copied.
            pages.HotStart = page * pageBytes + low * pages.PartBytes;
            pages.HotEnd = page * pageBytes + (high + 1) * pages.PartBytes;
            pages.Hot = held + low * pages.PartBytes;
            done += length;
        }
        first += part;
        destination += part;
        count -= part;
    }
}

void CDataReader::CopyInside(uint64_t position, uint8_t* destination, uint32_t count)
{
    if (m_kind == SourceKind::Memory) {
        // Bounded by the block as well as by the view, whatever limit the caller set.
        const uint64_t first = m_view.start + position;
        // A view whose limit lies past the block's end reads filler beyond the block rather than
        // past it.
        const uint64_t inBlock = first < m_sourceSize ? std::min<uint64_t>(count, m_sourceSize - first) : 0;
        if (inBlock)
            std::memcpy(destination, m_memory + first, inBlock);
        std::memset(destination + inBlock, kFiller, count - inBlock);
        return;
    }
    if (m_kind == SourceKind::Window) {
        CopyThroughWindow(m_view.start + position, destination, count);
        return;
    }
    std::memset(destination, kFiller, count);
}

template <unsigned Width> uint64_t CDataReader::ReadValue(uint64_t position, bool forceLittleEndian)
{
    uint8_t copy[Width];
    const uint8_t* bytes = copy;
    const uint64_t readable = ReadableFrom(position);
    const uint64_t first = m_view.start + position;
    // Width is 1, 2, 4 or 8; the fast path needs the whole value to be readable in the view and
    // inside the block.
    if (m_kind == SourceKind::Memory && readable >= Width && first < m_sourceSize &&
        m_sourceSize - first >= Width) {
        bytes = m_memory + first; // the common case: the whole value lies in the block
    } else if (m_kind == SourceKind::Window && readable >= Width && first >= m_pages->HotStart &&
               first < m_pages->HotEnd && m_pages->HotEnd - first >= Width &&
               m_pages->Limit == m_view.limit) {
        bytes = m_pages->Hot + (first - m_pages->HotStart); // the value lies in the page read last
    } else {
        const uint32_t inside = static_cast<uint32_t>(std::min<uint64_t>(Width, readable));
        if (inside)
            CopyInside(position, copy, inside);
        // A value cut by the view's end gets filler for its missing high or low bytes.
        std::memset(copy + inside, kFiller, Width - inside);
    }

    const bool little = m_littleEndian || forceLittleEndian;
    uint64_t value = 0;
    for (unsigned i = 0; i < Width; ++i)
        value = (value << 8) | bytes[little ? Width - 1 - i : i];
    return value;
}

uint8_t CDataReader::ReadU8(uint64_t position)
{
    // A single byte has no byte order, so little-endian is forced.
    return static_cast<uint8_t>(ReadValue<1>(position, true));
}

uint16_t CDataReader::ReadU16(uint64_t position, bool forceLittleEndian)
{
    return static_cast<uint16_t>(ReadValue<2>(position, forceLittleEndian));
}

uint32_t CDataReader::ReadU32(uint64_t position, bool forceLittleEndian)
{
    return static_cast<uint32_t>(ReadValue<4>(position, forceLittleEndian));
}

uint64_t CDataReader::ReadU64(uint64_t position, bool forceLittleEndian)
{
    return ReadValue<8>(position, forceLittleEndian);
}

// Returns the number of bytes taken from the source, or zero when nothing is readable or nothing
// is asked for.
uint32_t CDataReader::Read(uint64_t position, uint8_t* destination, uint32_t count)
{
    const uint64_t readable = ReadableFrom(position);
    if (readable == 0 || count == 0)
        return 0;
    if (m_kind == SourceKind::Memory) {
        const uint32_t inside = static_cast<uint32_t>(std::min<uint64_t>(count, readable));
        CopyInside(position, destination, inside);
        std::memset(destination + inside, kFiller, count - inside);
        const uint64_t first = m_view.start + position;
        // For memory, the count returned leaves out filler put past the view or the block.
        return static_cast<uint32_t>(first < m_sourceSize ? std::min<uint64_t>(inside, m_sourceSize - first)
                                                          : 0);
    }
    if (m_kind == SourceKind::Window && m_pages->Slots != 0) {
        const uint64_t first = m_view.start + position;
        const uint64_t pageBytes = m_pages->PageBytes;
        // A window read copies at most one window's worth, and what it returns can be less than
        // count, so callers loop for more.
        const auto copied = static_cast<uint32_t>(
            std::min<uint64_t>({count, readable, m_pages->Slots * pageBytes - first % pageBytes}));
        CopyThroughWindow(first, destination, copied);
        return copied;
    }
    return 0;
}

void CDataReader::WriteU8(uint64_t position, uint8_t value)
{
    const uint64_t first = m_view.start + position;
    // Writes go only to a writable memory block, within both the view and the block; anything else
    // is dropped without notice.
    if (m_kind != SourceKind::Memory || !m_writableMemory || ReadableFrom(position) < 1 ||
        first >= m_sourceSize)
        return;
    m_writableMemory[first] = value;
}

void CDataReader::WriteU16(uint64_t position, uint16_t value)
{
    const uint64_t first = m_view.start + position;
    if (m_kind != SourceKind::Memory || !m_writableMemory || ReadableFrom(position) < 2 ||
        first >= m_sourceSize || m_sourceSize - first < 2)
        return;
    if (m_littleEndian)
        ondrevo::StoreU16LE(m_writableMemory + first, value);
    else {
        m_writableMemory[first] = static_cast<uint8_t>(value >> 8);
        m_writableMemory[first + 1] = static_cast<uint8_t>(value);
    }
}
