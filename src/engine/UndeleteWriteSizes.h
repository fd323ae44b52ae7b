#pragma once

#include <atomic>
#include <cstdint>

#include "engine/ResultSet.h"
#include "engine/ScannedSourceList.h"

class CLogicalDisk;

// What an undelete run will write, measured before it runs, for the free-space check of the result
// folder: a damaged record may state far more than its source holds, and the writer writes only
// what is held.

// The bytes the writer writes of one file from its opened source (CUndeleteWriter): of an NTFS
// item its data and named streams as far as its record holds them (CMFTEntry::MappedStreamBytes),
// nothing when the record cannot be read; of a FAT item at most its size below 4 GiB, cut where
// the volume ends; of an item of a whole disk its sectors up to the disk's end.
uint64_t ItemBytesToWrite(CLogicalDisk& disk, const FoundItem& item, const std::atomic<int32_t>& cancel);

// The sum over every selected file of every result set, opening each source once; the largest value
// 64 bits hold rather than a total that wraps. An item whose source cannot be opened counts its
// size. A cancel ends the count early with what was counted.
uint64_t SelectedBytesToWrite(const ResultSetList& sets, const ScannedSourceList& sources,
                              const std::atomic<int32_t>& cancel);
