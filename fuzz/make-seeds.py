#!/usr/bin/env python3
"""Builds the seed corpus of every harness from the fixture images and format samples (and from the
third-party samples in ../shared/testdata when present): make-seeds.py OUTPUT_FOLDER.

Seeds are cut small (structures, not file contents) so that mutations land on what the parsers read.
The kept findings of fuzz/regressions/<harness>/ are added as they stand."""

import glob
import gzip
import hashlib
import os
import shutil
import struct
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
IMAGES = os.path.join(ROOT, "tests", "fixtures", "images")
FORMATS = os.path.join(ROOT, "tests", "fixtures", "formats")
TESTDATA = os.path.join(ROOT, "..", "shared", "testdata")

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


def sectors_with_signature(disk):
    """The sectors a partition walk reads: sector 0 and every sector that ends in 55 AA."""
    for number in range(len(disk) // 512):
        sector = disk[number * 512 : (number + 1) * 512]
        if number == 0 or sector[510:512] == b"\x55\xaa":
            yield number, sector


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
    for number in range(len(mft) // record_size if mft else 0):
        record = mft[number * record_size : (number + 1) * record_size]
        for kind, at, length, nonresident in attributes(record):
            if nonresident:
                runs = struct.unpack_from("<H", record, at + 0x20)[0]
                add("run_list", record[at + runs : at + length])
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
for harness, data in (("pcx", pcx), ("sun_raster", ras), ("sun_raster", ras24), ("pgx", pgx), ("pgx", pgx16)):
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

# The kept findings run as seeds too.
for folder in glob.glob(os.path.join(HERE, "regressions", "*")):
    for path in files(os.path.join(folder, "*")):
        add(os.path.basename(folder), read(path, 4 * MIB), 4 * MIB)
