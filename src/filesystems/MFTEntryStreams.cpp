#include "filesystems/MFTEntry.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "disk/LogicalDisk.h"
#include "filesystems/Lznt1.h"
#include "foundation/LogFile.h"

using ondrevo::CBoundedBytes;

namespace {

constexpr uint64_t ClustersPerUnit = 16;
constexpr size_t ReadBufferSize = 0x100000;         // the largest single request
constexpr uint64_t RecordCacheLimit = 0x100000;     // $MFT records are read 1 MiB at a time: as fast as
                                                    // larger pieces, and a scan stays small in memory
constexpr uint64_t AttributeSizeLimit = 0x10000000; // whole attributes (index allocations, bitmaps)
// An attribute list names attributes of one file, 32 bytes or more each: NTFS keeps it below 256 KiB.
constexpr uint64_t AttributeListLimit = 0x100000;
// Far beyond any volume; a run list that adds up to more is damaged and is cut there.
constexpr uint64_t VcnLimit = 1ull << 48;

// Adds bytes [start, end) to the ranges, joining a range that continues the last one.
void AddRange(std::vector<UnreadableRun>& ranges, uint64_t start, uint64_t end, int error)
{
    if (end <= start)
        return;
    if (!ranges.empty() && ranges.back().End >= start && ranges.back().Start <= start) {
        ranges.back().End = std::max(ranges.back().End, end);
        return;
    }
    ranges.push_back(UnreadableRun{start, end, error});
}

} // namespace

uint64_t CMFTEntry::GetStreamSizes(uint32_t type, const std::wstring& name, uint64_t* initialized,
                                   uint64_t* allocated) const
{
    uint64_t data = 0, init = 0, alloc = 0;
    for (const MftAttribute& attribute : m_attributes) {
        if (attribute.Type != type || !NameEquals(attribute, name))
            continue;
        if (attribute.NonResident) {
            data = std::max(data, attribute.DataSize);
            init = std::max(init, attribute.InitializedSize);
            alloc = std::max(alloc, attribute.AllocatedSize);
        } else {
            const uint64_t held = ResidentValueBytes(attribute);
            data = std::max(data, held);
            init = std::max(init, held);
            alloc = std::max(alloc, held);
        }
    }
    if (initialized)
        *initialized = init;
    if (allocated)
        *allocated = alloc;
    return data;
}

uint64_t CMFTEntry::ResidentValueBytes(const MftAttribute& attribute) const
{
    // A value length that runs past the record is damage: the value ends where the record does.
    const uint64_t size = m_records[attribute.Buffer].size();
    const uint64_t start = static_cast<uint64_t>(attribute.Offset) + attribute.ValueOffset;
    return start < size ? std::min<uint64_t>(attribute.ValueLength, size - start) : 0;
}

const MftAttribute* CMFTEntry::FirstNamed(uint32_t type, const std::wstring& name) const
{
    for (const MftAttribute& attribute : m_attributes)
        if (attribute.Type == type && NameEquals(attribute, name))
            return &attribute;
    return nullptr;
}

CMFTEntry::StreamCache& CMFTEntry::Cache(const std::wstring& name)
{
    if (name.empty())
        return m_unnamed;
    for (StreamCache& cache : m_named)
        if (cache.Name == name)
            return cache;
    m_named.emplace_back();
    m_named.back().Name = name;
    return m_named.back();
}

uint64_t CMFTEntry::GetStreamSize(const std::wstring& name)
{
    StreamCache& cache = Cache(name);
    if (cache.DataSize == ~0ull)
        cache.DataSize = GetStreamSizes(AttrData, name, &cache.InitializedSize, nullptr);
    return cache.DataSize;
}

int CMFTEntry::DecodeRunList(const CBoundedBytes& bytes, uint64_t position, uint64_t end,
                             std::vector<NtfsRun>& runs)
{
    // The list ends at a zero header or at the end of its attribute, whichever comes first.
    end = std::min<uint64_t>(end, bytes.Size());
    try {
        while (position < end) {
            uint8_t header = bytes.U8(position++);
            if (header == 0)
                return 0;
            unsigned lengthSize = header & 0x0F;
            unsigned offsetSize = header >> 4;
            if (lengthSize > 8 || offsetSize > 8) {
                position += (lengthSize <= 8 ? lengthSize : 0) + (offsetSize <= 8 ? offsetSize : 0);
                continue;
            }
            uint64_t length = 0;
            for (unsigned i = 0; i < lengthSize; ++i)
                length |= static_cast<uint64_t>(bytes.U8(position + i)) << (8 * i);
            position += lengthSize;
            uint64_t offset = 0;
            for (unsigned i = 0; i < offsetSize; ++i)
                offset |= static_cast<uint64_t>(bytes.U8(position + i)) << (8 * i);
            if (offsetSize > 0 && offsetSize < 8 && (offset >> (8 * offsetSize - 1)) & 1)
                offset |= ~0ull << (8 * offsetSize); // sign extension
            position += offsetSize;
            runs.push_back({length, static_cast<int64_t>(offset)});
        }
    } catch (const std::bad_alloc&) {
        return -1;
    }
    return 0;
}

int CMFTEntry::GetRuns(uint32_t type, const std::wstring& name, std::vector<NtfsRun>& runs) const
{
    runs.clear();
    for (const MftAttribute& attribute : m_attributes) {
        if (attribute.Type != type || !attribute.NonResident || !NameEquals(attribute, name))
            continue;
        runs.push_back({0, -1});
        uint64_t start = static_cast<uint64_t>(attribute.Offset) + attribute.RunListOffset;
        uint64_t end = static_cast<uint64_t>(attribute.Offset) + attribute.Length;
        if (DecodeRunList(BytesOf(attribute), start, end, runs) != 0)
            return -3;
    }
    return 0;
}

const std::vector<NtfsRun>& CMFTEntry::GetDataRuns()
{
    if (!m_unnamed.RunsBuilt)
        BuildStreamMap(m_unnamed);
    return m_unnamed.Runs;
}

uint64_t CMFTEntry::GetFirstCluster() const
{
    for (const MftAttribute& attribute : m_attributes) {
        if (attribute.Type != AttrData || attribute.NameLength != 0)
            continue;
        if (!attribute.NonResident)
            return 0;
        std::vector<NtfsRun> runs;
        uint64_t start = static_cast<uint64_t>(attribute.Offset) + attribute.RunListOffset;
        DecodeRunList(BytesOf(attribute), start, static_cast<uint64_t>(attribute.Offset) + attribute.Length,
                      runs);
        return runs.empty() ? 0 : static_cast<uint64_t>(runs.front().Delta);
    }
    return 0;
}

int CMFTEntry::BuildStreamMap(StreamCache& cache)
{
    int result = GetRuns(AttrData, cache.Name, cache.Runs);
    cache.Map.clear();
    cache.Cut = false;
    uint64_t vcn = 0;
    int64_t lcn = 0;
    for (const NtfsRun& run : cache.Runs) {
        if (run.IsMarker()) {
            lcn = 0;
            continue;
        }
        if (run.Length > VcnLimit - vcn) {
            cache.Cut = true;
            break;
        }
        bool sparse = run.Delta == 0;
        if (!sparse)
            lcn = static_cast<int64_t>(static_cast<uint64_t>(lcn) + static_cast<uint64_t>(run.Delta));
        if (run.Length != 0)
            cache.Map.push_back({vcn, run.Length, lcn, sparse});
        vcn += run.Length;
    }
    cache.MappedClusters = vcn;
    cache.RunsBuilt = true;
    return result;
}

CMFTEntry::StreamHold CMFTEntry::StreamHeldBytes(const std::wstring& name)
{
    StreamHold hold;
    const MftAttribute* first = FirstNamed(AttrData, name);
    if (first == nullptr)
        return hold;
    if (!first->NonResident) {
        // A value longer than its attribute runs into what follows it in the record.
        hold.Resident = true;
        hold.Stated = first->ValueLength;
        const uint64_t room = first->Length > first->ValueOffset ? first->Length - first->ValueOffset : 0;
        hold.Mapped = std::min(room, ResidentValueBytes(*first));
        hold.Held = std::min(hold.Stated, hold.Mapped);
        return hold;
    }
    hold.Stated = GetStreamSizes(AttrData, name, &hold.Initialized, &hold.Allocated);
    StreamCache& cache = Cache(name);
    if (!cache.RunsBuilt)
        BuildStreamMap(cache);
    // Only sparse and compressed streams have runs without clusters (holes).
    constexpr uint16_t HoleFlags = 0x8000 | 0x00FF;
    bool mayHaveHoles = false;
    for (const MftAttribute& attribute : m_attributes)
        if (attribute.Type == AttrData && attribute.NonResident && NameEquals(attribute, name))
            mayHaveHoles = mayHaveHoles || (attribute.Flags & HoleFlags) != 0;
    // The runs map the stream up to the first one that cannot be: a run before or past the volume,
    // or a hole in a stream that has none. What a damaged list names after it is not the stream's.
    const uint64_t volumeClusters = VolumeClusters();
    uint64_t mapped = 0;
    for (const VcnExtent& extent : cache.Map) {
        const bool onVolume = extent.Lcn >= 0 && extent.Clusters <= volumeClusters &&
                              static_cast<uint64_t>(extent.Lcn) <= volumeClusters - extent.Clusters;
        if (extent.Vcn != mapped || !(extent.Sparse ? mayHaveHoles : onVolume))
            break;
        mapped += extent.Clusters;
    }
    const uint64_t clusterSize = ClusterSize();
    if (clusterSize != 0)
        hold.Mapped = mapped > UINT64_MAX / clusterSize ? UINT64_MAX : mapped * clusterSize;
    hold.Held = hold.Stated;
    if (hold.Stated > hold.Allocated || hold.Stated > hold.Mapped)
        hold.Held = std::min({hold.Stated, hold.Mapped, hold.Initialized});
    return hold;
}

uint64_t CMFTEntry::ClusterSize() const
{
    return m_disk ? static_cast<uint64_t>(m_disk->SectorsPerCluster) * m_disk->SectorSize : 0;
}

uint64_t CMFTEntry::VolumeClusters() const
{
    // A source cut short ends the volume's runs early; the reads find where (ReadClustersChecked).
    return m_disk ? std::max(m_disk->ClusterCount, m_disk->ClaimedClusterCount) : 0;
}

uint8_t* CMFTEntry::Scratch(size_t size)
{
    if (m_scratch.size() < size)
        m_scratch.resize(size);
    return m_scratch.data();
}

void CMFTEntry::MarkUnread(uint64_t start, uint64_t end, int error)
{
    if (end <= start)
        return;
    m_lastReadComplete = false;
    AddRange(m_lastUnread, start, end, error);
}

bool CMFTEntry::ReadClustersChecked(int64_t lcn, uint64_t clusters, uint8_t* buffer,
                                    std::vector<UnreadableRun>& failed)
{
    failed.clear();
    const uint64_t clusterSize = ClusterSize();
    // Clusters from a damaged run list may lie before or past the volume: they are never read.
    const uint64_t volumeClusters = VolumeClusters();
    const bool inside = m_disk && lcn >= 0 && clusters <= volumeClusters &&
                        static_cast<uint64_t>(lcn) <= volumeClusters - clusters && clusters <= 0xFFFFFFFF;
    if (!inside) {
        std::memset(buffer, 0, clusters * clusterSize);
        AddRange(failed, 0, clusters * clusterSize, 0);
        return false;
    }
    // The disk reads again, sector by sector, what fails: only sectors that fail alone are zeros.
    int result = m_disk->ReadClusters(static_cast<uint64_t>(lcn), static_cast<uint32_t>(clusters), buffer,
                                      &m_diskUnread);
    if (result == 0)
        return true;
    if (result == SectorsUnreadable) {
        failed = m_diskUnread;
        const uint64_t volumeStart = static_cast<uint64_t>(lcn) * clusterSize;
        for (const UnreadableRun& run : m_diskUnread)
            AddRange(m_volumeUnread, volumeStart + run.Start, volumeStart + run.End, run.Error);
        return false;
    }
    // The source ends inside the read (an image cut short, a partition past its disk's end): the
    // clusters before its end are found by halving and read, the rest are zeros.
    uint64_t read = 0;       // clusters from the first that are in the buffer
    uint64_t end = clusters; // a read from `read` up to here fails
    while (end - read > 1) {
        const uint64_t middle = read + (end - read) / 2;
        result = m_disk->ReadClusters(static_cast<uint64_t>(lcn) + read, static_cast<uint32_t>(middle - read),
                                      buffer + read * clusterSize, &m_diskUnread);
        if (result != 0 && result != SectorsUnreadable) {
            end = middle;
            continue;
        }
        const uint64_t volumeStart = (static_cast<uint64_t>(lcn) + read) * clusterSize;
        for (const UnreadableRun& run : m_diskUnread) {
            AddRange(failed, read * clusterSize + run.Start, read * clusterSize + run.End, run.Error);
            AddRange(m_volumeUnread, volumeStart + run.Start, volumeStart + run.End, run.Error);
        }
        read = middle;
    }
    std::memset(buffer + read * clusterSize, 0, (clusters - read) * clusterSize);
    AddRange(failed, read * clusterSize, clusters * clusterSize, 0);
    return false;
}

int CMFTEntry::ReadStream(const std::wstring& name, uint8_t* destination, size_t capacity, uint64_t offset,
                          uint32_t count, const std::atomic<int32_t>* cancel)
{
    StartRead();
    if (count > capacity)
        return -1;
    uint64_t size = GetStreamSize(name);
    if (offset >= size || count > size - offset)
        return -2;
    StreamCache& cache = Cache(name);
    const MftAttribute* first = FirstNamed(AttrData, name);
    if (!first)
        return -2;
    if (!first->NonResident) {
        if (first->ValueOffset == 0 || first->ValueOffset > LargestValueOffset)
            return -6;
        const std::vector<uint8_t>& record = m_records[first->Buffer];
        uint64_t value = static_cast<uint64_t>(first->Offset) + first->ValueOffset;
        if (value > record.size())
            return -7;
        // Another attribute of the name may be longer than this value: its bytes stay zero.
        const uint64_t held = ResidentValueBytes(*first);
        uint64_t available = offset < held ? held - offset : 0;
        uint64_t copied = std::min<uint64_t>(available, count);
        if (copied > 0)
            std::memcpy(destination, record.data() + value + offset, copied);
        std::memset(destination + copied, 0, count - copied);
        MarkUnread(copied, count, 0);
        return 0;
    }
    if (!cache.RunsBuilt && BuildStreamMap(cache) != 0)
        return -3;
    if (cancel && cancel->load())
        return 0;
    if (ClusterSize() == 0)
        return -4;
    // The attribute's own header says how its clusters are stored.
    const bool compressed = StoredCompressed(*first);
    if (name.empty())
        NoteCompressionFlags(compressed);
    if (compressed) {
        if (int result = ReadCompressed(cache, destination, offset, count, cancel); result != 0)
            return result;
    } else {
        ReadPlain(cache, destination, offset, count, cancel);
    }
    if (cancel && cancel->load())
        return 0;
    if (cache.InitializedSize < offset + count) {
        uint64_t from = std::max(cache.InitializedSize, offset);
        std::memset(destination + (from - offset), 0, offset + count - from);
    }
    return 0;
}

void CMFTEntry::ReadPlain(const StreamCache& cache, uint8_t* destination, uint64_t offset, uint32_t count,
                          const std::atomic<int32_t>* cancel)
{
    const uint64_t clusterSize = ClusterSize();
    uint64_t position = offset;
    const uint64_t end = offset + count;
    auto extent = std::upper_bound(cache.Map.begin(), cache.Map.end(), position / clusterSize,
                                   [](uint64_t vcn, const VcnExtent& e) { return vcn < e.Vcn; });
    if (extent != cache.Map.begin())
        --extent;
    while (position < end) {
        if (cancel && cancel->load())
            return;
        uint64_t vcn = position / clusterSize;
        while (extent != cache.Map.end() && extent->Vcn + extent->Clusters <= vcn)
            ++extent;
        uint8_t* out = destination + (position - offset);
        if (extent == cache.Map.end() || extent->Vcn > vcn) {
            // No run maps this part of the stream.
            uint64_t gapEnd = extent == cache.Map.end() ? end : std::min(end, extent->Vcn * clusterSize);
            std::memset(out, 0, gapEnd - position);
            MarkUnread(position - offset, gapEnd - offset, 0);
            position = gapEnd;
            continue;
        }
        uint64_t pieceEnd = std::min(end, (extent->Vcn + extent->Clusters) * clusterSize);
        if (extent->Sparse) {
            std::memset(out, 0, pieceEnd - position);
            position = pieceEnd;
            continue;
        }
        if (!m_disk || extent->Lcn < 0 || extent->Clusters > VolumeClusters() ||
            static_cast<uint64_t>(extent->Lcn) > VolumeClusters() - extent->Clusters) {
            // A run that reaches before or past the volume is damage: none of its clusters is read.
            std::memset(out, 0, pieceEnd - position);
            MarkUnread(position - offset, pieceEnd - offset, 0);
            position = pieceEnd;
            continue;
        }
        int64_t lcn = LcnAt(*extent, vcn);
        uint64_t within = position % clusterSize;
        uint64_t wholeClusters = (pieceEnd - position) / clusterSize;
        if (within == 0 && wholeClusters > 0) {
            ReadClustersChecked(lcn, wholeClusters, out, m_clusterUnread);
            for (const UnreadableRun& run : m_clusterUnread)
                MarkUnread(position - offset + run.Start, position - offset + run.End, run.Error);
            position += wholeClusters * clusterSize;
            continue;
        }
        // A partial cluster goes through this entry's own buffer; what failed outside the part
        // taken is not this read's loss.
        uint8_t* buffer = Scratch(clusterSize);
        ReadClustersChecked(lcn, 1, buffer, m_clusterUnread);
        uint64_t take = std::min(pieceEnd - position, clusterSize - within);
        std::memcpy(out, buffer + within, take);
        for (const UnreadableRun& run : m_clusterUnread) {
            const uint64_t from = std::max(run.Start, within);
            const uint64_t to = std::min(run.End, within + take);
            if (from < to)
                MarkUnread(position - offset + (from - within), position - offset + (to - within), run.Error);
        }
        position += take;
    }
}

int CMFTEntry::ReadCompressed(const StreamCache& cache, uint8_t* destination, uint64_t offset, uint32_t count,
                              const std::atomic<int32_t>* cancel)
{
    const uint64_t clusterSize = ClusterSize();
    const uint64_t unitSize = ClustersPerUnit * clusterSize;
    if (unitSize > ReadBufferSize)
        return -4;
    try {
        m_work.resize(unitSize);
    } catch (const std::bad_alloc&) {
        return -1;
    }
    uint8_t* unit = Scratch(unitSize);
    const uint64_t end = offset + count;
    for (uint64_t unitStart = offset / unitSize * unitSize; unitStart < end; unitStart += unitSize) {
        if (cancel && cancel->load())
            return 0;
        // Unit k covers VCN 16k to 16k + 15 across run boundaries: all 16 allocated means stored,
        // some means compressed into those, none means sparse.
        const uint64_t firstVcn = unitStart / clusterSize;
        auto extent = std::upper_bound(cache.Map.begin(), cache.Map.end(), firstVcn,
                                       [](uint64_t vcn, const VcnExtent& e) { return vcn < e.Vcn; });
        if (extent != cache.Map.begin())
            --extent;
        uint64_t allocated = 0;
        bool mapped = true;
        m_unitUnread.clear();
        for (uint64_t vcn = firstVcn; vcn < firstVcn + ClustersPerUnit;) {
            while (extent != cache.Map.end() && extent->Vcn + extent->Clusters <= vcn)
                ++extent;
            if (extent == cache.Map.end() || extent->Vcn > vcn) {
                mapped = false;
                break;
            }
            uint64_t take = std::min(firstVcn + ClustersPerUnit, extent->Vcn + extent->Clusters) - vcn;
            if (!extent->Sparse) {
                ReadClustersChecked(LcnAt(*extent, vcn), take, m_work.data() + allocated * clusterSize,
                                    m_clusterUnread);
                for (const UnreadableRun& run : m_clusterUnread)
                    AddRange(m_unitUnread, allocated * clusterSize + run.Start,
                             allocated * clusterSize + run.End, run.Error);
                allocated += take;
            }
            vcn += take;
        }
        uint64_t from = std::max(offset, unitStart);
        uint64_t to = std::min(end, unitStart + unitSize);
        if (allocated == 0) {
            std::memset(unit, 0, unitSize);
            if (!mapped)
                MarkUnread(from - offset, to - offset, 0);
        } else if (allocated == ClustersPerUnit) {
            // A stored unit: its failed sectors are where they were read.
            std::memcpy(unit, m_work.data(), unitSize);
            for (const UnreadableRun& run : m_unitUnread) {
                const uint64_t lost = std::max(run.Start + unitStart, from);
                const uint64_t lostEnd = std::min(run.End + unitStart, to);
                if (lost < lostEnd)
                    MarkUnread(lost - offset, lostEnd - offset, run.Error);
            }
        } else {
            DecompressLZNT1(unit, unitSize, m_work.data(), allocated * clusterSize);
            // A failed sector of compressed data spoils what decompresses after it: the unit is lost.
            if (!m_unitUnread.empty())
                MarkUnread(from - offset, to - offset, m_unitUnread.front().Error);
        }
        std::memcpy(destination + (from - offset), unit + (from - unitStart), to - from);
    }
    return 0;
}

int CMFTEntry::ReadAttribute(uint32_t type, const std::wstring& name, std::vector<uint8_t>& block)
{
    StartRead();
    uint64_t initialized = 0, allocated = 0;
    GetStreamSizes(type, name, &initialized, &allocated);
    // Sizes come from the disk: nothing larger than the volume (or a sane cap) is allocated.
    if (ClusterSize() == 0 || allocated > AttributeSizeLimit || (m_disk && allocated > m_disk->Size))
        return -1;
    std::vector<NtfsRun> runs;
    if (GetRuns(type, name, runs) != 0)
        return -1;
    return ReadRuns(runs, allocated, allocated, initialized, block);
}

int CMFTEntry::ReadAttributeList(const MftAttribute& list, std::vector<uint8_t>& block)
{
    StartRead();
    const std::wstring name = AttributeName(list);
    uint64_t initialized = 0, allocated = 0;
    const uint64_t dataSize = GetStreamSizes(AttrAttributeList, name, &initialized, &allocated);
    const uint64_t clusterSize = ClusterSize();
    std::vector<NtfsRun> runs;
    if (clusterSize == 0 || GetRuns(AttrAttributeList, name, runs) != 0)
        return -1;
    // Only what the runs hold is read, up to the data size and no further than a list can reach:
    // a stated size is outside input, and the list is read on every parse of its record.
    const uint64_t held = RunBytes(runs, allocated);
    const uint64_t wanted = std::min(dataSize, AttributeListLimit);
    const uint64_t size = std::min(held, (wanted + clusterSize - 1) / clusterSize * clusterSize);
    if (allocated > held || dataSize > size)
        theLog.Printf("Entry 0x%llx: $ATTRIBUTE_LIST states %llu bytes (%llu allocated), its runs hold %llu: "
                      "%llu bytes of it are read",
                      static_cast<unsigned long long>(m_recordNumber),
                      static_cast<unsigned long long>(dataSize), static_cast<unsigned long long>(allocated),
                      static_cast<unsigned long long>(held),
                      static_cast<unsigned long long>(std::min(size, dataSize)));
    if (ReadRuns(runs, allocated, size, initialized, block) != 0)
        return -1;
    if (block.size() > dataSize)
        block.resize(dataSize); // past the data size lie stale entries of a longer list
    return 0;
}

uint64_t CMFTEntry::RunBytes(const std::vector<NtfsRun>& runs, uint64_t allocated) const
{
    // The whole runs that fit in the allocated size, as ReadRuns takes them.
    const uint64_t clusterSize = ClusterSize();
    uint64_t position = 0;
    for (const NtfsRun& run : runs) {
        if (run.IsMarker())
            continue;
        if (run.Length > allocated / clusterSize || run.Length * clusterSize > allocated - position)
            break;
        position += run.Length * clusterSize;
    }
    return position;
}

int CMFTEntry::ReadRuns(const std::vector<NtfsRun>& runs, uint64_t allocated, uint64_t size,
                        uint64_t initialized, std::vector<uint8_t>& block)
{
    const uint64_t clusterSize = ClusterSize();
    try {
        block.assign(size, 0);
    } catch (const std::bad_alloc&) {
        return -1;
    }
    uint64_t position = 0;
    int64_t lcn = 0;
    for (const NtfsRun& run : runs) {
        if (run.IsMarker()) {
            lcn = 0;
            continue;
        }
        if (position >= size || run.Length > allocated / clusterSize)
            break;
        uint64_t bytes = run.Length * clusterSize;
        if (bytes > allocated - position)
            break;
        // A block cut short of the allocated size takes the part of the run that fits.
        const uint64_t clusters = std::min(run.Length, (size - position) / clusterSize);
        if (run.Delta != 0) {
            lcn = static_cast<int64_t>(static_cast<uint64_t>(lcn) + static_cast<uint64_t>(run.Delta));
            ReadClustersChecked(lcn, clusters, block.data() + position, m_clusterUnread);
            for (const UnreadableRun& run : m_clusterUnread)
                MarkUnread(position + run.Start, position + run.End, run.Error);
        }
        position += bytes;
    }
    if (initialized < size)
        std::memset(block.data() + initialized, 0, size - initialized);
    return 0;
}

int CMFTEntry::ReadCached(uint8_t* destination, uint64_t offset, uint32_t count, bool useCache)
{
    StartRead();
    uint64_t size = GetStreamSize(std::wstring());
    if (offset >= size || count > size - offset || count > ReadBufferSize)
        return -1;
    if (useCache) {
        if (m_cacheSize != 0 && m_cacheStart <= offset && offset + count <= m_cacheStart + m_cacheSize)
            return CopyFromCache(destination, offset, count);
        m_cacheSize = 0;
        m_cacheFailed.clear();
    }
    if (!m_unnamed.RunsBuilt && BuildStreamMap(m_unnamed) != 0)
        return -2;
    const uint64_t clusterSize = ClusterSize();
    if (clusterSize == 0)
        return -4;
    const uint64_t vcn = offset / clusterSize;
    auto extent = std::upper_bound(m_unnamed.Map.begin(), m_unnamed.Map.end(), vcn,
                                   [](uint64_t v, const VcnExtent& e) { return v < e.Vcn; });
    if (extent == m_unnamed.Map.begin())
        return -1;
    --extent;
    if (extent->Vcn + extent->Clusters <= vcn)
        return -1; // no run holds the record: nothing stale is handed out as one
    const uint64_t extentEnd = (extent->Vcn + extent->Clusters) * clusterSize;
    if (useCache && !extent->Sparse && offset + count <= extentEnd) {
        uint64_t start = vcn * clusterSize;
        uint64_t clusters =
            std::min(extentEnd - start, std::max(RecordCacheLimit, clusterSize)) / clusterSize;
        if (offset + count <= start + clusters * clusterSize) {
            if (m_cacheCapacity < clusters * clusterSize) {
                // Not zeroed first: the read fills it, and a failed read zeroes it.
                m_cache.reset(new (std::nothrow) uint8_t[clusters * clusterSize]);
                m_cacheCapacity = m_cache ? clusters * clusterSize : 0;
                if (!m_cache)
                    return -3;
            }
            ReadClustersChecked(LcnAt(*extent, vcn), clusters, m_cache.get(), m_cacheFailed);
            m_cacheStart = start;
            m_cacheSize = clusters * clusterSize;
            return CopyFromCache(destination, offset, count);
        }
    }
    // Uncached, or a record that straddles two runs (clusters smaller than a record).
    ReadPlain(m_unnamed, destination, offset, count, nullptr);
    return m_lastReadComplete || CanParseWithout(destination, count, m_lastUnread) ? 0 : -4;
}

int CMFTEntry::CopyFromCache(uint8_t* destination, uint64_t offset, uint32_t count)
{
    // A record whose own bytes could not be read is not handed out, unless a parse can tell their
    // sectors as it tells zeroed ones; the others of the piece are, those beside it on the same
    // cluster too.
    const uint64_t first = offset - m_cacheStart;
    const uint64_t end = first + count;
    std::vector<UnreadableRun>& own = m_recordUnread;
    own.clear();
    for (const UnreadableRun& run : m_cacheFailed)
        if (run.Start < end && first < run.End)
            own.push_back({std::max(run.Start, first) - first, std::min(run.End, end) - first, run.Error});
    const uint8_t* record = m_cache.get() + first;
    if (!own.empty() && !CanParseWithout(record, count, own)) {
        MarkUnread(0, count, own.front().Error);
        return -4;
    }
    for (const UnreadableRun& run : own)
        MarkUnread(run.Start, run.End, run.Error);
    std::memcpy(destination, record, count);
    return 0;
}
