#include "engine/fast/MftReadAhead.h"

#include <algorithm>
#include <new>

#include "disk/LogicalDisk.h"
#include "filesystems/MFTEntry.h"

namespace {

// Blocks of this size are read, this many at most ahead of the scan: large enough that the reads
// run at the disk's sequential rate, few enough that the memory stays small beside the items.
constexpr uint64_t BlockBytes = 1 << 20;
constexpr size_t BlocksAhead = 4;

} // namespace

CMftReadAhead::CMftReadAhead(CLogicalDisk& disk, const std::atomic<int32_t>& cancel)
    : m_disk(disk), m_cancel(cancel)
{
}

CMftReadAhead::~CMftReadAhead()
{
    Stop();
}

bool CMftReadAhead::Start()
{
    m_recordBytes = m_disk.MftRecordSize;
    m_recordCount = m_disk.MftRecordCount;
    if (m_recordBytes == 0 || m_recordCount == 0 || m_disk.MftRecordBuffer.size() < m_recordBytes)
        return false;
    m_recordsPerBlock = std::max<uint64_t>(1, BlockBytes / m_recordBytes);
    try {
        // Each parsed record belongs to one thread: the reader reads through its own.
        m_mft = std::make_unique<CMFTEntry>(&m_disk);
        if (m_mft->ParseBuffer(m_disk.MftRecordBuffer.data(), m_recordBytes, 0, false) != 0)
            return false;
        for (size_t i = 0; i < BlocksAhead + 1; ++i) {
            auto block = std::make_unique<Block>();
            block->Bytes.resize(m_recordsPerBlock * m_recordBytes);
            m_spare.push_back(std::move(block));
        }
        m_reader = std::thread(&CMftReadAhead::Run, this);
    } catch (const std::exception&) {
        m_spare.clear();
        m_mft.reset();
        return false;
    }
    return true;
}

void CMftReadAhead::Stop()
{
    {
        std::lock_guard<std::mutex> hold(m_lock);
        m_stop = true;
    }
    m_changed.notify_all();
    if (m_reader.joinable())
        m_reader.join();
}

void CMftReadAhead::Run()
{
    for (uint64_t first = 0; first < m_recordCount; first += m_recordsPerBlock) {
        std::unique_ptr<Block> block;
        {
            std::unique_lock<std::mutex> hold(m_lock);
            m_changed.wait(hold, [this] { return m_stop || (!m_spare.empty() && m_ready.size() < BlocksAhead); });
            if (m_stop)
                break;
            block = std::move(m_spare.back());
            m_spare.pop_back();
        }
        block->FirstRecord = first;
        block->Records = std::min(m_recordsPerBlock, m_recordCount - first);
        const auto bytes = static_cast<uint32_t>(block->Records * m_recordBytes);
        block->Complete = m_mft->ReadData(block->Bytes.data(), block->Bytes.size(), first * m_recordBytes, bytes,
                                          &m_cancel) == 0 &&
                          m_mft->LastReadComplete();
        {
            std::lock_guard<std::mutex> hold(m_lock);
            m_ready.push_back(std::move(block));
        }
        m_changed.notify_all();
    }
    {
        std::lock_guard<std::mutex> hold(m_lock);
        m_finished = true;
    }
    m_changed.notify_all();
}

bool CMftReadAhead::NextBlock()
{
    std::unique_lock<std::mutex> hold(m_lock);
    if (m_current)
        m_spare.push_back(std::move(m_current));
    m_changed.notify_all();
    m_changed.wait(hold, [this] { return !m_ready.empty() || m_finished || m_stop; });
    if (m_ready.empty())
        return false;
    m_current = std::move(m_ready.front());
    m_ready.pop_front();
    return true;
}

const uint8_t* CMftReadAhead::Take(uint64_t number)
{
    if (!m_reader.joinable())
        return nullptr;
    while (!m_current || number >= m_current->FirstRecord + m_current->Records) {
        if (!NextBlock())
            return nullptr;
    }
    if (number < m_current->FirstRecord || !m_current->Complete)
        return nullptr;
    return m_current->Bytes.data() + (number - m_current->FirstRecord) * m_recordBytes;
}
