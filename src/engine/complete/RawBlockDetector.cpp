/*
 * Runs content detection over one block of clusters at a time, on the thread that read that block,
 * and stores what it found in that thread's slot for the raw pass to pick up in volume order.
 * Allocate gives each slot its own reader window, and it must run before any Prepare call for that
 * slot. Prepare skips clusters that the cheap byte tests rule out. For the rest it opens a reader
 * through OpenAt, which serves the block's bytes from memory and reads only what lies beyond them.
 * Every thread shares the ZIP-name memo and the compound-file claims.
 */
#include "engine/complete/RawBlockDetector.h"

#include <algorithm>
#include <memory>

#include "engine/SearchProgress.h"
#include "engine/complete/BlockFirstSource.h"
#include "filesystems/DataReader.h"
#include "formats/FileTypes.h"
#include "formats/detect/DetectFileType.h"
#include "foundation/ByteOrder.h"

namespace {

// The view content detection and sizing may look over.
constexpr uint32_t DetectionViewBytes = 0x4000000;
// A "." name padded with blanks.
constexpr uint32_t DotNameLow = 0x2020202E;
constexpr uint32_t DotNameHigh = 0x20202020;
constexpr uint16_t BootSignature = 0xAA55;

} // namespace

CRawBlockDetector::CRawBlockDetector(int handle, const ClusterGeometry& geometry, uint64_t clustersPerBlock,
                                     const SearchProgress& progress, bool bootSectorsFirst)
    : m_handle(handle), m_geometry(geometry), m_clustersPerBlock(clustersPerBlock), m_progress(progress),
      m_bootSectorsFirst(bootSectorsFirst)
{
}

void CRawBlockDetector::Allocate(size_t slots)
{
    m_slots.resize(slots);
    for (Slot& slot : m_slots)
        slot.Window = NewWindow();
}

std::unique_ptr<CReaderWindow> CRawBlockDetector::NewWindow()
{
    return std::make_unique<CReaderWindow>(WindowBytes);
}

void CRawBlockDetector::Prepare(size_t slot, uint64_t block, const uint8_t* bytes, uint64_t knownBytes)
{
    Slot& into = m_slots[slot];
    // Cleared first, so a block that lies past the end, or a cancel, never leaves the list of the
    // slot's previous block behind.
    into.Detected.clear();
    // For example, with First 2 and 256 clusters per block, block 3 starts at cluster 2 + 3 * 256
    // = 770.
    const uint64_t first = m_geometry.First + block * m_clustersPerBlock;
    if (first >= m_geometry.End)
        return;
    // The last block may be short: with End 900, block 3 above covers only 900 - 770 = 130
    // clusters.
    const uint64_t clusters = std::min(m_clustersPerBlock, m_geometry.End - first);
    const RawBlock held{bytes, m_geometry.ByteOf(first), knownBytes};
    for (uint64_t i = 0; i < clusters; ++i) {
        if (m_progress.IsCancelled())
            return;
        // Most clusters hold nothing detection could name; they are ruled out here without a reader.
        const uint8_t* at = bytes + i * m_geometry.ClusterBytes;
        // A boot-signature sector is passed over only when bootSectorsFirst is set; a folder start
        // or a cluster the signature test rejects is never given a reader.
        if ((m_bootSectorsFirst && EndsInBootSignature(at)) || IsFolderStart(at) || !MayDetectFileType(at))
            continue;
        DetectedCluster found;
        found.Index = i;
        try {
            CDataReader reader;
            OpenAt(reader, m_handle, m_geometry, held, first + i, *into.Window);
            // Detection may read past the cluster and past the block; the memo and the claims it
            // is given are shared by all reading threads.
            theFileTypes.DetectType(reader, &found.Type, &found.Extension, &m_zipNames, &m_compoundFiles);
            found.LittleEndian = reader.IsLittleEndian();
        } catch (...) {
            found.Type = nullptr;
            // A fault is kept as a Failed entry, so that the raw pass logs the cluster instead of
            // losing it silently.
            found.Failed = true;
        }
        // Only named or failed clusters are stored, in ascending Index order, which the raw pass
        // depends on to match entries to clusters one by one.
        if (found.Type != nullptr || found.Failed)
            into.Detected.push_back(std::move(found));
    }
}

bool CRawBlockDetector::IsFolderStart(const uint8_t* bytes)
{
    return ondrevo::LoadU32LE(bytes) == DotNameLow && ondrevo::LoadU32LE(bytes + 4) == DotNameHigh;
}

bool CRawBlockDetector::EndsInBootSignature(const uint8_t* sector)
{
    // Offset 510 holds the last two bytes of a 512-byte sector.
    return ondrevo::LoadU16LE(sector + 510) == BootSignature;
}

void CRawBlockDetector::OpenAt(CDataReader& reader, int handle, const ClusterGeometry& geometry,
                               const RawBlock& block, uint64_t cluster, CReaderWindow& window)
{
    reader.AttachWindowSource(
        std::make_unique<CBlockFirstSource>(handle, block.Start, block.Bytes, block.Known), window);
    // The view starts at the cluster's first byte and is limited both by the detection bound and
    // by the volume's size.
    reader.SetView(geometry.ByteOf(cluster), DetectionViewBytes, geometry.VolumeBytes);
}
