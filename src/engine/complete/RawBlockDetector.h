#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/complete/ClusterGeometry.h"
#include "engine/complete/VolumeBlockReader.h"
#include "filesystems/DataReader.h"
#include "formats/archives/ZipNamesMemo.h"
#include "formats/office/CompoundFileClaims.h"

struct FileType;
struct SearchProgress;

// A block of the volume as the raw pass holds it: its bytes, the volume byte it starts at, and how
// many of its bytes hold what the volume holds.
struct RawBlock
{
    const uint8_t* Bytes = nullptr;
    uint64_t Start = 0;
    uint64_t Known = 0;
};

// A cluster of a block that content detection named, or that detection failed on.
struct DetectedCluster
{
    // The cluster's place in its block.
    uint64_t Index = 0;
    const FileType* Type = nullptr;
    std::wstring Extension;
    // The byte order detection left the reader in, which sizing goes on from.
    bool LittleEndian = true;
    // Detection ended by a fault (Type is null).
    bool Failed = false;
};

// Content detection of the raw pass's blocks, done by the thread that read each block before it is
// handed over. Detection is most of the work per cluster, and it depends on nothing but the volume's
// bytes: run by the reading threads it takes several cores, in whatever order they read, while the
// raw pass takes the blocks and what was found in them in the volume's order and finds the same.
// FAT folder clusters and clusters no signature starts are not looked at.
class CRawBlockDetector final : public CBlockPreparer
{
public:
    // The window content detection and sizing read through.
    static constexpr uint32_t WindowBytes = 0x80000;

    // bootSectorsFirst: the clusters are a whole disk's sectors, and one that ends in the boot
    // signature is looked at only as a boot sector, by the pass, never by content detection.
    CRawBlockDetector(int handle, const ClusterGeometry& geometry, uint64_t clustersPerBlock,
                      const SearchProgress& progress, bool bootSectorsFirst = false);

    // One detection window per slot; throws std::bad_alloc.
    void Allocate(size_t slots);
    // A window of WindowBytes, its pages left untouched until a reader fills them. The readers of
    // one source opened through it in turn share what it holds.
    static std::unique_ptr<CReaderWindow> NewWindow();
    void Prepare(size_t slot, uint64_t block, const uint8_t* bytes, uint64_t knownBytes) override;
    // What detection found in the block in slot, in ascending order of place. Cut short when the
    // search was cancelled meanwhile.
    const std::vector<DetectedCluster>& Detected(size_t slot) const { return m_slots[slot].Detected; }

    // Whether a cluster starts with a "." entry padded with blanks: the first entry of every FAT
    // folder but the root.
    static bool IsFolderStart(const uint8_t* bytes);
    // Whether a 512-byte sector ends in the boot signature 0xAA55.
    static bool EndsInBootSignature(const uint8_t* sector);
    // Opens reader on the volume from cluster on, as far as detection and sizing may look, through
    // window, taking what block holds from it and reading only the rest; what earlier readers of the
    // volume left in the window is not read again.
    static void OpenAt(CDataReader& reader, int handle, const ClusterGeometry& geometry,
                       const RawBlock& block, uint64_t cluster, CReaderWindow& window);

private:
    struct Slot
    {
        std::unique_ptr<CReaderWindow> Window;
        std::vector<DetectedCluster> Detected;
    };

    int m_handle;
    ClusterGeometry m_geometry;
    uint64_t m_clustersPerBlock;
    const SearchProgress& m_progress;
    bool m_bootSectorsFirst;
    // Each filled by the thread reading the slot's block, read by the raw pass once handed over.
    std::vector<Slot> m_slots;
    // What the typing of ZIP members learnt of this source, shared by the reading threads.
    CZipNamesMemo m_zipNames;
    // The sectors compound files' structures were read from, so that headers naming them are not
    // each parsed through them; shared by the reading threads.
    CCompoundFileClaims m_compoundFiles;
};
