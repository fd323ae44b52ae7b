"""Large disk images for the side-by-side runs of compare-peers, made by the real tools and cached in
a work folder: an NTFS volume (mkntfs, filled through an ntfs-3g mount) and a FAT32 volume (mkfs.fat,
filled with mtools), both holding the same folder tree of small and medium files of several kinds, a
quarter of them deleted (whole folders and single files), deleted last so nothing overwrites them.

Each image comes with <name>.deleted.tsv: one line per deleted file, "path<TAB>size<TAB>md5"."""

import hashlib
import io
import os
import random
import shutil
import subprocess
import sys
import time
import zipfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "fixtures"))
from fixturelib import run, sparse_image  # noqa: E402

# Format of the cache: bump to rebuild images made by an older version of this file.
LAYOUT = 1
TOP_FOLDERS = 20
SUBFOLDERS = 25
FILES_PER_FOLDER = 200
IMAGE_BYTES = 4 << 30
POOL_BYTES = 64 << 20


def _file_size(rng):
    """Mostly small files, some medium, a few large: about 21 KiB on average."""
    roll = rng.random()
    if roll < 0.80:
        return rng.randint(256, 8 << 10)
    if roll < 0.98:
        return rng.randint(8 << 10, 64 << 10)
    return rng.randint(64 << 10, 1 << 20)


def _zip_head(seed):
    """The first bytes of a real ZIP archive with one stored member."""
    archive = io.BytesIO()
    with zipfile.ZipFile(archive, "w", zipfile.ZIP_STORED) as z:
        z.writestr("member%d.txt" % seed, ("payload %d\n" % seed) * 40)
    return archive.getvalue()


KINDS = [
    ("txt", None),
    ("bin", None),
    ("jpg", b"\xff\xd8\xff\xe0\x00\x10JFIF\x00\x01\x01\x00\x00\x01\x00\x01\x00\x00"),
    ("png", b"\x89PNG\r\n\x1a\n\x00\x00\x00\x0dIHDR\x00\x00\x01\x00\x00\x00\x01\x00\x08\x02\x00\x00\x00"),
    ("pdf", b"%PDF-1.4\n%\xe2\xe3\xcf\xd3\n1 0 obj\n<< /Type /Catalog >>\nendobj\n"),
    ("doc", b"\xd0\xcf\x11\xe0\xa1\xb1\x1a\xe1" + bytes(16) + b"\x3e\x00\x03\x00\xfe\xff\x09\x00"),
    ("zip", None),
]


# What ends a real file of each kind; the Complete Search image's files end this way, so that the
# size rules find their ends as they do on real disks.
TRAILERS = {
    "jpg": b"\xff\xd9",
    "png": b"\x00\x00\x00\x00IEND\xaeB`\x82",
    "pdf": b"\n%%EOF\n",
}


def _content(rng, pool, text_pool, kind, size, zip_heads, trailers=False):
    if kind == "txt":
        start = rng.randrange(0, len(text_pool) - size)
        return text_pool[start:start + size]
    start = rng.randrange(0, len(pool) - size)
    body = pool[start:start + size]
    head = zip_heads[rng.randrange(len(zip_heads))] if kind == "zip" else dict(KINDS)[kind]
    if head is None:
        return body
    tail = TRAILERS.get(kind, b"") if trailers else b""
    return (head + body)[:max(size - len(tail), len(head))] + tail


def _text_pool(size):
    rng = random.Random(7)
    words = [b"recover", b"deleted", b"cluster", b"sector", b"volume", b"folder", b"stream", b"record",
             b"fragment", b"index", b"sparse", b"compressed", b"ondrevo", b"large", b"line"]
    out = bytearray()
    while len(out) < size:
        out += b" ".join(rng.choice(words) for _ in range(12)) + b"\n"
    return bytes(out[:size])


def build_tree(root, top_folders=TOP_FOLDERS, trailers=False):
    """Writes the tree below root; returns (all files, deleted folders, deleted single files) as
    paths relative to root, with '/' separators."""
    rng = random.Random(2026)
    pool = random.Random(1).randbytes(POOL_BYTES)
    text_pool = _text_pool(8 << 20)
    zip_heads = [_zip_head(i) for i in range(8)]
    files, deleted_folders, deleted_files = [], [], []
    for d in range(top_folders):
        for s in range(SUBFOLDERS):
            folder = "Projects %02d/Batch %02d" % (d, s)
            os.makedirs(os.path.join(root, folder))
            whole = (d * SUBFOLDERS + s) % 8 == 0
            if whole:
                deleted_folders.append(folder)
            for f in range(FILES_PER_FOLDER):
                kind = KINDS[rng.randrange(len(KINDS))][0]
                size = _file_size(rng)
                path = "%s/file %05d.%s" % (folder, f, kind)
                with open(os.path.join(root, path), "wb") as out:
                    out.write(_content(rng, pool, text_pool, kind, size, zip_heads, trailers))
                files.append(path)
                if not whole and f % 7 == 3:
                    deleted_files.append(path)
    return files, deleted_folders, deleted_files


def _deleted_list(root, deleted_folders, deleted_files, target):
    lines = []
    for folder in deleted_folders:
        for name in sorted(os.listdir(os.path.join(root, folder))):
            lines.append(folder + "/" + name)
    lines += deleted_files
    with open(target + ".tmp", "w", encoding="utf-8") as out:
        for path in lines:
            with open(os.path.join(root, path), "rb") as f:
                data = f.read()
            out.write("%s\t%d\t%s\n" % (path, len(data), hashlib.md5(data).hexdigest()))
    os.replace(target + ".tmp", target)


def _chunks(items, size):
    for i in range(0, len(items), size):
        yield items[i:i + size]


def _wait_for_mount(point, process):
    for _ in range(200):
        if os.path.ismount(point):
            return
        if process.poll() is not None:
            break
        time.sleep(0.05)
    raise RuntimeError("ntfs-3g did not mount " + point)


def build_ntfs(image, root, deleted_folders, deleted_files, work, size=IMAGE_BYTES):
    sparse_image(image, size)
    run("mkntfs", "-F", "-Q", "-q", "-c", 4096, "-s", 512, "-p", 0, "-H", 255, "-S", 63, "-L", "LARGE", image,
        stderr=subprocess.DEVNULL)
    point = os.path.join(work, "mnt")
    os.makedirs(point, exist_ok=True)
    process = subprocess.Popen(["ntfs-3g", "-o", "big_writes,no_detach", image, point])
    _wait_for_mount(point, process)
    try:
        # One tar stream: the fastest way through FUSE, ntfs-3g handles one request at a time anyway.
        tar_out = subprocess.Popen(["tar", "cf", "-", "-C", root, "."], stdout=subprocess.PIPE)
        subprocess.run(["tar", "xf", "-", "-C", point], stdin=tar_out.stdout, check=True)
        if tar_out.wait() != 0:
            raise RuntimeError("tar failed")
        for folder in deleted_folders:
            shutil.rmtree(os.path.join(point, folder))
        for path in deleted_files:
            os.remove(os.path.join(point, path))
    finally:
        os.sync()
        subprocess.run(["umount", point], check=True)
        if process.wait(timeout=300) != 0:
            raise RuntimeError("ntfs-3g failed")


def build_fat32(image, root, deleted_folders, deleted_files, size=IMAGE_BYTES):
    sparse_image(image, size)
    run("mkfs.fat", "-F", 32, "-s", 8, "-n", "LARGE", "-i", "20261214", image)
    tops = sorted(os.listdir(root))
    run("mcopy", "-s", "-i", image, *[os.path.join(root, t) for t in tops], "::/")
    for chunk in _chunks(deleted_folders, 50):
        run("mdeltree", "-i", image, *["::/" + f for f in chunk])
    for chunk in _chunks(deleted_files, 500):
        run("mdel", "-i", image, *["::/" + f for f in chunk])


def ensure_images(work):
    """Builds what is missing below work; returns {"ntfs": path, "fat32": path}."""
    os.makedirs(work, exist_ok=True)
    images = {name: os.path.join(work, "large-%s-v%d.img" % (name, LAYOUT)) for name in ("ntfs", "fat32")}
    if all(os.path.exists(p) and os.path.exists(p + ".deleted.tsv") for p in images.values()):
        return images
    for tool in ("mkntfs", "ntfs-3g", "mkfs.fat", "mcopy", "tar"):
        if shutil.which(tool) is None:
            raise RuntimeError(tool + " is missing (run scripts/install-deps)")
    root = os.path.join(work, "tree")
    shutil.rmtree(root, ignore_errors=True)
    started = time.monotonic()
    _, deleted_folders, deleted_files = build_tree(root)
    print("tree written in %.0f s" % (time.monotonic() - started), file=sys.stderr)
    for name, path in images.items():
        if os.path.exists(path) and os.path.exists(path + ".deleted.tsv"):
            continue
        started = time.monotonic()
        if name == "ntfs":
            build_ntfs(path + ".tmp", root, deleted_folders, deleted_files, work)
        else:
            build_fat32(path + ".tmp", root, deleted_folders, deleted_files)
        _deleted_list(root, deleted_folders, deleted_files, path + ".deleted.tsv")
        os.replace(path + ".tmp", path)
        print("%s image built in %.0f s" % (name, time.monotonic() - started), file=sys.stderr)
    shutil.rmtree(root, ignore_errors=True)
    return images


def ensure_complete_image(work):
    """A 2 GiB FAT32 volume for the Complete Search runs: a fifth of the large tree (about 20,000
    files, each ending as a real file of its kind does), a quarter of them deleted. Returns its path."""
    os.makedirs(work, exist_ok=True)
    path = os.path.join(work, "complete-fat32-v%d-ends.img" % LAYOUT)
    if os.path.exists(path):
        return path
    root = os.path.join(work, "tree-complete")
    shutil.rmtree(root, ignore_errors=True)
    _, deleted_folders, deleted_files = build_tree(root, top_folders=TOP_FOLDERS // 5, trailers=True)
    build_fat32(path + ".tmp", root, deleted_folders, deleted_files, size=2 << 30)
    os.replace(path + ".tmp", path)
    shutil.rmtree(root, ignore_errors=True)
    return path


def _copy_into(source, image, offset):
    """Copies a volume image into a disk image at a byte offset, leaving its holes as holes."""
    chunk = 1 << 20
    with open(source, "rb") as src, open(image, "r+b") as dst:
        position = 0
        while True:
            data = src.read(chunk)
            if not data:
                break
            if data.count(0) != len(data):
                dst.seek(offset + position)
                dst.write(data)
            position += len(data)


def ensure_fat32_disk_image(work):
    """A whole disk holding only the Complete Search's 2 GiB FAT32 volume, at sector 2048 as its
    partition table says, and 1 MiB of unused space after it: the whole-disk search's pace beside
    the volume's own. Returns its path."""
    os.makedirs(work, exist_ok=True)
    path = os.path.join(work, "fat32-disk-v%d.img" % LAYOUT)
    if os.path.exists(path):
        return path
    fat32 = ensure_complete_image(work)
    fat_sectors = os.path.getsize(fat32) // 512
    sparse_image(path + ".tmp", (2048 + fat_sectors + 2048) * 512)
    subprocess.run(["sfdisk", "-q", path + ".tmp"],
                   input=("label: dos\nstart=2048,size=%d,type=c\n" % fat_sectors).encode(), check=True,
                   stdout=subprocess.DEVNULL)
    _copy_into(fat32, path + ".tmp", 2048 * 512)
    os.replace(path + ".tmp", path)
    return path


def ensure_whole_disk_image(work):
    """A whole disk for the Complete Search of a disk: a partition table, the Complete Search's 2 GiB
    FAT32 volume at sector 2048 and a 1 GiB NTFS volume after it, holding another fifth of the large
    tree (a quarter of it deleted). Returns its path."""
    os.makedirs(work, exist_ok=True)
    path = os.path.join(work, "whole-disk-v%d.img" % LAYOUT)
    if os.path.exists(path):
        return path
    fat32 = ensure_complete_image(work)
    ntfs = os.path.join(work, "whole-disk-ntfs.tmp")
    root = os.path.join(work, "tree-whole-disk")
    shutil.rmtree(root, ignore_errors=True)
    _, deleted_folders, deleted_files = build_tree(root, top_folders=TOP_FOLDERS // 5, trailers=True)
    ntfs_bytes = 1 << 30
    build_ntfs(ntfs, root, deleted_folders, deleted_files, work, size=ntfs_bytes)
    shutil.rmtree(root, ignore_errors=True)
    fat_sectors = os.path.getsize(fat32) // 512
    ntfs_start = 2048 + (fat_sectors + 2047) // 2048 * 2048
    ntfs_sectors = ntfs_bytes // 512
    sparse_image(path + ".tmp", (ntfs_start + ntfs_sectors + 2048) * 512)
    table = "label: dos\nstart=2048,size=%d,type=c\nstart=%d,size=%d,type=7\n" % (
        fat_sectors, ntfs_start, ntfs_sectors)
    subprocess.run(["sfdisk", "-q", path + ".tmp"], input=table.encode(), check=True,
                   stdout=subprocess.DEVNULL)
    _copy_into(fat32, path + ".tmp", 2048 * 512)
    _copy_into(ntfs, path + ".tmp", ntfs_start * 512)
    os.remove(ntfs)
    os.replace(path + ".tmp", path)
    return path


def ensure_empty_fat32(work):
    """An empty 2 GiB FAT32 volume formatted as the Complete Search image is: the baseline of the
    memory a search takes. Returns its path."""
    os.makedirs(work, exist_ok=True)
    path = os.path.join(work, "empty-fat32-v%d.img" % LAYOUT)
    if not os.path.exists(path):
        sparse_image(path + ".tmp", 2 << 30)
        run("mkfs.fat", "-F", 32, "-s", 8, "-n", "EMPTY", "-i", "20261214", path + ".tmp")
        os.replace(path + ".tmp", path)
    return path


if __name__ == "__main__":
    print(ensure_images(sys.argv[1] if len(sys.argv) > 1 else "/var/tmp/ondrevo-bench"))
