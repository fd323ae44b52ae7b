#include "engine/fast/MftReadAhead.h"

#include <algorithm>
#include <functional>
#include <new>

#include "disk/LogicalDisk.h"
#include "filesystems/MFTEntry.h"
#include "foundation/Win32Exception.h"
#include "platform/SystemInfo.h"

namespace {

// Blocks are read this many at most ahead of the scan (and one more for each parsing thread), so
// the memory stays small beside the items. The kernel is not asked for the bytes further ahead: on
// a failing disk such a read meets bad sectors before any read has found them, and each would be
// asked for once more.
constexpr size_t BlocksAhead = 2;
// Beyond this many, parsing threads wait for the scan, which reports the items on one thread.
constexpr unsigned MostParseThreads = 3;
// Blocks read at a time where the machine has more than one core.
constexpr unsigned ReadThreads = 2;

} // namespace

CMftReadAhead::CMftReadAhead(CLogicalDisk& disk, const std::atomic<int32_t>& cancel, unsigned parseThreads,
                             uint64_t blockBytes)
    : m_disk(disk), m_cancel(cancel), m_parseThreads(parseThreads), m_blockBytes(blockBytes)
{
}

CMftReadAhead::~CMftReadAhead()
{
    Stop();
}

unsigned CMftReadAhead::ParseThreadsForMachine()
{
    // The scan's own thread takes one core; the reading threads mostly wait for the disk.
    const unsigned cores = ondrevo::platform::UsableCores();
    return cores <= 1 ? 0 : std::min(cores - 1, MostParseThreads);
}

bool CMftReadAhead::Start()
{
    m_recordBytes = m_disk.MftRecordSize;
    m_recordCount = m_disk.MftRecordCount;
    if (m_recordBytes == 0 || m_recordCount == 0 || m_disk.MftRecordBuffer.size() < m_recordBytes)
        return false;
    m_recordsPerBlock = std::max<uint64_t>(1, m_blockBytes / m_recordBytes);
    const uint64_t blocks = (m_recordCount + m_recordsPerBlock - 1) / m_recordsPerBlock;
    // No more threads than blocks; each parsing thread keeps one more block in flight.
    const auto parsers = static_cast<unsigned>(std::min<uint64_t>(m_parseThreads, blocks));
    const auto readers = static_cast<unsigned>(std::min<uint64_t>(parsers == 0 ? 1 : ReadThreads, blocks));
    m_blocksAhead = BlocksAhead + parsers;
    unsigned started = 0;
    try {
        // Each parsed record belongs to one thread: every reading thread reads through its own.
        for (unsigned i = 0; i < readers; ++i) {
            m_mfts.push_back(std::make_unique<CMFTEntry>(&m_disk));
            if (m_mfts.back()->ParseBuffer(m_disk.MftRecordBuffer.data(), m_recordBytes, 0, false) != 0)
                return false;
        }
        for (size_t i = 0; i < m_blocksAhead + 1; ++i) {
            auto block = std::make_unique<Block>();
            block->Bytes = std::make_unique_for_overwrite<uint8_t[]>(m_recordsPerBlock * m_recordBytes);
            if (parsers != 0)
                block->Facts.resize(m_recordsPerBlock);
            m_spare.push_back(std::move(block));
        }
        m_readersLeft = readers;
        for (; started < readers; ++started)
            m_readers.emplace_back(&CMftReadAhead::Run, this, std::ref(*m_mfts[started]));
    } catch (const std::exception&) {
        if (started == 0) {
            m_readers.clear();
            m_spare.clear();
            m_mfts.clear();
            return false;
        }
        // The threads that run read every block; fewer only take longer.
        std::lock_guard<std::mutex> hold(m_lock);
        m_readersLeft -= readers - started;
        m_finished = m_readersLeft == 0;
    }
    try {
        for (unsigned i = 0; i < parsers; ++i)
            m_parsers.emplace_back(&CMftReadAhead::Parse, this);
    } catch (const std::exception&) {
        // Blocks not summed up are parsed by the scan; fewer threads only take longer.
    }
    return true;
}

void CMftReadAhead::Stop()
{
    {
        std::lock_guard<std::mutex> hold(m_lock);
        m_stop = true;
        m_stopping = true;
    }
    m_readersWake.notify_all();
    m_parsersWake.notify_all();
    m_scanWake.notify_all();
    for (std::thread& reader : m_readers)
        if (reader.joinable())
            reader.join();
    for (std::thread& parser : m_parsers)
        if (parser.joinable())
            parser.join();
    m_readers.clear();
    m_parsers.clear();
}

void CMftReadAhead::Run(CMFTEntry& mft)
{
    InstallSeTranslator(); // a search thread, like the scan's own
    for (;;) {
        std::unique_ptr<Block> block;
        uint64_t first = 0;
        {
            std::unique_lock<std::mutex> hold(m_lock);
            m_readersWake.wait(hold, [this] {
                return m_stop || m_nextToRead >= m_recordCount ||
                       (!m_spare.empty() && m_ready.size() + m_reading < m_blocksAhead);
            });
            if (m_stop || m_nextToRead >= m_recordCount)
                break;
            first = m_nextToRead;
            m_nextToRead += m_recordsPerBlock;
            ++m_reading;
            block = std::move(m_spare.back());
            m_spare.pop_back();
        }
        block->FirstRecord = first;
        block->Records = std::min(m_recordsPerBlock, m_recordCount - first);
        const auto bytes = static_cast<uint32_t>(block->Records * m_recordBytes);
        // A read cut short by a cancel leaves the block partly unwritten: it is not handed out. One
        // that lost sectors is, but for the records on them.
        block->Complete = mft.ReadData(block->Bytes.get(), m_recordsPerBlock * m_recordBytes,
                                       first * m_recordBytes, bytes, &m_cancel) == 0 &&
                          m_cancel.load() == 0;
        block->Unread = mft.LastReadUnread();
        // A block that cannot be handed out is left to the scan as it is.
        block->Claimed = block->Facts.empty() || !block->Complete;
        block->Summed = false;
        {
            std::lock_guard<std::mutex> hold(m_lock);
            --m_reading;
            // Blocks are read two at a time: each takes its place in record order.
            auto place =
                std::find_if(m_ready.begin(), m_ready.end(), [first](const std::unique_ptr<Block>& ready) {
                    return ready->FirstRecord > first;
                });
            m_ready.insert(place, std::move(block));
        }
        m_parsersWake.notify_one();
        m_scanWake.notify_one();
    }
    {
        std::lock_guard<std::mutex> hold(m_lock);
        if (--m_readersLeft == 0)
            m_finished = true;
    }
    m_parsersWake.notify_all();
    m_scanWake.notify_one();
}

CMftReadAhead::Block* CMftReadAhead::UnclaimedBlock()
{
    for (const std::unique_ptr<Block>& block : m_ready)
        if (!block->Claimed)
            return block.get();
    return nullptr;
}

void CMftReadAhead::Parse()
{
    // A fault in one record's summary costs that record only (the catch in SumUp).
    InstallSeTranslator();
    // Records parsed here are read from the block only: the disk's own $MFT record is not touched.
    CMFTEntry entry(&m_disk);
    for (;;) {
        Block* block = nullptr;
        {
            std::unique_lock<std::mutex> hold(m_lock);
            m_parsersWake.wait(hold, [&] {
                block = UnclaimedBlock();
                return m_stop || block != nullptr || m_finished;
            });
            if (m_stop || block == nullptr)
                return;
            block->Claimed = true;
        }
        SumUp(entry, *block);
        {
            std::lock_guard<std::mutex> hold(m_lock);
            block->Summed = true;
        }
        m_scanWake.notify_one();
    }
}

void CMftReadAhead::SumUp(CMFTEntry& entry, Block& block)
{
    for (uint64_t i = 0; i < block.Records; ++i) {
        NtfsRecordFacts& facts = block.Facts[i];
        if (m_stopping.load(std::memory_order_relaxed) || m_cancel.load(std::memory_order_relaxed) != 0) {
            facts.Kind = NtfsRecordFacts::State::NeedsRecord;
            continue;
        }
        try {
            SummariseNtfsRecord(entry, block.Bytes.get() + i * m_recordBytes, block.FirstRecord + i, facts);
        } catch (...) {
            // The scan parses the record again and logs what goes wrong.
            facts.Kind = NtfsRecordFacts::State::NeedsRecord;
        }
    }
}

bool CMftReadAhead::NextBlock()
{
    std::unique_lock<std::mutex> hold(m_lock);
    if (m_current)
        m_spare.push_back(std::move(m_current));
    // The scan takes the next block in record order once it is read and, where parsing threads sum
    // it up, summed up.
    const auto nextIsThere = [this] {
        return !m_ready.empty() && m_ready.front()->FirstRecord == m_nextToTake;
    };
    const auto canTake = [&] {
        if (m_stop)
            return true;
        if (!nextIsThere())
            return m_finished;
        const Block& next = *m_ready.front();
        return !next.Complete || next.Facts.empty() || next.Summed || m_parsers.empty();
    };
    if (!canTake()) {
        // The readers may be waiting for the block just given back to read the one wanted.
        m_readersWake.notify_all();
        m_scanWake.wait(hold, canTake);
    }
    if (m_stop || !nextIsThere())
        return false;
    m_current = std::move(m_ready.front());
    m_ready.pop_front();
    m_nextToTake = m_current->FirstRecord + m_current->Records;
    m_readersWake.notify_all(); // a block given back, one fewer waiting: room for one more read
    return true;
}

const uint8_t* CMftReadAhead::Take(uint64_t number, const NtfsRecordFacts** facts, bool* withheld)
{
    if (facts != nullptr)
        *facts = nullptr;
    if (withheld != nullptr)
        *withheld = false;
    if (m_readers.empty())
        return nullptr;
    while (!m_current || number >= m_current->FirstRecord + m_current->Records) {
        if (!NextBlock())
            return nullptr;
    }
    if (number < m_current->FirstRecord || !m_current->Complete)
        return nullptr;
    const uint64_t index = number - m_current->FirstRecord;
    const uint64_t start = index * m_recordBytes;
    const uint8_t* record = m_current->Bytes.get() + start;
    m_recordUnread.clear();
    for (const UnreadableRun& run : m_current->Unread)
        if (run.Start < start + m_recordBytes && start < run.End)
            m_recordUnread.push_back({std::max(run.Start, start) - start,
                                      std::min(run.End, start + m_recordBytes) - start, run.Error});
    // Its own bytes could not be read, and a read of its own would fail again: it is handed out
    // only where a parse tells those sectors as it tells zeroed ones.
    if (!m_recordUnread.empty() && !CMFTEntry::CanParseWithout(record, m_recordBytes, m_recordUnread)) {
        if (withheld != nullptr)
            *withheld = true;
        return nullptr;
    }
    if (facts != nullptr && m_current->Summed)
        *facts = &m_current->Facts[index];
    return record;
}
