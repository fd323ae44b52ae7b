// CMFTEntry on the records of an in-memory NTFS volume whose $MFT is the input: fixups, attributes,
// attribute lists (their extension records come from the same $MFT), run lists, resident, sparse and
// compressed streams, folder listings and paths.
//
// The volume has 512-byte clusters and 1024-byte records; the input starts at cluster 2, where the
// boot sector places $MFT, and the clusters after it hold whatever the input holds there.
//
// Sizes in a record are outside input, so the harness holds each parse to what a record can claim:
// no single allocation above an attribute list's 1 MiB and a little, and no resident stream longer
// than its record. A record that makes the parser allocate what its lists or values merely state
// is a finding, as a crash is.
#include "FuzzSupport.h"

#include "foundation/ByteOrder.h"

#include <atomic>

#if defined(__SANITIZE_ADDRESS__)
#define MFT_ENTRY_ALLOCATION_HOOKS 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define MFT_ENTRY_ALLOCATION_HOOKS 1
#endif
#endif
#ifdef MFT_ENTRY_ALLOCATION_HOOKS
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*)(const volatile void*, size_t),
                                                         void (*)(const volatile void*));
#endif

namespace {

// The most one parse of a record may take at once: the 1 MiB an attribute list may reach, its
// record buffers and a margin.
constexpr size_t kLargestParseAllocation = (1 << 20) + (64 << 10);

std::atomic<bool> g_watching{false};
std::atomic<size_t> g_largest{0};

void NoteAllocation(const volatile void*, size_t size)
{
    if (g_watching.load(std::memory_order_relaxed) && size > g_largest.load(std::memory_order_relaxed))
        g_largest.store(size, std::memory_order_relaxed);
}

void NoteRelease(const volatile void*) {}

void InstallAllocationHooks()
{
#ifdef MFT_ENTRY_ALLOCATION_HOOKS
    static const bool installed = __sanitizer_install_malloc_and_free_hooks(NoteAllocation, NoteRelease) != 0;
    (void)installed;
#endif
}

// Parses one record, trapping where the parse allocates more than a record can claim.
int ParseWatched(CMFTEntry& entry, const uint8_t* record, uint64_t number)
{
    g_largest = 0;
    g_watching = true;
    const int result = entry.Parse(record, number, false);
    g_watching = false;
    if (g_largest.load() > kLargestParseAllocation)
        __builtin_trap();
    return result;
}

// A resident unnamed stream is never longer than the record that holds it.
void CheckResidentSize(CMFTEntry& entry, size_t recordBytes)
{
    bool anyData = false;
    for (const MftAttribute& attribute : entry.Attributes())
        if (attribute.Type == AttrData && attribute.NameLength == 0) {
            if (attribute.NonResident)
                return;
            anyData = true;
        }
    if (anyData && entry.GetDataSize() > recordBytes)
        __builtin_trap();
}

constexpr uint64_t kVolumeSectors = 8192; // 4 MiB
constexpr uint64_t kMftOffset = 1024;

std::vector<uint8_t> BootSector()
{
    std::vector<uint8_t> boot(512);
    const uint8_t jump[] = {0xEB, 0x52, 0x90, 'N', 'T', 'F', 'S', ' ', ' ', ' ', ' '};
    std::copy(std::begin(jump), std::end(jump), boot.begin());
    ondrevo::StoreU16LE(&boot[0x0B], 512);
    boot[0x0D] = 1; // sectors per cluster
    ondrevo::StoreU64LE(&boot[0x28], kVolumeSectors);
    ondrevo::StoreU64LE(&boot[0x30], 2); // $MFT cluster
    boot[0x40] = 0xF6;                   // 1024-byte records
    boot[0x44] = 0xF4;                   // 4096-byte index blocks
    boot[510] = 0x55;
    boot[511] = 0xAA;
    return boot;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1024 || size > kVolumeSectors * 512 - kMftOffset)
        return 0;
    static const std::vector<uint8_t> boot = BootSector();
    fuzzsupport::CMemoryImage image(kVolumeSectors * 512);
    image.Write(0, boot.data(), boot.size());
    image.Write(kMftOffset, data, size);
    DiskSource source;
    source.Kind = DiskSourceKind::LogicalDiskImage;
    source.ImagePath = image.Path();
    CLogicalDisk disk;
    if (disk.Open(source) != 0 || disk.GetFileSystem() != FileSystemKind::NTFS)
        __builtin_trap(); // the fixed boot sector always opens
    disk.OpenMFTFile();
    InstallAllocationHooks();
    std::vector<uint8_t> record(1024);
    CMFTEntry entry(&disk);
    for (uint64_t number = 0; number < size / 1024; ++number) {
        std::copy_n(data + number * 1024, 1024, record.begin());
        if (ParseWatched(entry, record.data(), number) == 0) {
            CheckResidentSize(entry, record.size());
            fuzzsupport::ExerciseRecord(entry);
        }
        if (disk.ReadMFTEntry(record.data(), number, true) == 0)
            entry.IsDeletedRecord(record.data(), record.size());
    }
    return 0;
}
