#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "disk/FoundItem.h"

class CLogicalDisk;
class CMFTEntry;
class CSearchEngine;

// Types the files a file-system walk finds on a few threads of their own while the walk goes on,
// and hands every item back to the walk's thread in the order the walk added it, typed as the walk
// would have typed it. Content detection reads each file's first bytes, which would hold the walk
// up. The queue holds a bounded number of items: the walk waits while it is full. Idle typing
// threads are woken for a batch of items, or once an item has waited a short while, and the walk
// hands over what is typed at each of its steps (ReportTyped), so that the search shows an item soon
// after it was found. Once the search is
// stopped, every item held is handed over at the walk's next call, typed or by its name only.
// Without threads (none asked for, the debug log on, types by name only, no thread to be had) each
// item is typed and handed back as it is added.
class CItemTypingQueue
{
public:
    // Called on the walk's thread for each item in turn.
    using Report = std::function<void(FoundItem& item)>;

    // Items held at most, typed or not.
    static constexpr size_t Capacity = 256;

    CItemTypingQueue(CSearchEngine& engine, CLogicalDisk& disk, Report report);
    ~CItemTypingQueue();
    CItemTypingQueue(const CItemTypingQueue&) = delete;
    CItemTypingQueue& operator=(const CItemTypingQueue&) = delete;

    // The typing threads worth running on this machine beside the walk and its readers.
    static unsigned ThreadsForMachine();

    // Starts the typing threads the engine's TypingThreads asks for, for the disk's walk (the disk
    // open, an NTFS volume's $MFT parsed).
    void Start();
    // Takes the item (moved from) and, once every item added before it has been reported, reports
    // it, typed first when `type`. record: the bytes of an NTFS item's record where the walk holds
    // them, so that a typing thread need not read them again. Reports what is ready; waits while
    // the queue is full. Once the search is stopped, the items held and this one are reported at
    // once, those not typed yet by their names only.
    void Add(FoundItem& item, bool type, const uint8_t* record = nullptr);
    // Reports the items at the front that are typed, without waiting; after a stop, every item
    // held. Cheap when nothing is held: the walk calls it at each of its steps.
    void ReportTyped();
    // Reports every item held, in order: false when the search was stopped (the items held are
    // reported all the same, those not typed yet by their names only).
    bool Drain();
    // Ends the threads, dropping what was not reported; items added later are typed and reported
    // as they come.
    void Stop();

    // Tests: called on a typing thread as it begins to type an item (the thread's copy of it).
    std::function<void(const FoundItem& item)> TypingStarts;

private:
    struct Slot
    {
        FoundItem Item;
        std::vector<uint8_t> Record; // empty: read when the item is typed
        bool Type = false;           // to be typed
        bool Typed = false;          // ready to be reported
        bool Dropped = false;        // typing failed: not reported, as a walk drops a record that fails
        bool Passed = false;         // passed over by a typing thread after a stop: typed by name
    };
    // What one typing thread reads with: the detection window and its own parse of $MFT.
    struct Typist
    {
        std::vector<uint8_t> Window;
        std::unique_ptr<CMFTEntry> Mft;
    };

    void Run(Typist& typist);
    // Reports the items at the front that are typed, waiting for their typing while more than
    // `held` items are held; false when the search was cancelled (every item held is reported then).
    bool ReportUntilHeld(size_t held);
    // After a stop: reports every item held, in order, those not typed by their names only (an item
    // a thread is typing too), then ends the typing threads. Called on the walk's thread without the
    // lock.
    void ReportHeldAfterStop();
    // A slot's typing is over; callers hold m_lock.
    void MarkTyped(Slot& slot);
    // Ends the typing threads, each once it has typed the item it holds.
    void JoinThreads();
    // Types an item on the walk's thread by its name only, and reports it.
    void ReportByName(FoundItem& item, bool type);
    // Whether an item waits to be typed; moves past the items that need no typing. Callers hold m_lock.
    bool ItemToType();

    CSearchEngine& m_engine;
    CLogicalDisk& m_disk;
    Report m_report;
    std::vector<uint8_t> m_window; // the detection window of items typed as they are added
    std::vector<std::unique_ptr<Typist>> m_typists;
    std::vector<std::thread> m_threads;

    std::mutex m_lock;
    std::condition_variable m_typistsWake; // an item to type, or the end
    std::condition_variable m_walkWake;    // the front item was typed
    std::vector<Slot> m_slots;             // a ring of Capacity items
    uint64_t m_head = 0;                   // the next item to report
    uint64_t m_tail = 0;                   // the next item added
    uint64_t m_nextToType = 0;
    unsigned m_idleTypists = 0;
    // Items made ready (typed, or added needing no typing) so far, and as the walk last saw it.
    std::atomic<uint64_t> m_readyCount{0};
    uint64_t m_readySeen = 0;
    // When the oldest item added since the last wake-up was added (milliseconds; 0: none waits).
    int64_t m_waitingSince = 0;
    bool m_walkWaiting = false;
    bool m_stop = false;
    // Set once the items held were reported after a stop: what comes later is typed by name only.
    bool m_stopped = false;
};
