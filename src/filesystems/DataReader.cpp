#include "filesystems/DataReader.h"

#include <algorithm>
#include <cstring>

#include "foundation/ByteOrder.h"

CDataReader::~CDataReader() = default;

void CDataReader::Close()
{
    m_kind = SourceKind::None;
    m_memory = nullptr;
    m_writableMemory = nullptr;
    m_sourceSize = 0;
    m_handleSource = CHandleWindowSource();
    m_ownedSource.reset();
    m_windowSource = nullptr;
    m_windowStart = kEmptyWindow;
}

void CDataReader::SetMemory(const uint8_t* block, uint8_t* writable, uint64_t size)
{
    m_kind = block ? SourceKind::Memory : SourceKind::None;
    m_memory = block;
    m_writableMemory = writable;
    m_sourceSize = block ? size : 0;
    m_handleSource = CHandleWindowSource();
    m_windowSource = nullptr;
    m_windowStart = kEmptyWindow;
}

void CDataReader::OpenMemory(const uint8_t* block, uint64_t size)
{
    m_ownedSource.reset();
    SetMemory(block, nullptr, size);
    SetView(0, static_cast<uint32_t>(std::min<uint64_t>(size, UINT32_MAX)), size);
}

void CDataReader::OpenMemory(uint8_t* block, uint64_t size)
{
    OpenMemory(static_cast<const uint8_t*>(block), size);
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

void CDataReader::SetWindow(CWindowSource* source, uint8_t* window, uint32_t windowSize)
{
    m_kind = SourceKind::Window;
    m_memory = nullptr;
    m_writableMemory = nullptr;
    m_sourceSize = 0;
    m_windowSource = source;
    m_window = window;
    m_windowSize = window ? windowSize : 0;
    m_windowStart = kEmptyWindow;
}

void CDataReader::OpenHandle(int handle, uint8_t* window, uint32_t windowSize, CUnreadableRunLog* runLog,
                             const std::atomic<int32_t>* stopFlag)
{
    m_ownedSource.reset();
    AttachHandle(handle, window, windowSize, runLog, stopFlag);
}

void CDataReader::AttachHandle(int handle, uint8_t* window, uint32_t windowSize, CUnreadableRunLog* runLog,
                               const std::atomic<int32_t>* stopFlag)
{
    m_handleSource = CHandleWindowSource(handle, runLog, stopFlag);
    SetWindow(&m_handleSource, window, windowSize);
}

void CDataReader::AttachWindowSource(std::unique_ptr<CWindowSource> source, uint8_t* window,
                                     uint32_t windowSize)
{
    m_handleSource = CHandleWindowSource();
    m_ownedSource = std::move(source);
    SetWindow(m_ownedSource.get(), window, windowSize);
}

void CDataReader::SetView(uint64_t start, uint32_t length, uint64_t limit)
{
    m_view.start = start;
    m_view.limit = limit;
    m_view.readable = start < limit ? limit - start : 0;
    m_view.length = static_cast<uint32_t>(std::min<uint64_t>(length, m_view.readable));
    m_littleEndian = true;
}

void CDataReader::SetStart(uint64_t start)
{
    m_view.start = start;
    m_view.readable = start < m_view.limit ? m_view.limit - start : 0;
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

bool CDataReader::FillWindow(uint64_t position, uint32_t count)
{
    if (!m_window || m_windowSize == 0)
        return false;
    // position lies inside the view, so view start + position is below the limit and cannot wrap.
    const uint64_t first = m_view.start + position;
    auto covers = [&](uint64_t windowStart) {
        return windowStart != kEmptyWindow && first >= windowStart && first - windowStart <= m_windowSize &&
               count <= m_windowSize - (first - windowStart);
    };
    // A window filled under another limit holds filler or data where this view may differ.
    if (m_windowLimit != m_view.limit || !covers(m_windowStart)) {
        // Aligned starts keep raw device reads on sector boundaries; a window too small for that
        // starts at the position itself.
        uint64_t windowStart = first - first % kWindowAlignment;
        if (!covers(windowStart) && first - windowStart >= m_windowSize)
            windowStart = first;
        m_windowStart = windowStart;
        m_windowLimit = m_view.limit;
        m_windowFilled = 0;
        if (!covers(windowStart))
            return false;
    }
    ExtendWindow(static_cast<uint32_t>(first - m_windowStart) + count);
    return true;
}

void CDataReader::ExtendWindow(uint32_t end)
{
    if (end <= m_windowFilled)
        return;
    // Most parsers look at a few bytes of a file: the window is read a step at a time, only as far
    // as someone asked.
    const auto target = static_cast<uint32_t>(
        std::min<uint64_t>(m_windowSize, (uint64_t{end} + kWindowStep - 1) / kWindowStep * kWindowStep));
    const uint64_t from = m_windowStart + m_windowFilled;
    uint32_t placed = 0;
    if (from < m_windowLimit && m_windowSource) {
        const auto wanted =
            static_cast<uint32_t>(std::min<uint64_t>(target - m_windowFilled, m_windowLimit - from));
        placed = std::min(m_windowSource->ReadAt(from, m_window + m_windowFilled, wanted), wanted);
    }
    std::memset(m_window + m_windowFilled + placed, kFiller, target - m_windowFilled - placed);
    m_windowFilled = target;
}

void CDataReader::CopyInside(uint64_t position, uint8_t* destination, uint32_t count)
{
    if (m_kind == SourceKind::Memory) {
        // Bounded by the block as well as by the view, whatever limit the caller set.
        const uint64_t first = m_view.start + position;
        const uint64_t inBlock = first < m_sourceSize ? std::min<uint64_t>(count, m_sourceSize - first) : 0;
        if (inBlock)
            std::memcpy(destination, m_memory + first, inBlock);
        std::memset(destination + inBlock, kFiller, count - inBlock);
        return;
    }
    if (m_kind == SourceKind::Window && FillWindow(position, count)) {
        std::memcpy(destination, m_window + (m_view.start + position - m_windowStart), count);
        return;
    }
    // No source, or a window too small for the range: byte by byte.
    for (uint32_t i = 0; i < count; ++i) {
        if (m_kind == SourceKind::Window && FillWindow(position + i, 1))
            destination[i] = m_window[m_view.start + position + i - m_windowStart];
        else
            destination[i] = kFiller;
    }
}

template <unsigned Width> uint64_t CDataReader::ReadValue(uint64_t position, bool forceLittleEndian)
{
    uint8_t copy[Width];
    const uint8_t* bytes = copy;
    const uint64_t readable = ReadableFrom(position);
    const uint64_t first = m_view.start + position;
    if (m_kind == SourceKind::Memory && readable >= Width && first < m_sourceSize &&
        m_sourceSize - first >= Width) {
        bytes = m_memory + first; // the common case: the whole value lies in the block
    } else {
        const uint32_t inside = static_cast<uint32_t>(std::min<uint64_t>(Width, readable));
        if (inside)
            CopyInside(position, copy, inside);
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
        return static_cast<uint32_t>(first < m_sourceSize ? std::min<uint64_t>(inside, m_sourceSize - first)
                                                          : 0);
    }
    if (m_kind == SourceKind::Window && FillWindow(position, 1)) {
        const uint64_t offset = m_view.start + position - m_windowStart;
        const uint32_t copied =
            static_cast<uint32_t>(std::min<uint64_t>({count, m_windowSize - offset, readable}));
        ExtendWindow(static_cast<uint32_t>(offset) + copied);
        std::memcpy(destination, m_window + offset, copied);
        return copied;
    }
    return 0;
}

void CDataReader::WriteU8(uint64_t position, uint8_t value)
{
    const uint64_t first = m_view.start + position;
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
