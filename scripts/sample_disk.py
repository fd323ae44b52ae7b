#!/usr/bin/env python3
"""The sample disk of scripts/sample-disk: a FAT32 volume with the files people lose (holiday
pictures drawn by ImageMagick and an archive of them made by zip, a household workbook with a
heading row and figures, a letter), deleted beside files that stay. Written with mkfs.fat and
mtools through the fixture kit; its manifest (what was deleted, with checksums) lands beside it."""

import io
import os
import subprocess
import sys
import zipfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "fixtures"))

from fixturelib import Manifest, run, sparse_image, work_dir  # noqa: E402
from make_fat import FatVolume  # noqa: E402

NAME = "sample-disk"
SIZE = 40 << 20
STAMP = (2024, 8, 21, 19, 12, 0)


def picture(work, name, *drawing):
    """A JPEG drawn by ImageMagick, dated as a camera dates its pictures."""
    path = os.path.join(work, name)
    run("convert", *drawing, "-quality", "88", path)
    run("exiftool", "-q", "-overwrite_original", "-DateTimeOriginal=2024:08:14 18:32:05", path)
    with open(path, "rb") as f:
        return f.read()


def holiday_pictures(work):
    beach = picture(
        work, "beach.jpg", "-size", "800x330", "gradient:#3d86d4-#d7ecfc",
        "(", "-size", "800x150", "gradient:#1b5a88-#4aa0cc", ")",
        "(", "-size", "800x120", "gradient:#f1dfae-#d4b277", ")", "-append",
        "-fill", "#fff3bd", "-draw", "circle 620,110 620,150",
        "-fill", "#d9423a", "-draw", "polygon 180,470 330,470 255,415",
        "-stroke", "#5a4030", "-strokewidth", "4", "-draw", "line 255,415 255,560")
    hills = picture(
        work, "hills.jpg", "-size", "800x600", "gradient:#f6b25e-#6a3f8f",
        "-fill", "#ffd98a", "-draw", "circle 400,330 400,380",
        "-fill", "#3d2a55", "-draw", "polygon 0,600 0,380 160,300 330,400 470,290 640,390 800,330 800,600",
        "-fill", "#22183a", "-draw", "polygon 0,600 0,470 220,410 420,480 600,430 800,490 800,600")
    lighthouse = picture(
        work, "lighthouse.jpg", "-size", "600x800", "gradient:#7fb6e6-#e9f4fc",
        "-fill", "#2f6f9f", "-draw", "rectangle 0,640 600,800",
        "-fill", "#6b6b6b", "-draw", "polygon 140,800 180,600 420,600 470,800",
        "-fill", "#f4f4f4", "-draw", "polygon 250,600 270,220 330,220 350,600",
        "-fill", "#c8302c", "-draw", "polygon 262,420 266,340 334,340 338,420",
        "-fill", "#c8302c", "-draw", "polygon 255,560 258,500 342,500 345,560",
        "-fill", "#333333", "-draw", "rectangle 262,170 338,220",
        "-fill", "#ffe680", "-draw", "rectangle 272,180 328,212")
    return [("Beach at Sagres.jpg", beach), ("Sunset over the hills.jpg", hills), ("Lighthouse.jpg", lighthouse)]


def archive(work, pictures):
    """The pictures packed by zip, as they are mailed to the family."""
    folder = os.path.join(work, "Holiday 2024")
    os.makedirs(folder)
    for name, data in pictures:
        with open(os.path.join(folder, name), "wb") as f:
            f.write(data)
    target = os.path.join(work, "Holiday 2024.zip")
    subprocess.run(["zip", "-q", "-r", "-X", target, "Holiday 2024"], cwd=work, check=True)
    with open(target, "rb") as f:
        return f.read()


def office_package(parts):
    out = io.BytesIO()
    with zipfile.ZipFile(out, "w", zipfile.ZIP_DEFLATED) as z:
        for name, text in parts.items():
            info = zipfile.ZipInfo(name, date_time=STAMP)
            info.compress_type = zipfile.ZIP_DEFLATED
            z.writestr(info, text.encode("utf-8"))
    return out.getvalue()


XML = '<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n'
RELS = "http://schemas.openxmlformats.org/package/2006/relationships"
DOC_RELS = "http://schemas.openxmlformats.org/officeDocument/2006/relationships"


def workbook():
    """A household budget as a spreadsheet program saves one: a bold heading row, a row per
    month with its figures, and the year's totals."""
    heading = ["Month", "Income", "Rent", "Groceries", "Transport", "Savings"]
    months = ["January", "February", "March", "April", "May", "June", "July", "August", "September",
              "October", "November", "December"]
    strings = heading + months + ["Total"]
    index = {s: i for i, s in enumerate(strings)}
    rows = []

    def cell(ref, value, style):
        if isinstance(value, str):
            return '<c r="%s" t="s" s="%d"><v>%d</v></c>' % (ref, style, index[value])
        return '<c r="%s" s="%d"><v>%g</v></c>' % (ref, style, value)

    rows.append('<row r="1">%s</row>' % "".join(cell("%s1" % "ABCDEF"[i], h, 1) for i, h in enumerate(heading)))
    totals = [0.0] * 5
    for m, month in enumerate(months):
        income = 3150 + (400 if month in ("June", "December") else 0)
        figures = [income, 980, 412.5 + (m * 37 % 90), 96 + (m * 13 % 40), 0]
        figures[4] = round(income - sum(figures[1:4]), 2)
        for i, f in enumerate(figures):
            totals[i] += f
        r = m + 2
        rows.append('<row r="%d">%s%s</row>' % (r, cell("A%d" % r, month, 0),
                                                 "".join(cell("%s%d" % ("BCDEF"[i], r), f, 2)
                                                         for i, f in enumerate(figures))))
    r = len(months) + 2
    rows.append('<row r="%d">%s%s</row>' % (r, cell("A%d" % r, "Total", 1),
                                             "".join(cell("%s%d" % ("BCDEF"[i], r), round(t, 2), 3)
                                                     for i, t in enumerate(totals))))
    sheet = (XML + '<worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main">'
             '<cols><col min="1" max="1" width="14" customWidth="1"/>'
             '<col min="2" max="6" width="12" customWidth="1"/></cols>'
             '<sheetData>%s</sheetData></worksheet>' % "".join(rows))
    shared = (XML + '<sst xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" count="%d" '
              'uniqueCount="%d">%s</sst>' % (len(strings), len(strings),
                                            "".join("<si><t>%s</t></si>" % s for s in strings)))
    styles = (XML + '<styleSheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main">'
              '<numFmts count="1"><numFmt numFmtId="164" formatCode="#,##0.00"/></numFmts>'
              '<fonts count="2"><font><sz val="11"/><name val="Calibri"/><family val="2"/></font>'
              '<font><b/><sz val="11"/><name val="Calibri"/><family val="2"/></font></fonts>'
              '<fills count="2"><fill><patternFill patternType="none"/></fill>'
              '<fill><patternFill patternType="gray125"/></fill></fills>'
              '<borders count="1"><border><left/><right/><top/><bottom/><diagonal/></border></borders>'
              '<cellStyleXfs count="1"><xf numFmtId="0" fontId="0" fillId="0" borderId="0"/></cellStyleXfs>'
              '<cellXfs count="4"><xf numFmtId="0" fontId="0" fillId="0" borderId="0" xfId="0"/>'
              '<xf numFmtId="0" fontId="1" fillId="0" borderId="0" xfId="0" applyFont="1"/>'
              '<xf numFmtId="164" fontId="0" fillId="0" borderId="0" xfId="0" applyNumberFormat="1"/>'
              '<xf numFmtId="164" fontId="1" fillId="0" borderId="0" xfId="0" applyNumberFormat="1" '
              'applyFont="1"/></cellXfs></styleSheet>')
    return office_package({
        "[Content_Types].xml":
            XML + '<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">'
            '<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>'
            '<Default Extension="xml" ContentType="application/xml"/>'
            '<Override PartName="/xl/workbook.xml" ContentType="application/'
            'vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml"/>'
            '<Override PartName="/xl/worksheets/sheet1.xml" ContentType="application/'
            'vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml"/>'
            '<Override PartName="/xl/sharedStrings.xml" ContentType="application/'
            'vnd.openxmlformats-officedocument.spreadsheetml.sharedStrings+xml"/>'
            '<Override PartName="/xl/styles.xml" ContentType="application/'
            'vnd.openxmlformats-officedocument.spreadsheetml.styles+xml"/></Types>',
        "_rels/.rels":
            XML + '<Relationships xmlns="%s"><Relationship Id="rId1" Type="%s/officeDocument" '
            'Target="xl/workbook.xml"/></Relationships>' % (RELS, DOC_RELS),
        "xl/workbook.xml":
            XML + '<workbook xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" '
            'xmlns:r="%s"><sheets><sheet name="Budget 2024" sheetId="1" r:id="rId1"/></sheets>'
            '</workbook>' % DOC_RELS,
        "xl/_rels/workbook.xml.rels":
            XML + '<Relationships xmlns="%s">'
            '<Relationship Id="rId1" Type="%s/worksheet" Target="worksheets/sheet1.xml"/>'
            '<Relationship Id="rId2" Type="%s/sharedStrings" Target="sharedStrings.xml"/>'
            '<Relationship Id="rId3" Type="%s/styles" Target="styles.xml"/></Relationships>'
            % (RELS, DOC_RELS, DOC_RELS, DOC_RELS),
        "xl/worksheets/sheet1.xml": sheet,
        "xl/sharedStrings.xml": shared,
        "xl/styles.xml": styles,
    })


LETTER = [
    "Lisbon, 21 August 2024",
    "",
    "Dear Anna,",
    "thank you again for looking after the cat while we were away. The fortnight in the Algarve "
    "was everything we had hoped for: warm sea, long evenings and far too much grilled fish.",
    "I have put the best pictures from Sagres and the lighthouse at Cabo de São Vicente into an "
    "archive for you; the sunset over the hills is my favourite.",
    "Do come round for dinner next week, and bring the spare key with you.",
    "",
    "With love,",
    "Maria",
]


def letter():
    paragraphs = "".join('<w:p><w:r><w:t xml:space="preserve">%s</w:t></w:r></w:p>' % line for line in LETTER)
    return office_package({
        "[Content_Types].xml":
            XML + '<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">'
            '<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>'
            '<Default Extension="xml" ContentType="application/xml"/>'
            '<Override PartName="/word/document.xml" ContentType="application/'
            'vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml"/></Types>',
        "_rels/.rels":
            XML + '<Relationships xmlns="%s"><Relationship Id="rId1" Type="%s/officeDocument" '
            'Target="word/document.xml"/></Relationships>' % (RELS, DOC_RELS),
        "word/_rels/document.xml.rels": XML + '<Relationships xmlns="%s"/>' % RELS,
        "word/document.xml":
            XML + '<w:document xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main">'
            '<w:body>%s</w:body></w:document>' % paragraphs,
    })


def build(work, image):
    sparse_image(image, SIZE)
    run("mkfs.fat", "-F", 32, "-s", 1, "-n", "SAMPLE", "-i", "53414d50", image)
    manifest = Manifest(NAME)
    manifest.volume(0, "FAT32", SIZE)
    v = FatVolume(image, work, manifest)
    pictures = holiday_pictures(work)
    v.folder("/Photos")
    v.folder("/Documents")
    v.put("/Shopping list.txt", b"Bread\r\nTomatoes\r\nOlive oil\r\nCoffee\r\nCat food\r\n")
    v.put("/Documents/Recipes.txt",
          b"Grilled sardines\r\n\r\nSalt the fish an hour before, grill 3 minutes a side over hot "
          b"coals, serve with bread, peppers and a squeeze of lemon.\r\n")
    for name, data in pictures:
        v.put("/Photos/" + name, data)
    v.put("/Documents/Household budget 2024.xlsx", workbook())
    v.put("/Documents/Letter to Anna.docx", letter())
    v.put("/Holiday 2024.zip", archive(work, pictures))
    for name, _ in pictures:
        v.delete("/Photos/" + name)
    v.delete("/Documents/Household budget 2024.xlsx")
    v.delete("/Documents/Letter to Anna.docx")
    v.delete("/Holiday 2024.zip")
    return manifest


def main():
    image = os.path.abspath(sys.argv[1])
    manifest = build(work_dir(NAME), image)
    with open(os.path.splitext(image)[0] + ".tsv", "w", encoding="utf-8") as f:
        f.write(manifest.text())


if __name__ == "__main__":
    main()
