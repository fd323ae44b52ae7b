#!/usr/bin/env python3
"""Builds the seed corpus of every harness from the fixture images and format samples (and from the
third-party samples in ../shared/testdata when present): make-seeds.py OUTPUT_FOLDER [CRAFTED_FOLDER].

Seeds are cut small (structures, not file contents) so that mutations land on what the parsers read.
The kept findings of fuzz/regressions/<harness>/ are added as they stand. The crafted files of
tests/fixtures/formats/make-hostile.py (long chains and tables, some MiB) are seeds too, so that the
walkers get inputs large enough to show work that grows faster than the input; they are also
written to CRAFTED_FOLDER/<harness>/, which fuzz/run replays with the kept findings."""

import glob
import gzip
import hashlib
import importlib.util
import os
import shutil
import struct
import sys
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
IMAGES = os.path.join(ROOT, "tests", "fixtures", "images")
FORMATS = os.path.join(ROOT, "tests", "fixtures", "formats")
TESTDATA = os.environ.get("ONDREVO_TESTDATA") or os.path.join(ROOT, "..", "shared", "testdata")

MIB = 1 << 20
out_root = sys.argv[1]


def add(harness, data, limit=MIB):
    data = bytes(data[:limit])
    if not data:
        return
    folder = os.path.join(out_root, harness)
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, hashlib.sha1(data).hexdigest()), "wb") as f:
        f.write(data)


def image(name):
    with gzip.open(os.path.join(IMAGES, name + ".img.gz")) as f:
        return f.read()


def image_names():
    return sorted(os.path.basename(p)[: -len(".img.gz")] for p in glob.glob(os.path.join(IMAGES, "*.img.gz")))


def files(*patterns):
    found = []
    for pattern in patterns:
        found += glob.glob(pattern, recursive=True)
    return sorted(p for p in set(found) if os.path.isfile(p))


def read(path, limit=MIB):
    with open(path, "rb") as f:
        return f.read(limit)


def ntfs_mft(volume, records=96):
    """The first records of an NTFS volume's $MFT, raw; empty when the volume is no NTFS."""
    if volume[3:11] != b"NTFS    ":
        return b"", 0
    cluster = struct.unpack_from("<H", volume, 0x0B)[0] * volume[0x0D]
    start = struct.unpack_from("<Q", volume, 0x30)[0] * cluster
    size_byte = struct.unpack_from("<b", volume, 0x40)[0]
    record = 1 << -size_byte if size_byte < 0 else size_byte * cluster
    return volume[start : start + records * record], record


def attributes(record):
    """(type, offset, length, non-resident) of each attribute of one raw record."""
    at = struct.unpack_from("<H", record, 0x14)[0]
    while at + 16 <= len(record):
        kind, length = struct.unpack_from("<II", record, at)
        if kind == 0xFFFFFFFF or length < 16 or at + length > len(record):
            return
        yield kind, at, length, record[at + 8]
        at += length


def with_mft_at_cluster_2(mft, record_size):
    """$MFT records whose record 0 says $MFT lies at cluster 2 of 512-byte clusters (the layout of the
    mft_entry harness), so that extension records and paths are found in the seed itself."""
    mft = bytearray(mft[: 4 * MIB - 1024])
    if record_size != 1024 or len(mft) < 1024:
        return bytes(mft)
    for kind, at, length, nonresident in attributes(mft[:1024]):
        if kind == 0x80 and nonresident:
            runs = struct.unpack_from("<H", mft, at + 0x20)[0]
            clusters = len(mft) // 512
            run = bytes([0x13]) + struct.pack("<I", clusters)[:3] + bytes([2, 0])
            if at + runs + len(run) <= min(at + length, 510):
                mft[at + runs : at + runs + len(run)] = run
            break
    return bytes(mft)


def inflated_claims(mft):
    """The records with what their sizes claim inflated: each non-resident attribute list's allocated
    size 3 MiB (inside the harness's volume), each resident $DATA's value length 0xFFFFFFF0."""
    mft = bytearray(mft)
    for base in range(0, len(mft) - 1023, 1024):
        record = mft[base : base + 1024]
        if record[:4] != b"FILE":
            continue
        for kind, at, length, nonresident in attributes(record):
            field = at + (0x28 if nonresident else 0x10)
            if field % 512 > 502:
                continue
            if kind == 0x20 and nonresident:
                struct.pack_into("<Q", mft, base + field, 3 * MIB)
            elif kind == 0x80 and not nonresident and record[at + 9] == 0:
                struct.pack_into("<I", mft, base + field, 0xFFFFFFF0)
    return bytes(mft)


def fixed_up(record, sector=512):
    """One raw MFT record with its update sequence put back at the end of each sector."""
    record = bytearray(record)
    if record[:4] != b"FILE":
        return bytes(record)
    at, count = struct.unpack_from("<HH", record, 4)
    for number in range(1, count):
        end = number * sector
        if at + 2 * number + 2 > len(record) or end > len(record):
            break
        record[end - 2 : end] = record[at + 2 * number : at + 2 * number + 2]
    return bytes(record)


def data_runs(runs):
    """(first cluster or None for a sparse run, length) of each run of a run list."""
    lcn = 0
    at = 0
    while at < len(runs) and runs[at] != 0:
        length_size, offset_size = runs[at] & 15, runs[at] >> 4
        length = int.from_bytes(runs[at + 1 : at + 1 + length_size], "little")
        offset = int.from_bytes(runs[at + 1 + length_size : at + 1 + length_size + offset_size], "little", signed=True)
        at += 1 + length_size + offset_size
        if offset_size:
            lcn += offset
        yield (lcn if offset_size else None), length


def mft_records(volume):
    """Every record of an NTFS volume's $MFT (following its runs), fixed up, with the record size."""
    if volume[3:11] != b"NTFS    ":
        return [], 0
    cluster = struct.unpack_from("<H", volume, 0x0B)[0] * volume[0x0D]
    first, record_size = ntfs_mft(volume, 1)
    first = fixed_up(first)
    if first[:4] != b"FILE" or record_size not in (1024, 4096):
        return [], 0
    mft = bytearray()
    for kind, at, length, nonresident in attributes(first):
        if kind == 0x80 and nonresident:
            for lcn, count in data_runs(first[at + struct.unpack_from("<H", first, at + 0x20)[0] : at + length]):
                if lcn is not None and 0 <= lcn and (lcn + count) * cluster <= len(volume):
                    mft += volume[lcn * cluster : (lcn + count) * cluster]
            break
    return [fixed_up(mft[at : at + record_size]) for at in range(0, len(mft) - record_size + 1, record_size)], record_size


def compression_units(volume):
    """The clusters of each compressed unit of every compressed $DATA stream, as the volume holds them:
    the units that take fewer clusters than they span, their unused rest left sparse. Units that
    fill their span are stored as they stand, not compressed, and are left out."""
    cluster = struct.unpack_from("<H", volume, 0x0B)[0] * volume[0x0D] if volume[3:11] == b"NTFS    " else 0
    records, record_size = mft_records(volume)
    for record in records:
        if record[:4] != b"FILE":
            continue
        for kind, at, length, nonresident in attributes(record):
            unit_shift = record[at + 0x22] if nonresident else 0
            if kind != 0x80 or not unit_shift:
                continue
            runs = record[at + struct.unpack_from("<H", record, at + 0x20)[0] : at + length]
            runs = list(data_runs(runs))
            if any(lcn is not None and not 0 <= lcn * cluster <= len(volume) for lcn, count in runs) or \
                    sum(count for lcn, count in runs) * cluster > 4 * len(volume):
                continue
            clusters = [lcn + i if lcn is not None else None for lcn, count in runs for i in range(count)]
            span = 1 << unit_shift
            for start in range(0, len(clusters), span):
                unit = clusters[start : start + span]
                stored = [lcn for lcn in unit if lcn is not None]
                data = b"".join(volume[lcn * cluster : (lcn + 1) * cluster] for lcn in stored)
                # A deleted file's clusters may hold other data since: a unit begins with a chunk
                # header (signature 3 in bits 12-14).
                if stored and len(stored) < span and len(data) >= 2 and data[1] & 0x70 == 0x30:
                    yield data


def rar_block(kind, flags, body=b""):
    """One block of a RAR 1.5-4.x archive, its header CRC as the archiver writes it."""
    header = struct.pack("<BHH", kind, flags, 7 + len(body)) + body
    return struct.pack("<H", zlib.crc32(header) & 0xFFFF) + header


def rar_file(name, data, flags=0x8000, attributes=0x20, unicode_name=None, high_sizes=False, kind=0x74):
    """A file header with its stored (method 0x30) data, made on Windows (host 2) by RAR 2.9."""
    encoded = name.encode("cp437")
    if unicode_name is not None:
        encoded = unicode_name.encode("utf-8")
        flags |= 0x200
    if high_sizes:
        flags |= 0x100
    body = struct.pack("<IIBIIBBHI", len(data), len(data), 2, zlib.crc32(data), 0x52C52061, 29, 0x30,
                       len(encoded), attributes)
    if high_sizes:
        body += struct.pack("<II", 0, 0)
    return rar_block(kind, flags, body + encoded) + data


def rar_archive(*blocks, archive_flags=0, end_flags=0x4000, end_body=b""):
    """Marker, archive header, the given blocks and the end-of-archive block."""
    return (b"Rar!\x1a\x07\x00" + rar_block(0x73, archive_flags, bytes(6)) + b"".join(blocks)
            + rar_block(0x7B, end_flags, end_body))


def sectors_with_signature(disk):
    """The sectors a partition walk reads: sector 0 and every sector that ends in 55 AA."""
    for number in range(len(disk) // 512):
        sector = disk[number * 512 : (number + 1) * 512]
        if number == 0 or sector[510:512] == b"\x55\xaa":
            yield number, sector


def fat_chain_folder(disk, first):
    """The clusters of a folder's chain in a FAT16 or FAT32 volume image, each once, in chain order,
    and where its last link leads: None at an end mark, else the index of the cluster it returns to."""
    sector, spc, reserved, fats = struct.unpack_from("<H", disk, 0x0B)[0], disk[0x0D], struct.unpack_from("<H", disk, 0x0E)[0], disk[0x10]
    fat32 = disk[0x52:0x57] == b"FAT32"
    fat_size = struct.unpack_from("<I", disk, 0x24)[0] if fat32 else struct.unpack_from("<H", disk, 0x16)[0]
    root_sectors = struct.unpack_from("<H", disk, 0x11)[0] * 32 // sector
    data = (reserved + fats * fat_size + root_sectors) * sector
    width = 4 if fat32 else 2
    end = 0x0FFFFFF8 if fat32 else 0xFFF8
    order, index = [], {}
    cluster = first
    while 2 <= cluster < end and cluster not in index:
        index[cluster] = len(order)
        order.append(cluster)
        cluster = int.from_bytes(disk[reserved * sector + cluster * width:][:width], "little")
    clusters = [disk[data + (c - 2) * spc * sector:][:spc * sector] for c in order]
    return clusters, index.get(cluster)


def chain_volume_seed(fat32, clusters, back_to):
    """fat_folder's small-volume input: clusters 2, 3, ... linked in order, the last one linking back
    to clusters[back_to] (None: an end mark). Each cluster is cut to 512 bytes."""
    width = 4 if fat32 else 2
    fat = bytearray(512)
    fat[0:2 * width] = (b"\xf8\xff\xff\x0f\xff\xff\xff\x0f" if fat32 else b"\xf8\xff\xff\xff")
    for n in range(len(clusters)):
        link = n + 3 if n + 1 < len(clusters) else (back_to + 2 if back_to is not None else (0x0FFFFFFF if fat32 else 0xFFFF))
        fat[(n + 2) * width:(n + 3) * width] = link.to_bytes(width, "little")
    return bytes([8 | (1 if fat32 else 0)]) + bytes(fat) + b"".join(c[:512].ljust(512, b"\0") for c in clusters)


# Folders whose chains loop, and sound ones, as fat_folder's small volumes.
for name, folder in (("fat32-root-loop", None), ("fat16-folder-loop", b"DIR        "), ("fat32", None),
                     ("fat16", b"SUB        ")):
    if not os.path.exists(os.path.join(IMAGES, name + ".img.gz")):
        continue
    disk = image(name)
    if folder is None:
        first = struct.unpack_from("<I", disk, 0x2C)[0]
    else:
        sector, reserved, fats = struct.unpack_from("<H", disk, 0x0B)[0], struct.unpack_from("<H", disk, 0x0E)[0], disk[0x10]
        root = (reserved + fats * struct.unpack_from("<H", disk, 0x16)[0]) * sector
        entries = [disk[root + i:root + i + 32] for i in range(0, struct.unpack_from("<H", disk, 0x11)[0] * 32, 32)]
        first = next(struct.unpack_from("<H", e, 26)[0] for e in entries if e[:11] == folder)
    clusters, back_to = fat_chain_folder(disk, first)
    add("fat_folder", chain_volume_seed(disk[0x52:0x57] == b"FAT32", clusters[:8], back_to))


# Volumes and disks.
for name in image_names():
    disk = image(name)
    # A volume's boot sector, FAT copies or first $MFT records lie in its first sectors.
    add("boot_sector", disk, 256 << 10)
    chunks = [struct.pack("<I", len(disk) // 512)]
    for number, sector in list(sectors_with_signature(disk))[:256]:
        chunks.append(struct.pack("<I", number) + sector)
    if name.startswith(("disk-", "mbr-", "boot-fat16")):
        add("partition_table", b"".join(chunks))
    mft, record_size = ntfs_mft(disk)
    if mft and record_size == 1024:
        add("mft_entry", with_mft_at_cluster_2(mft, record_size))
        add("mft_entry", inflated_claims(with_mft_at_cluster_2(mft, record_size)))
    for number in range(len(mft) // record_size if mft else 0):
        record = mft[number * record_size : (number + 1) * record_size]
        for kind, at, length, nonresident in attributes(record):
            if nonresident:
                runs = struct.unpack_from("<H", record, at + 0x20)[0]
                add("run_list", record[at + runs : at + length])
    for unit in compression_units(disk):
        add("lznt1", unit)
    index_size = 4096
    for at in range(0, len(disk) - index_size + 1, 4096):
        if disk[at : at + 4] == b"INDX":
            add("index_block", disk[at : at + index_size])
    if name.startswith("fat"):
        for at in range(0, len(disk) - 64, 512):
            dot = disk[at : at + 11] == b".          " and disk[at + 32 : at + 43] == b"..         "
            if dot:
                add("fat_folder", bytes([1 if name.startswith("fat32") else 0]) + disk[at : at + 4096])
        if disk[0x36:0x3B] == b"FAT16" or disk[0x36:0x3B] == b"FAT12":
            reserved, fats, root_entries = struct.unpack_from("<H", disk, 0x0E)[0], disk[0x10], struct.unpack_from("<H", disk, 0x11)[0]
            fat_size = struct.unpack_from("<H", disk, 0x16)[0]
            root = (reserved + fats * fat_size) * 512
            add("fat_folder", bytes([2]) + disk[root : root + root_entries * 32])

# Formats.
samples = files(os.path.join(FORMATS, "**", "*"))
for path in samples:
    data = read(path)
    add("detect_type", data)
    add("detect_size", b"\x00" + data)
by_kind = {
    "zip": ("*.zip", "*.docx", "*.xlsx", "*.pptx"),
    "cab": ("*.cab",),
    "compound_file": ("*.cfb", "*.doc", "*.xls", "*.ppt", "*.msg"),
    "spreadsheet": ("*.xls", "*.xlsx"),
    "document": ("*.doc", "*.docx"),
    "psd": ("*.psd",),
    "raw_preview": ("*.tif", "*.tiff", "*.crw", "*.cr2", "*.nef", "*.dng", "*.raf", "*.mrw", "*.rw2", "*.x3f", "*.orf", "*.pef", "*.jpg"),
    "rar": ("*.rar", "*.exe"),
}
roots = [FORMATS] + ([os.path.join(TESTDATA, "formats")] if os.path.isdir(TESTDATA) else [])
for harness, patterns in by_kind.items():
    for root in roots:
        for path in files(*[os.path.join(root, "**", p) for p in patterns] + [os.path.join(root, "**", p.upper()) for p in patterns]):
            # Large pictures decode slowly; their first part still holds every section.
            add(harness, read(path), 64 << 10 if harness == "psd" else MIB)
# No archiver that writes RAR ships with the distribution: archives laid out block by block as RAR
# 2.9 writes them keep the harness seeded without the third-party samples. Stored members, a
# folder, a UTF-8 name, 64-bit sizes, a comment subblock, a recovery record and a volume's end.
text = b"The quick brown fox jumps over the lazy dog.\r\n" * 8
rar_seeds = [
    rar_archive(rar_file("readme.txt", text), rar_file("empty.dat", b"")),
    rar_archive(rar_file("docs", b"", flags=0x80E0, attributes=0x10), rar_file("docs\\notes.txt", text[:100]),
                rar_file("", text[:40], unicode_name="docs\\Grüße.txt"), rar_file("big.bin", bytes(range(256)), high_sizes=True)),
    rar_archive(rar_file("CMT", b"a comment", flags=0x8000, kind=0x7A),
                rar_block(0x78, 0x8000, struct.pack("<I", 16) + b"Protect+" + bytes(8)) + bytes(16),
                rar_file("solid.txt", text[:200], flags=0x8010), archive_flags=0x0008),
    rar_archive(rar_file("part.bin", bytes(300), flags=0x8002), archive_flags=0x0101, end_flags=0x4003,
                end_body=struct.pack("<IH", 0x12345678, 0) + bytes(7)),
]
for data in rar_seeds:
    add("rar", data)
    add("detect_type", data)
    add("detect_size", b"\x00" + data)
if os.path.isdir(TESTDATA):
    for path in files(os.path.join(TESTDATA, "formats", "**", "*")):
        if not path.endswith((".txt", ".exp", ".csv", ".md")):
            data = read(path)
            add("detect_type", data)
            add("detect_size", b"\x00" + data)
    bins = os.path.join(TESTDATA, "recycle-bin")
    for path in files(os.path.join(bins, "INFO*"), os.path.join(bins, "**", "INFO*")):
        if not path.endswith((".txt", ".json", ".xml")):
            add("recycle_bin", b"\x00" + read(path))
    for path in files(os.path.join(bins, "**", "$I*")):
        add("recycle_bin", b"\x01" + read(path))
    for path in files(os.path.join(TESTDATA, "ntfs", "lznt1", "*")):
        add("lznt1", read(path))
    structures = os.path.join(TESTDATA, "ntfs", "structures")
    for path in files(os.path.join(structures, "*")):
        data = read(path, 4 * MIB)
        if data[:4] == b"INDX":
            add("index_block", data)
        if data[:4] == b"FILE":
            add("mft_entry", with_mft_at_cluster_2(data, 1024), 96 << 10)
    for path in files(os.path.join(TESTDATA, "fat", "structures", "*")):
        add("fat_folder", b"\x02" + read(path))
# Older bins hold INFO2 records of 280 or 800 bytes after a 20-byte header; a small made one keeps
# the harness seeded without the third-party samples.
info2 = struct.pack("<IIIII", 5, 0, 0, 800, 0) + (b"C:\\a.txt".ljust(260, b"\0") + struct.pack("<IIQI", 1, 2, 0, 10) + "C:\\a.txt".encode("utf-16-le").ljust(520, b"\0"))
add("recycle_bin", b"\x00" + info2)

# Pictures: the loader's first byte picks the extension (the order of fuzz/picture_loader.cpp).
PICTURE_EXTENSIONS = ["bmp", "jpg", "gif", "png", "ico", "cur", "tif", "tga", "pcx", "wbmp", "jp2", "j2c", "pgx",
                      "ras", "ppm", "psd", "cr2", "nef", "raf", "orf", "crw", "x3f", "mrw", "dng", "wmf"]
pcx = bytearray(128)
pcx[0:4] = b"\x0a\x05\x01\x08"
pcx[8:12] = struct.pack("<HH", 3, 1)
pcx[65] = 1
pcx[66:68] = struct.pack("<H", 4)
pcx = bytes(pcx) + b"\xc4\x01\x02\x00\x02\x00" + b"\x0c" + bytes(range(256)) * 3
ras = struct.pack(">8I", 0x59A66A95, 4, 1, 8, 0, 2, 1, 6) + b"\x00\x00\xff\x00\xff\x00" + b"\x80\x02\x01\x00"
ras24 = struct.pack(">8I", 0x59A66A95, 1, 2, 24, 0, 1, 0, 0) + bytes(range(8))
pgx = b"PG ML +8 2 2\n" + bytes([0, 64, 128, 255])
pgx16 = b"PG LM -12 2 1\n" + bytes([0xff, 0x07, 0x00, 0x08])


def png(width, height, depth, colour_type, interlace, scanlines, extra=b""):
    def chunk(kind, body):
        return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body))
    header = struct.pack(">IIBBBBB", width, height, depth, colour_type, 0, 0, interlace)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + extra + chunk(b"IDAT", zlib.compress(scanlines)) +
            chunk(b"IEND", b""))


# RGB 2 x 2; a palette of two with tRNS, 1 bit, interlaced 1 x 1; grey and alpha, 16 bits.
png_rgb = png(2, 2, 8, 2, 0, b"\x00" + bytes(range(6)) + b"\x01" + bytes(range(6, 12)))
png_palette = png(1, 1, 1, 3, 1, b"\x00\x80", b"".join(
    struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body))
    for kind, body in ((b"PLTE", b"\xff\x00\x00\x00\x00\xff"), (b"tRNS", b"\x00"))))
png_grey16 = png(1, 2, 16, 4, 0, b"\x00\x12\x34\xff\xff" + b"\x00\x10\x00\x00\x80")
# GIF 1 x 2, global table of two, a graphic control block making index 1 transparent, interlaced:
# codes clear, 0, 1, end of 3 bits.
gif = (b"GIF89a\x01\x00\x02\x00\x80\x00\x00" + b"\xff\x00\x00\x00\x00\xff" +
       b"\x21\xf9\x04\x01\x00\x00\x01\x00" + b"\x2c\x00\x00\x00\x00\x01\x00\x02\x00\x40" +
       b"\x02\x02\x44\x0a\x00\x3b")
for harness, data in (("pcx", pcx), ("sun_raster", ras), ("sun_raster", ras24), ("pgx", pgx), ("pgx", pgx16),
                      ("png", png_rgb), ("png", png_palette), ("png", png_grey16), ("gif", gif)):
    add(harness, data)
for extension, data in (("pcx", pcx), ("ras", ras), ("pgx", pgx)):
    add("picture_loader", bytes([PICTURE_EXTENSIONS.index(extension)]) + data)
for path in files(os.path.join(FORMATS, "samples", "*"), os.path.join(TESTDATA, "formats", "raw", "*"),
                  os.path.join(TESTDATA, "formats", "psd", "4x4*")):
    extension = os.path.splitext(path)[1][1:].lower()
    extension = {"jpeg": "jpg", "tiff": "tif", "rw2": "orf"}.get(extension, extension)
    if extension in PICTURE_EXTENSIONS:
        add("picture_loader", bytes([PICTURE_EXTENSIONS.index(extension)]) + read(path, 256 << 10))
for text in (rb"{\rtf1\ansi{\fonttbl\f0 Courier;}\f0\fs16\pard \'41-\'42\u32\'3f\u49\'3f\par}",
             rb"{\rtf1{\colortbl;\red255\green0\blue0;}\qc\b\cf1 bold\b0\i it\ul u\ulnone\line x\tab y\par"
             rb"{\*\unknown skip}{\field{\*\fldinst HYPERLINK}{\fldrslt shown}}\uc2\u-3\'41\'42 \bin3 abc}"):
    add("rtf_reader", text)

# Crafted files that once stalled a walk or flooded memory, whole.
_spec = importlib.util.spec_from_file_location("make_hostile", os.path.join(FORMATS, "make-hostile.py"))
hostile = importlib.util.module_from_spec(_spec)
_spec.loader.exec_module(hostile)
crafted = {
    "tiff-directory-chain.tif": (hostile.tiff_directory_chain(), ("detect_type", "detect_size", "raw_preview")),
    "doc-pieces-name-the-stream.doc": (hostile.doc_pieces_name_the_stream(), ("detect_type", "detect_size", "document")),
    "psd-size-wraps.psd": (hostile.psd_size_wraps(), ("detect_type", "detect_size")),
    "cfb-root-claims-8mib.doc": (hostile.cfb_root_claims_8mib(), ("detect_type", "compound_file", "document")),
    "cfb-difat-repeats-a-sector.doc": (hostile.cfb_difat_repeats_a_sector(), ("detect_type", "compound_file", "document")),
}
for name, (data, harnesses) in crafted.items():
    for harness in harnesses:
        # detect_size: selector 0, the detected type's rule.
        data_for = (b"\x00" + data) if harness == "detect_size" else data
        add(harness, data_for, 4 * MIB)
        if len(sys.argv) > 2:
            folder = os.path.join(sys.argv[2], harness)
            os.makedirs(folder, exist_ok=True)
            with open(os.path.join(folder, name), "wb") as f:
                f.write(data_for)

# The kept findings run as seeds too.
for folder in glob.glob(os.path.join(HERE, "regressions", "*")):
    for path in files(os.path.join(folder, "*")):
        add(os.path.basename(folder), read(path, 4 * MIB), 4 * MIB)
