// CMFTEntry on the records of an in-memory NTFS volume whose $MFT is the input: fixups, attributes,
// attribute lists (their extension records come from the same $MFT), run lists, resident, sparse and
// compressed streams, folder listings and paths.
//
// The volume has 512-byte clusters and 1024-byte records; the input starts at cluster 2, where the
// boot sector places $MFT, and the clusters after it hold whatever the input holds there.
#include "FuzzSupport.h"

#include "foundation/ByteOrder.h"

namespace {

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
    std::vector<uint8_t> record(1024);
    CMFTEntry entry(&disk);
    for (uint64_t number = 0; number < size / 1024; ++number) {
        std::copy_n(data + number * 1024, 1024, record.begin());
        if (entry.Parse(record.data(), number, false) == 0)
            fuzzsupport::ExerciseRecord(entry);
        if (disk.ReadMFTEntry(record.data(), number, true) == 0)
            entry.IsDeletedRecord(record.data(), record.size());
    }
    return 0;
}
