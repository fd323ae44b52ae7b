#include "engine/fast/ItemTypingQueue.h"

#include <algorithm>
#include <chrono>
#include <exception>
#include <utility>

#include "disk/LogicalDisk.h"
#include "engine/ItemTyping.h"
#include "engine/SearchEngine.h"
#include "filesystems/MFTEntry.h"
#include "filesystems/MftRecordSource.h"
#include "foundation/LogFile.h"
#include "foundation/Win32Exception.h"
#include "platform/Clock.h"
#include "platform/SystemInfo.h"

namespace {

// Beyond this many, the typing threads wait for the walk, which reports the items on one thread.
constexpr unsigned MostTypingThreads = 3;
// A waiting typing thread is woken once this many items wait: a wake-up costs as much as typing a
// small file, and one thread types a batch in a row.
constexpr uint64_t WakeBatch = 16;
// Fewer items wait no longer than this for a thread to be woken, so that the search shows them soon
// while the walk goes on past records that hold nothing.
constexpr int64_t LongestWaitMs = 50;
// How often the walk, waiting for an item's typing, looks whether the search was stopped.
constexpr std::chrono::milliseconds StopTestInterval{20};

} // namespace

CItemTypingQueue::CItemTypingQueue(CSearchEngine& engine, CLogicalDisk& disk, Report report)
    : m_engine(engine), m_disk(disk), m_report(std::move(report))
{
}

CItemTypingQueue::~CItemTypingQueue()
{
    Stop();
}

unsigned CItemTypingQueue::ThreadsForMachine()
{
    // Half the cores: the walk, its MFT readers and a Complete Search's raw pass run beside them.
    return std::min(ondrevo::platform::UsableCores() / 2, MostTypingThreads);
}

void CItemTypingQueue::Start()
{
    const unsigned threads =
        m_engine.TypingThreads < 0 ? ThreadsForMachine() : static_cast<unsigned>(m_engine.TypingThreads);
    // In debug mode the log reads in the walk's order, each item's detection after its record.
    if (!m_threads.empty() || threads == 0 || theLog.IsDebugMode() ||
        m_engine.Progress.DetermineFileTypes == 0)
        return;
    try {
        m_slots.resize(Capacity);
        for (unsigned i = 0; i < threads; ++i) {
            auto typist = std::make_unique<Typist>();
            if (m_disk.FileSystem == FileSystemKind::NTFS) {
                // The disk's own $MFT keeps a read cache and buffers: each thread reads the records
                // of its files through a parse of its own, made here before the threads start.
                const uint32_t recordBytes = m_disk.MftRecordSize;
                typist->Mft = std::make_unique<CMFTEntry>(&m_disk);
                if (recordBytes == 0 || m_disk.MftRecordBuffer.size() < recordBytes ||
                    typist->Mft->ParseBuffer(m_disk.MftRecordBuffer.data(), recordBytes, 0, false) != 0)
                    break;
            }
            m_typists.push_back(std::move(typist));
        }
        for (const std::unique_ptr<Typist>& typist : m_typists)
            m_threads.emplace_back(&CItemTypingQueue::Run, this, std::ref(*typist));
    } catch (const std::exception&) {
        // Without memory or threads for all, the threads that run type every item.
    }
    if (m_threads.empty()) {
        m_typists.clear();
        m_slots.clear();
    }
}

void CItemTypingQueue::JoinThreads()
{
    {
        std::lock_guard<std::mutex> hold(m_lock);
        m_stop = true;
    }
    m_typistsWake.notify_all();
    // A thread ends the item it is typing.
    for (std::thread& thread : m_threads)
        thread.join();
    m_threads.clear();
}

void CItemTypingQueue::Stop()
{
    JoinThreads();
    m_typists.clear();
    m_slots.clear();
    m_head = m_tail = m_nextToType = 0;
    m_idleTypists = 0;
    m_stop = false;
    m_waitingSince = 0;
    m_stopped = false;
}

bool CItemTypingQueue::ItemToType()
{
    // Items that needed no typing may have been reported before a thread passed them.
    m_nextToType = std::max(m_nextToType, m_head);
    while (m_nextToType < m_tail && m_slots[m_nextToType % Capacity].Typed)
        ++m_nextToType;
    return m_nextToType < m_tail;
}

void CItemTypingQueue::Run(Typist& typist)
{
    // A search thread like the walk's: a processor fault costs the file it came from.
    InstallSeTranslator();
    std::unique_lock<std::mutex> hold(m_lock);
    for (;;) {
        ++m_idleTypists;
        m_typistsWake.wait(hold, [this] { return m_stop || ItemToType(); });
        --m_idleTypists;
        if (m_stop)
            return;
        const uint64_t index = m_nextToType++;
        Slot& slot = m_slots[index % Capacity];
        // After a stop the walk types what is left by name, without reading the disk.
        if (m_engine.Progress.IsCancelled()) {
            slot.Passed = true;
            MarkTyped(slot);
            continue;
        }
        // The thread types a copy: after a stop the walk reports the items held at once, this one
        // by its name, without waiting for a read that may take long on a failing disk. The record's
        // bytes stay put until the threads have ended.
        FoundItem item = slot.Item;
        const MftRecordOrigin origin{slot.Record.empty() ? nullptr : slot.Record.data(), typist.Mft.get()};
        hold.unlock();
        bool dropped = false;
        try {
            if (TypingStarts)
                TypingStarts(item);
            if (m_engine.ItemTypingStarts)
                m_engine.ItemTypingStarts(item);
            DetermineItemType(m_disk, item, true, typist.Window, &origin);
        } catch (...) {
            LogGuardedException("DetermineItemType");
            dropped = true;
        }
        hold.lock();
        // Taken by the walk meanwhile (a stop): the walk has reported it already.
        if (index < m_head)
            continue;
        slot.Item = std::move(item);
        slot.Dropped = dropped;
        MarkTyped(slot);
    }
}

void CItemTypingQueue::MarkTyped(Slot& slot)
{
    slot.Typed = true;
    m_readyCount.fetch_add(1, std::memory_order_relaxed);
    if (m_walkWaiting)
        m_walkWake.notify_one();
}

bool CItemTypingQueue::ReportUntilHeld(size_t held)
{
    std::unique_lock<std::mutex> hold(m_lock);
    for (;;) {
        // What was found before a stop is shown all the same.
        if (m_engine.Progress.IsCancelled()) {
            hold.unlock();
            ReportHeldAfterStop();
            return false;
        }
        if (m_head == m_tail)
            return true;
        Slot& front = m_slots[m_head % Capacity];
        if (!front.Typed) {
            if (m_tail - m_head <= held)
                return true;
            // Whatever waits for typing now is typed at once.
            if (m_idleTypists != 0)
                m_typistsWake.notify_all();
            // A stop is looked for meanwhile: the front item may wait for a read of a failing disk,
            // and the items held are shown at once when the search is stopped.
            m_walkWaiting = true;
            m_walkWake.wait_for(hold, StopTestInterval, [&front] { return front.Typed; });
            m_walkWaiting = false;
            continue;
        }
        FoundItem item = std::move(front.Item);
        const bool dropped = front.Dropped;
        ++m_head;
        hold.unlock();
        if (!dropped)
            m_report(item);
        hold.lock();
    }
}

void CItemTypingQueue::Add(FoundItem& item, bool type, const uint8_t* record)
{
    if (m_stopped) {
        ReportByName(item, type);
        return;
    }
    if (m_threads.empty()) {
        if (type)
            DetermineItemType(m_disk, item, m_engine.Progress.DetermineFileTypes != 0, m_window);
        m_report(item);
        return;
    }
    if (!ReportUntilHeld(Capacity - 1)) {
        ReportByName(item, type);
        return;
    }
    bool wake = false;
    {
        std::lock_guard<std::mutex> hold(m_lock);
        Slot& slot = m_slots[m_tail % Capacity];
        slot.Item = std::move(item);
        if (record != nullptr)
            slot.Record.assign(record, record + m_disk.MftRecordSize);
        else
            slot.Record.clear();
        slot.Type = type;
        slot.Typed = !type;
        if (!type)
            m_readyCount.fetch_add(1, std::memory_order_relaxed);
        slot.Dropped = false;
        slot.Passed = false;
        ++m_tail;
        wake = type && m_idleTypists != 0 && m_tail - m_nextToType >= WakeBatch;
    }
    if (wake) {
        m_waitingSince = 0;
        m_typistsWake.notify_one();
    } else if (type && m_waitingSince == 0) {
        m_waitingSince = ondrevo::platform::MonotonicMilliseconds();
    }
}

void CItemTypingQueue::ReportTyped()
{
    // Only the walk's thread moves the head and the tail. Without an item made ready since the last
    // look, nor a stop, the front is as it was: no need to take the lock.
    if (m_stopped || m_threads.empty() || m_head == m_tail)
        return;
    if (m_waitingSince != 0 && ondrevo::platform::MonotonicMilliseconds() - m_waitingSince >= LongestWaitMs) {
        // Threads busy with earlier items take these next; idle ones need waking.
        m_waitingSince = 0;
        std::lock_guard<std::mutex> hold(m_lock);
        if (m_idleTypists != 0)
            m_typistsWake.notify_all();
    }
    const uint64_t ready = m_readyCount.load(std::memory_order_relaxed);
    if (ready == m_readySeen && !m_engine.Progress.IsCancelled())
        return;
    m_readySeen = ready;
    ReportUntilHeld(Capacity);
}

bool CItemTypingQueue::Drain()
{
    if (m_stopped)
        return false;
    return m_threads.empty() || ReportUntilHeld(0);
}

void CItemTypingQueue::ReportHeldAfterStop()
{
    // The items held are the walk's alone from here on, and reported before the threads are waited
    // for: a thread may be inside a read of a failing disk, and what was found is shown all the same.
    {
        std::lock_guard<std::mutex> hold(m_lock);
        m_stop = true;
    }
    m_typistsWake.notify_all();
    m_stopped = true;
    for (;;) {
        FoundItem item;
        bool typed = false;
        bool type = false;
        {
            std::lock_guard<std::mutex> hold(m_lock);
            if (m_head == m_tail)
                break;
            Slot& slot = m_slots[m_head++ % Capacity];
            if (slot.Typed && slot.Dropped)
                continue;
            item = std::move(slot.Item);
            typed = slot.Typed && !slot.Passed;
            type = slot.Type;
        }
        if (typed)
            m_report(item);
        else
            ReportByName(item, type);
    }
    JoinThreads();
}

void CItemTypingQueue::ReportByName(FoundItem& item, bool type)
{
    if (type)
        DetermineItemType(m_disk, item, false, m_window);
    m_report(item);
}
