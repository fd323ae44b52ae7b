#pragma once

#include "disk/BootSector.h"
#include "engine/complete/PhysicalSearchTypes.h"

// The raw search of a whole disk takes the boot sectors it meets as volumes by rules of its own,
// not those of opening a volume (CLogicalDisk::Recognise). It counts and places what it finds in the
// disk's 512-byte sectors, so only a sector that states 512-byte sectors and a cluster size can
// describe a volume it can use; and it searches FAT16, FAT32 and NTFS volumes, so a FAT12 mark names
// no volume for it.
bool HasRawSearchGeometry(const BootSectorFields& fields);
bool IsRawSearchVolumeKind(FileSystemKind kind);

// What a found boot sector says of its volume, read as it stands in the sector size it states, to
// tell found volumes apart and to place the folders and files found in them; no records are read
// with it. So record sizes keep what the sector says (only those above 64 KiB become 1024, as a
// reader's would), a volume without a cluster size keeps its kind, and a FAT12 mark gives the kind
// only. A volume that is searched is then opened through CLogicalDisk, whose Recognise derives the
// same fields by the rules of reading.
void ParseFoundBootSector(const BootSectorFields& fields, BootSectorInfo& info);

// How many sectors after its volume's first sector a boot sector would stand if it were the copy its
// volume keeps: FAT32 at the sector its boot sector names (word 0x32, inside the reserved sectors),
// NTFS in the sector after those it counts. 0 when it names no such place.
uint64_t BootSectorCopyOffset(const uint8_t* sector512, const BootSectorFields& fields);

// Whether a sector begins an NTFS file record ("FILE").
bool StartsAFileRecord(const uint8_t* sector512);
