// Time from selecting a file to its preview being ready, headless, for each preview kind over files
// read from a real FAT32 volume (mkfs.fat + mcopy, then deleted so a Fast Search finds them): a
// 24-megapixel JPEG, a 32 MiB file for the hex page, a workbook of 100,000 cells, a ZIP of 10,000
// members, a text file and a Photoshop-free PNG. Then the cost of scrolling the hex page of the
// 32 MiB file. Last line: jpeg24mp_ms=M slowest_other_ms=M hex32mib_scroll_ms=M
//
// Then files shaped to make a preview slow or large, each with its time and the peak memory the
// process grew by while showing it (the bound: 2 s and 400 MiB): rich text of 20,000 format runs in
// one paragraph and of a million \par, 4 and 30 MiB of line feeds, 30 MiB of rich text without a
// paragraph end, and the workbooks of make-hostile.py whose one shared string is named by hundreds
// or thousands of cells, those of make-large-workbooks.py whose string tables hold millions of
// strings or runs, and the Word documents of make-long-documents.py --full (a million one-letter
// paragraphs, 10 million empty ones, one paragraph of 2.5 million one-letter runs, 60,000 paragraphs
// of 1,000 letters, and 30 MiB .doc files of words and of paragraph marks), archives of 1,000 and
// 3,000 members whose names have 10,005 characters (make-zip-volumes.py listings), and the files of
// make-office-producers.py --full (binary workbooks of up to 380,000 worksheets, Office parts larger
// than what is read of them). Last line: hostile_slowest_ms=M hostile_largest_mib=M
//
// Among them, pictures declaring 8192 x 8192 pixels, the most the picture preview allows (64
// megapixels), most of them small files: those of make-large-pictures.py (JPEG 2000 of 3 and 1
// components, 32768 x 2048, and one without wavelet levels; Photoshop run-length rows; TIFF of one
// deflated strip; 8-bit run-length BMP; PNG; GIF; PCX and Sun raster runs; a TGA of 3328 x 3328, the
// largest stored TGA within 32 MiB; 1-bit PBM and WBMP; an icon holding the PNG), baseline and
// progressive JPEGs, and the camera-raw samples of the shared test data (ONDREVO_TESTDATA, when
// present). Run under `taskset -c N` for the figures of one core.
//
// Each figure comes with the longest time the window thread was busy at one go while the file was
// shown (a picture decodes on a preview thread: the window thread only serves events meanwhile).
//
//   preview_bench [WORK_FOLDER [LABEL...]]   (labels choose the samples; all by default)
#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QImage>
#include <QImageWriter>
#include <QScrollBar>
#include <QTextEdit>

#include <malloc.h>
#include <spawn.h>
#include <sys/wait.h>
#include <time.h>
#include <zip.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "disk/FoundItem.h"
#include "engine/SearchEngine.h"
#include "formats/FileType.h"
#include "foundation/LanguageManager.h"
#include "foundation/RegistrySettings.h"
#include "ui/main/preview/HexLayout.h"
#include "ui/main/preview/PreviewCustomPage.h"
#include "ui/main/preview/PreviewDispatch.h"
#include "ui/main/preview/PreviewHexPage.h"
#include "ui/main/preview/PreviewPropertySheet.h"
#include "ui/main/preview/reading/FileDataRead.h"
#include "ui/main/preview/windows/PictureView.h"

extern char** environ;

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

double MillisecondsSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

bool Run(const std::vector<std::string>& arguments)
{
    std::vector<char*> argv;
    for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    pid_t child = 0;
    if (posix_spawnp(&child, argv[0], nullptr, nullptr, argv.data(), environ) != 0)
        return false;
    int status = 0;
    return waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

void WriteFile(const fs::path& path, const std::string& bytes)
{
    std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

void AddMember(zipFile zip, const std::string& name, const std::string& bytes, int method)
{
    zip_fileinfo info{};
    zipOpenNewFileInZip(zip, name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr, method, 6);
    zipWriteInFileInZip(zip, bytes.data(), static_cast<unsigned>(bytes.size()));
    zipCloseFileInZip(zip);
}

// A photograph-like 6000 x 4000 JPEG: smooth gradients with noise, quality 90.
void MakeJpeg(const fs::path& path)
{
    QImage image(6000, 4000, QImage::Format_RGB32);
    std::mt19937 random(7);
    for (int y = 0; y < image.height(); ++y) {
        auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            const int noise = static_cast<int>(random() % 24);
            row[x] = qRgb((x / 24 + noise) & 0xFF, (y / 16 + noise) & 0xFF, ((x + y) / 40) & 0xFF);
        }
    }
    image.save(QString::fromStdString(path.string()), "jpeg", 90);
}

// A workbook of one sheet with 1000 rows of 100 cells, half numbers and half shared strings.
void MakeWorkbook(const fs::path& path)
{
    std::string sheet = "<worksheet><sheetData>";
    std::string strings = "<sst count=\"50000\">";
    int stringIndex = 0;
    for (int row = 1; row <= 1000; ++row) {
        sheet += "<row r=\"" + std::to_string(row) + "\">";
        for (int column = 0; column < 100; ++column) {
            std::string cell(1, static_cast<char>('A' + column % 26));
            if (column >= 26)
                cell.insert(cell.begin(), static_cast<char>('A' + column / 26 - 1));
            if (column % 2 == 0) {
                sheet += "<c r=\"" + cell + std::to_string(row) + "\"><v>" + std::to_string(row * column) +
                         "</v></c>";
            } else {
                sheet += "<c r=\"" + cell + std::to_string(row) + "\" t=\"s\"><v>" +
                         std::to_string(stringIndex) + "</v></c>";
                strings += "<si><t>text " + std::to_string(stringIndex++) + "</t></si>";
            }
        }
        sheet += "</row>";
    }
    sheet += "</sheetData></worksheet>";
    strings += "</sst>";
    zipFile zip = zipOpen(path.c_str(), APPEND_STATUS_CREATE);
    AddMember(zip, "[Content_Types].xml", "<Types/>", Z_DEFLATED);
    AddMember(
        zip, "xl/workbook.xml",
        "<workbook xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\"><sheets>"
        "<sheet name=\"Data\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>",
        Z_DEFLATED);
    AddMember(
        zip, "xl/_rels/workbook.xml.rels",
        "<Relationships><Relationship Id=\"rId1\" "
        "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/"
        "relationships/worksheet\" Target=\"worksheets/sheet1.xml\"/><Relationship Id=\"rId2\" "
        "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles\" "
        "Target=\"styles.xml\"/><Relationship Id=\"rId3\" Type=\"http://schemas.openxmlformats.org/"
        "officeDocument/2006/relationships/sharedStrings\" Target=\"sharedStrings.xml\"/></Relationships>",
        Z_DEFLATED);
    AddMember(zip, "xl/styles.xml",
              "<styleSheet><fonts count=\"1\"><font><sz val=\"11\"/><name val=\"Calibri\"/></font></fonts>"
              "<cellXfs count=\"1\"><xf numFmtId=\"0\" fontId=\"0\" xfId=\"0\"/></cellXfs></styleSheet>",
              Z_DEFLATED);
    AddMember(zip, "xl/sharedStrings.xml", strings, Z_DEFLATED);
    AddMember(zip, "xl/worksheets/sheet1.xml", sheet, Z_DEFLATED);
    zipClose(zip, nullptr);
}

void MakeZip(const fs::path& path)
{
    zipFile zip = zipOpen(path.c_str(), APPEND_STATUS_CREATE);
    for (int i = 0; i < 10000; ++i)
        AddMember(zip, "folder" + std::to_string(i / 100) + "/member" + std::to_string(i) + ".txt",
                  "content of member " + std::to_string(i), 0);
    zipClose(zip, nullptr);
}

struct Sample
{
    std::string file; // on the volume
    std::wstring extension;
    PreviewKind kind;
    std::string label;
    bool hostile = false;
};

// Files of tests/fixtures/formats/make-office-producers.py --full copied into files/, and their
// samples: binary workbooks of 2,000 to 380,000 worksheets (the largest within the preview's 32 MiB),
// a .docx whose document part (69 MB) is larger than what is read of a part, one of a million
// complex fields, and a document and a workbook each of whose parts holds 65 MiB of white space
// after its first content. False when the script did not run.
bool AddOfficeProducerSamples(const fs::path& work, std::vector<Sample>& samples)
{
    if (!Run({"python3",
              (fs::path(ONDREVO_SOURCE_DIR) / "tests/fixtures/formats/make-office-producers.py").string(),
              (work / "producers").string(), "--full"}))
        return false;
    const struct
    {
        const char* made;
        const char* onVolume;
        const wchar_t* extension;
        PreviewKind kind;
        const char* label;
    } files[] = {
        {"xls-sheets-2000.xls", "SHEETS2K.XLS", L"xls", PreviewKind::Tables, "xls_sheets_2000"},
        {"xls-sheets-10000.xls", "SHEETS10.XLS", L"xls", PreviewKind::Tables, "xls_sheets_10000"},
        {"xls-sheets-50000.xls", "SHEETS50.XLS", L"xls", PreviewKind::Tables, "xls_sheets_50000"},
        {"xls-sheets-380000.xls", "SHEETS3H.XLS", L"xls", PreviewKind::Tables, "xls_sheets_380000"},
        {"docx-short-paragraphs.docx", "SHORTPAR.DOCX", L"docx", PreviewKind::Texts, "docx_part69mb_par1m"},
        {"docx-complex-fields.docx", "FIELDS.DOCX", L"docx", PreviewKind::Texts, "docx_fields1m"},
        {"docx-past-cap.docx", "PASTCAP.DOCX", L"docx", PreviewKind::Texts, "docx_part_past_cap"},
        {"xlsx-parts-past-cap.xlsx", "PASTCAP.XLSX", L"xlsx", PreviewKind::Tables, "xlsx_parts_past_cap"},
    };
    for (const auto& file : files) {
        fs::copy_file(work / "producers" / file.made, work / "files" / file.onVolume);
        samples.push_back({file.onVolume, file.extension, file.kind, file.label, true});
    }
    return true;
}

// The process's resident memory now and at its peak since the last reset, in MiB.
double StatusMiB(const char* key)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind(key, 0) == 0)
            return std::stod(line.substr(std::strlen(key))) / 1024.0;
    return 0;
}

void ResetPeakMemory()
{
    std::ofstream("/proc/self/clear_refs") << "5";
}

// The pictures written by tests/fixtures/formats/make-large-pictures.py, as named on the volume.
const std::pair<const char*, const char*> kLargePictures[] = {
    {"jpeg2000-3c.j2k", "J2K3C.J2K"},     {"jpeg2000-1c.j2k", "J2K1C.J2K"},
    {"jpeg2000-wide.j2k", "J2KWIDE.J2K"}, {"jpeg2000-flat.j2k", "J2KFLAT.J2K"},
    {"psd-rgb-rle.psd", "BIGRLE.PSD"},    {"tiff-rgb-deflate.tif", "DEFLATE.TIF"},
    {"bmp-rle8.bmp", "BIGRLE8.BMP"},      {"png-rgb.png", "BIGRGB.PNG"},
    {"gif-lzw.gif", "BIGLZW.GIF"},        {"pcx-rle.pcx", "BIGRLE.PCX"},
    {"ras-rle.ras", "BIGRLE.RAS"},        {"tga.tga", "BIG.TGA"},
    {"pbm-1bit.pbm", "BIG1BIT.PBM"},      {"wbmp.wbmp", "BIG.WBMP"},
    {"ico-png.ico", "BIGPNG.ICO"},
};

// The camera-raw samples of the shared test data (small files whose previews LibRaw or the
// embedded JPEG give), as named on the volume; left out when the samples are absent.
const std::pair<const char*, const char*> kRawSamples[] = {
    {"CanonRaw.cr2", "CANON.CR2"}, {"CanonRaw.crw", "CANON.CRW"},    {"DNG.dng", "SAMPLE.DNG"},
    {"FujiFilm.raf", "FUJI.RAF"},  {"Minolta.mrw", "MINOLTA.MRW"},   {"Nikon.nef", "NIKON.NEF"},
    {"Sigma.x3f", "SIGMA.X3F"},    {"SigmaDP2.x3f", "SIGMADP2.X3F"},
};

fs::path TestDataDir()
{
    const char* set = std::getenv("ONDREVO_TESTDATA");
    return set && *set ? fs::path(set) : fs::path(ONDREVO_TESTDATA_DIR);
}

// The large pictures in work/files: the script's, and an 8192 x 8192 photograph-like JPEG stored
// baseline and progressive.
bool MakeLargePictures(const fs::path& work)
{
    if (!Run({"python3",
              (fs::path(ONDREVO_SOURCE_DIR) / "tests/fixtures/formats/make-large-pictures.py").string(),
              (work / "pictures").string(), "8192"})) {
        std::fprintf(stderr, "preview_bench: tests/fixtures/formats/make-large-pictures.py did not run\n");
        return false;
    }
    for (const auto& [made, onVolume] : kLargePictures)
        fs::copy_file(work / "pictures" / made, work / "files" / onVolume);
    for (const auto& [sample, onVolume] : kRawSamples) {
        std::error_code absent;
        fs::copy_file(TestDataDir() / "formats" / "raw" / sample, work / "files" / onVolume, absent);
    }
    QImage photo(8192, 8192, QImage::Format_RGB32);
    std::mt19937 random(11);
    for (int y = 0; y < photo.height(); ++y) {
        auto* row = reinterpret_cast<QRgb*>(photo.scanLine(y));
        for (int x = 0; x < photo.width(); ++x) {
            const int noise = static_cast<int>(random() % 16);
            row[x] = qRgb((x / 32 + noise) & 0xFF, (y / 32 + noise) & 0xFF, ((x + y) / 64) & 0xFF);
        }
    }
    for (const bool progressive : {false, true}) {
        QImageWriter writer(
            QString::fromStdString((work / "files" / (progressive ? "BIGPROG.JPG" : "BIGBASE.JPG")).string()),
            "jpeg");
        writer.setQuality(85);
        writer.setProgressiveScanWrite(progressive);
        if (!writer.write(photo))
            return false;
    }
    return true;
}

struct PictureSample
{
    const char* file;
    const wchar_t* extension;
    const char* label;
};

const PictureSample kPictureSamples[] = {
    {"J2K3C.J2K", L"j2k", "jpeg2000_8k_3c"},       {"J2K1C.J2K", L"j2k", "jpeg2000_8k_1c"},
    {"J2KWIDE.J2K", L"j2k", "jpeg2000_32kx2k"},    {"J2KFLAT.J2K", L"j2k", "jpeg2000_8k_no_levels"},
    {"BIGRLE.PSD", L"psd", "psd_8k_rgb_rle"},      {"DEFLATE.TIF", L"tif", "tiff_8k_rgb_deflate"},
    {"BIGRLE8.BMP", L"bmp", "bmp_8k_rle8"},        {"BIGRGB.PNG", L"png", "png_8k_rgb"},
    {"BIGLZW.GIF", L"gif", "gif_8k_lzw"},          {"BIGRLE.PCX", L"pcx", "pcx_8k_rle"},
    {"BIGRLE.RAS", L"ras", "ras_8k_rle"},          {"BIG.TGA", L"tga", "tga_3328_stored"},
    {"BIGBASE.JPG", L"jpg", "jpeg_8k_baseline"},   {"BIGPROG.JPG", L"jpg", "jpeg_8k_progressive"},
    {"BIG1BIT.PBM", L"pbm", "pbm_8k_1bit"},        {"BIG.WBMP", L"wbmp", "wbmp_8k"},
    {"BIGPNG.ICO", L"ico", "ico_png_8k_rgb"},      {"CANON.CR2", L"cr2", "raw_canon_cr2"},
    {"CANON.CRW", L"crw", "raw_canon_crw"},        {"SAMPLE.DNG", L"dng", "raw_dng"},
    {"FUJI.RAF", L"raf", "raw_fuji_raf"},          {"MINOLTA.MRW", L"mrw", "raw_minolta_mrw"},
    {"NIKON.NEF", L"nef", "raw_nikon_nef"},        {"SIGMA.X3F", L"x3f", "raw_sigma_x3f"},
    {"SIGMADP2.X3F", L"x3f", "raw_sigma_dp2_x3f"},
};

// The large pictures copied onto the volume with the other files, or deleted there after them.
bool PicturesOnVolume(const fs::path& work, const fs::path& volume, bool copy)
{
    for (const PictureSample& picture : kPictureSamples) {
        if (!fs::exists(work / "files" / picture.file))
            continue; // a camera-raw sample the shared test data lacks
        const std::string onVolume = std::string("::/") + picture.file;
        if (!(copy ? Run({"mcopy", "-i", volume.string(), (work / "files" / picture.file).string(), onVolume})
                   : Run({"mdel", "-i", volume.string(), onVolume})))
            return false;
    }
    return true;
}

double CpuMillisecondsNow()
{
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

// The longest the window thread was busy at one go while it showed one file.
struct WindowThreadTime
{
    double longest = 0;
    template <typename Step> void Time(Step step)
    {
        const auto start = Clock::now();
        step();
        longest = std::max(longest, MillisecondsSince(start));
    }
};

// The window thread's part of showing a file read on the reader thread, as the program runs it:
// PreviewFile, then the events until the typed preview is ready (a picture decodes on a preview
// thread meanwhile, while the window thread only serves events) and a repaint. Each step is timed;
// the waits between them are not the window thread's. Returns the preview's result.
int ShowOnWindowThread(QApplication& application, CPreviewPropertySheet& sheet, const FoundItem& item,
                       const FileDataResult& result, WindowThreadTime& window)
{
    std::optional<int> ready;
    const QMetaObject::Connection connection = QObject::connect(
        sheet.CustomPage(), &CPreviewCustomPage::PreviewReady, [&](int made) { ready = made; });
    int shown = 0;
    window.Time([&] { shown = PreviewFile(sheet, item, result.Status, result.Data); });
    if (shown == CPreviewWindow::kPending) {
        while (!ready) {
            window.Time([&] { application.processEvents(); });
            if (!ready)
                std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        window.Time([&] { shown = FinishPreviewFile(sheet, item, *ready, result.Data.Size()); });
    }
    QObject::disconnect(connection);
    window.Time([&] {
        application.processEvents();
        sheet.currentWidget()->repaint();
        // A rich text goes on being laid out after it is first painted: the whole of it counts.
        for (QTextEdit* edit : sheet.CustomPage()->findChildren<QTextEdit*>())
            edit->document()->documentLayout()->documentSize();
    });
    return shown;
}

// Each large picture once more, with the processor time the process spent on it (all threads), so
// that a figure does not depend on the machine's load, and the size of the picture kept.
void MeasurePictures(QApplication& application, CPreviewPropertySheet& sheet,
                     const std::map<std::wstring, FoundItem>& found, const DiskSource& source,
                     const std::vector<std::string>& chosen)
{
    double slowest = 0;
    double largest = 0;
    double windowLongest = 0;
    for (const PictureSample& picture : kPictureSamples) {
        if (!chosen.empty() && std::find(chosen.begin(), chosen.end(), picture.label) == chosen.end())
            continue;
        const auto item =
            found.find(std::wstring(picture.file + 1, picture.file + std::strlen(picture.file)));
        if (item == found.end())
            continue;
        FileType type;
        type.Description = L"bench";
        type.PreviewKind = PreviewKind::Images;
        FoundItem shown = item->second;
        shown.ChosenType = &type;
        shown.Extension = picture.extension;
        sheet.CustomPage()->ClearPreview();
        sheet.setCurrentIndex(0);
        application.processEvents();
        malloc_trim(0);
        const double before = StatusMiB("VmRSS:");
        ResetPeakMemory();
        const double cpuStart = CpuMillisecondsNow();
        const auto start = Clock::now();
        const std::atomic<int32_t> cancel{0};
        const FileDataResult result = ReadFileData(FileDataRequest::Of(shown, source), cancel);
        WindowThreadTime window;
        const int shownResult = ShowOnWindowThread(application, sheet, shown, result, window);
        const double cpu = CpuMillisecondsNow() - cpuStart;
        const double wall = MillisecondsSince(start);
        const double grown = StatusMiB("VmHWM:") - before;
        const CMyBitmap* bitmap = sheet.CustomPage()->findChild<CMyBitmap*>();
        const QSize kept = bitmap ? bitmap->Picture().Image.size() : QSize();
        slowest = std::max(slowest, cpu);
        largest = std::max(largest, grown);
        windowLongest = std::max(windowLongest, window.longest);
        std::printf(
            "%-24s preview %d: processor %8.1f ms, wall %8.1f ms, peak memory +%6.1f MiB, kept %dx%d, "
            "window thread longest %7.1f ms\n",
            picture.label, shownResult, cpu, wall, grown, kept.width(), kept.height(), window.longest);
    }
    if (slowest > 0)
        std::printf(
            "pictures_slowest_cpu_ms=%.0f pictures_largest_mib=%.0f pictures_window_longest_ms=%.0f\n",
            slowest, largest, windowLongest);
}

} // namespace

int main(int argc, char** argv)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication application(argc, argv);
    theLanguageManager.LoadDefaultLanguage();
    const fs::path work = argc > 1 ? fs::path(argv[1]) : fs::temp_directory_path() / "ondrevo-preview-bench";
    const std::vector<std::string> chosen(argv + std::min(argc, 2), argv + argc);
    fs::remove_all(work);
    fs::create_directories(work / "files");

    // The files, written onto a fresh FAT32 volume and deleted there, so they lie in whole clusters
    // a Fast Search finds.
    MakeJpeg(work / "files" / "PHOTO.JPG");
    std::string large(32u << 20, '\0');
    std::mt19937 random(3);
    for (char& c : large)
        c = static_cast<char>(random());
    WriteFile(work / "files" / "LARGE.BIN", large);
    MakeWorkbook(work / "files" / "BOOK.XLSX");
    MakeZip(work / "files" / "MEMBERS.ZIP");
    std::string text;
    for (int i = 0; i < 20000; ++i)
        text += "Line " + std::to_string(i) + " of a plain text file, as a log would have it.\r\n";
    WriteFile(work / "files" / "NOTES.TXT", text);

    std::string runs = "{\\rtf1\\ansi ";
    for (int i = 0; i < 20000; ++i)
        runs += "\\b x\\b0 y";
    WriteFile(work / "files" / "RUNS.RTF", runs + "}");
    std::string pars = "{\\rtf1\\ansi ";
    for (int i = 0; i < 1000000; ++i)
        pars += "\\par";
    WriteFile(work / "files" / "PARS.RTF", pars + "}");
    WriteFile(work / "files" / "LF4.TXT", std::string(4u << 20, '\n'));
    WriteFile(work / "files" / "LF30.TXT", std::string(30u << 20, '\n'));
    std::string words = "{\\rtf1\\ansi ";
    while (words.size() < (30u << 20))
        words += "words without a paragraph end ";
    WriteFile(work / "files" / "WORDS.RTF", words + "}");
    if (!Run({"python3", (fs::path(ONDREVO_SOURCE_DIR) / "tests/fixtures/formats/make-hostile.py").string(),
              (work / "hostile").string()})) {
        std::fprintf(stderr, "preview_bench: tests/fixtures/formats/make-hostile.py did not run\n");
        return 1;
    }
    fs::copy_file(work / "hostile" / "shared-string-named-by-cells.xlsx", work / "files" / "SHARED.XLSX");
    fs::copy_file(work / "hostile" / "sst-string-named-by-cells.xls", work / "files" / "SST.XLS");
    // Workbooks whose string tables dwarf what their cells show: 3.7 M shared strings, one shared
    // string of 3.9 M rich-text runs, an SST of 2 M strings over about 980 CONTINUE records; and a
    // sheet of 2.9 M cells, styles of 4 M fonts and formats, a workbook listing 1.4 M sheets.
    if (!Run({"python3",
              (fs::path(ONDREVO_SOURCE_DIR) / "tests/fixtures/formats/make-large-workbooks.py").string(),
              (work / "workbooks").string(), "--full"})) {
        std::fprintf(stderr, "preview_bench: tests/fixtures/formats/make-large-workbooks.py did not run\n");
        return 1;
    }
    fs::copy_file(work / "workbooks" / "xlsx-many-strings.xlsx", work / "files" / "STRINGS.XLSX");
    fs::copy_file(work / "workbooks" / "xlsx-rich-runs.xlsx", work / "files" / "RUNS.XLSX");
    fs::copy_file(work / "workbooks" / "xls-many-strings.xls", work / "files" / "STRINGS.XLS");
    fs::copy_file(work / "workbooks" / "xlsx-many-cells.xlsx", work / "files" / "CELLS.XLSX");
    fs::copy_file(work / "workbooks" / "xlsx-many-styles.xlsx", work / "files" / "STYLES.XLSX");
    fs::copy_file(work / "workbooks" / "xlsx-many-sheets.xlsx", work / "files" / "SHEETS.XLSX");

    // Word documents far longer than the preview shows.
    if (!Run({"python3",
              (fs::path(ONDREVO_SOURCE_DIR) / "tests/fixtures/formats/make-long-documents.py").string(),
              (work / "long").string(), "--full"})) {
        std::fprintf(stderr, "preview_bench: tests/fixtures/formats/make-long-documents.py did not run\n");
        return 1;
    }
    const std::pair<const char*, const char*> longDocuments[] = {
        {"docx-letter-paragraphs.docx", "LETPARS.DOCX"},
        {"docx-empty-paragraphs.docx", "EMPTYP.DOCX"},
        {"docx-letter-runs.docx", "LETRUNS.DOCX"},
        {"docx-long-paragraphs.docx", "LONGPARS.DOCX"},
        {"doc-words.doc", "WORDS.DOC"},
        {"doc-paragraph-marks.doc", "MARKS.DOC"},
    };
    for (const auto& [made, onVolume] : longDocuments)
        fs::copy_file(work / "long" / made, work / "files" / onVolume);
    if (!MakeLargePictures(work))
        return 1;

    // Archives whose members have names of 10,005 characters.
    if (!Run({"python3",
              (fs::path(ONDREVO_SOURCE_DIR) / "tests/fixtures/formats/make-zip-volumes.py").string(),
              "listings", (work / "listings").string()})) {
        std::fprintf(stderr, "preview_bench: tests/fixtures/formats/make-zip-volumes.py did not run\n");
        return 1;
    }
    fs::copy_file(work / "listings" / "long-names-1000.zip", work / "files" / "LONGN1K.ZIP");
    fs::copy_file(work / "listings" / "long-names-1000.cab", work / "files" / "LONGN1K.CAB");
    fs::copy_file(work / "listings" / "long-names-3000.cab", work / "files" / "LONGN3K.CAB");

    const fs::path volume = work / "volume.img";
    std::vector<Sample> samples = {
        {"PHOTO.JPG", L"jpg", PreviewKind::Images, "jpeg24mp"},
        {"LARGE.BIN", L"bin", PreviewKind::None, "hex32mib"},
        {"BOOK.XLSX", L"xlsx", PreviewKind::Tables, "workbook100k"},
        {"MEMBERS.ZIP", L"zip", PreviewKind::Archives, "zip10k"},
        {"NOTES.TXT", L"txt", PreviewKind::Texts, "text1mib"},
        {"RUNS.RTF", L"rtf", PreviewKind::Texts, "rtf_runs20k", true},
        {"PARS.RTF", L"rtf", PreviewKind::Texts, "rtf_par1m", true},
        {"LF4.TXT", L"txt", PreviewKind::Texts, "text_lf4mib", true},
        {"LF30.TXT", L"txt", PreviewKind::Texts, "text_lf30mib", true},
        {"WORDS.RTF", L"rtf", PreviewKind::Texts, "rtf_words30mib", true},
        {"SHARED.XLSX", L"xlsx", PreviewKind::Tables, "xlsx_shared1mi_x400", true},
        {"SST.XLS", L"xls", PreviewKind::Tables, "xls_sst64k_x4096", true},
        // Word documents.
        {"LETPARS.DOCX", L"docx", PreviewKind::Texts, "docx_letter_par1m", true},
        {"EMPTYP.DOCX", L"docx", PreviewKind::Texts, "docx_empty_par10m", true},
        {"LETRUNS.DOCX", L"docx", PreviewKind::Texts, "docx_letter_runs2500k", true},
        {"LONGPARS.DOCX", L"docx", PreviewKind::Texts, "docx_par60k_x1000", true},
        {"WORDS.DOC", L"doc", PreviewKind::Texts, "doc_words30mib", true},
        {"MARKS.DOC", L"doc", PreviewKind::Texts, "doc_marks30mib", true},
    };
    samples.insert(samples.end(),
                   {
                       {"STRINGS.XLSX", L"xlsx", PreviewKind::Tables, "xlsx_sst_3m7_strings", true},
                       {"RUNS.XLSX", L"xlsx", PreviewKind::Tables, "xlsx_si_3m9_runs", true},
                       {"STRINGS.XLS", L"xls", PreviewKind::Tables, "xls_sst_2m_strings", true},
                       {"CELLS.XLSX", L"xlsx", PreviewKind::Tables, "xlsx_sheet_2m9_cells", true},
                       {"STYLES.XLSX", L"xlsx", PreviewKind::Tables, "xlsx_styles_4m_fonts_xfs", true},
                       {"SHEETS.XLSX", L"xlsx", PreviewKind::Tables, "xlsx_1m4_sheets", true},
                       {"LONGN1K.ZIP", L"zip", PreviewKind::Archives, "zip_1k_names10k", true},
                       {"LONGN1K.CAB", L"cab", PreviewKind::Archives, "cab_1k_names10k", true},
                       {"LONGN3K.CAB", L"cab", PreviewKind::Archives, "cab_3k_names10k", true},
                   });
    if (!AddOfficeProducerSamples(work, samples)) {
        std::fprintf(stderr, "preview_bench: tests/fixtures/formats/make-office-producers.py did not run\n");
        return 1;
    }
    bool made = Run({"mkfs.fat", "-C", "-F", "32", volume.string(), "524288"});
    for (const Sample& sample : samples)
        made = made && Run({"mcopy", "-i", volume.string(), (work / "files" / sample.file).string(),
                            "::/" + sample.file});
    made = made && PicturesOnVolume(work, volume, true);
    for (const Sample& sample : samples)
        made = made && Run({"mdel", "-i", volume.string(), "::/" + sample.file});
    made = made && PicturesOnVolume(work, volume, false);
    if (!made) {
        std::fprintf(stderr, "preview_bench: mkfs.fat, mcopy and mdel are needed\n");
        return 1;
    }

    // Find them as the program does.
    CRegistrySettings settings(work / "settings.xml");
    settings.Load(L"SOFTWARE\\Kelvarn\\Ondrevo");
    SearchSelection selection;
    ResultSetList sets;
    ScannedSourceList sources;
    DiskSource source;
    source.Kind = DiskSourceKind::LogicalDiskImage;
    source.ImagePath = volume.wstring();
    source.Size = fs::file_size(volume);
    source.FileSystem = FileSystemKind::FAT32;
    selection.SelectedLogicalDisks.push_back(source);
    CSearchEngine engine(selection, sets, sources, settings);
    std::map<std::wstring, FoundItem> found;
    engine.Run([](SearchProgress*) {},
               [&](ResultSet*, FoundItem* item) {
                   if (item && !item->IsFolder)
                       found[item->Name.substr(1)] = *item; // a deleted short name loses its first letter
               });

    CPreviewPropertySheet sheet;
    sheet.resize(900, 640);
    sheet.show();
    std::map<std::string, double> times;
    double hostileSlowest = 0;
    double hostileLargest = 0;
    double windowSlowest = 0;
    for (const Sample& sample : samples) {
        if (!chosen.empty() && std::find(chosen.begin(), chosen.end(), sample.label) == chosen.end())
            continue;
        const auto item = found.find(std::wstring(sample.file.begin() + 1, sample.file.end()));
        if (item == found.end()) {
            std::fprintf(stderr, "preview_bench: %s not found on the volume\n", sample.file.c_str());
            return 1;
        }
        FileType type;
        type.Description = L"bench";
        type.PreviewKind = sample.kind;
        FoundItem shown = item->second;
        shown.ChosenType = &type;
        shown.Extension = sample.extension;
        double best = 1e9;
        double grown = 0;
        double windowLongest = 1e9; // the least of the rounds, as for the time
        for (int round = 0; round < (sample.hostile ? 2 : 3); ++round) {
            sheet.CustomPage()->ClearPreview();
            sheet.setCurrentIndex(0);
            application.processEvents();
            malloc_trim(0); // what earlier samples freed goes back, so the growth is this one's
            const double before = StatusMiB("VmRSS:");
            ResetPeakMemory();
            const auto start = Clock::now();
            const std::atomic<int32_t> cancel{0};
            const FileDataResult result = ReadFileData(FileDataRequest::Of(shown, source), cancel);
            WindowThreadTime window;
            const int shownResult = ShowOnWindowThread(application, sheet, shown, result, window);
            best = std::min(best, MillisecondsSince(start));
            windowLongest = std::min(windowLongest, window.longest);
            grown = std::max(grown, StatusMiB("VmHWM:") - before);
            if (result.Status != 0 || shownResult != 0 || result.Data.Length <= 0) {
                std::fprintf(stderr, "preview_bench: %s gave status %d, preview %d\n", sample.file.c_str(),
                             result.Status, shownResult);
                return 1;
            }
        }
        windowSlowest = std::max(windowSlowest, windowLongest);
        if (sample.hostile) {
            hostileSlowest = std::max(hostileSlowest, best);
            hostileLargest = std::max(hostileLargest, grown);
            std::printf("%-20s selection to preview ready: %8.1f ms, peak memory +%6.1f MiB, window thread "
                        "longest %8.1f ms\n",
                        sample.label.c_str(), best, grown, windowLongest);
            continue;
        }
        times[sample.label] = best;
        std::printf("%-14s selection to preview ready: %8.1f ms, window thread longest %8.1f ms\n",
                    sample.label.c_str(), best, windowLongest);
    }
    if (hostileSlowest > 0)
        std::printf("hostile_slowest_ms=%.0f hostile_largest_mib=%.0f\n", hostileSlowest, hostileLargest);
    if (windowSlowest > 0)
        std::printf("samples_window_longest_ms=%.0f\n", windowSlowest);
    MeasurePictures(application, sheet, found, source, chosen);
    if (!chosen.empty()) {
        fs::remove_all(work);
        return 0;
    }

    // Scrolling the hex page of the 32 MiB file: page by page, each step repainted.
    {
        const FoundItem& item = found.at(L"ARGE.BIN");
        const std::atomic<int32_t> cancel{0};
        sheet.HexPage()->SetData(ReadFileData(FileDataRequest::Of(item, source), cancel).Data);
        sheet.setCurrentIndex(0);
        QScrollBar* bar = sheet.HexPage()->verticalScrollBar();
        constexpr int kSteps = 200;
        const auto start = Clock::now();
        for (int step = 0; step < kSteps; ++step) {
            bar->setValue(static_cast<int>(static_cast<int64_t>(bar->maximum()) * step / kSteps));
            sheet.HexPage()->viewport()->repaint();
        }
        times["hex32mib_scroll"] = MillisecondsSince(start) / kSteps;
        std::printf("%-14s one scroll step repainted:  %8.3f ms (%d rows painted of %d)\n", "hex32mib",
                    times["hex32mib_scroll"], sheet.HexPage()->LastPaintedRows(), HexRowCount(32 << 20));
    }

    double slowestOther = 0;
    for (const auto& [label, ms] : times)
        if (label != "jpeg24mp" && label != "hex32mib_scroll")
            slowestOther = std::max(slowestOther, ms);
    std::printf("jpeg24mp_ms=%.0f slowest_other_ms=%.0f hex32mib_scroll_ms=%.2f\n", times["jpeg24mp"],
                slowestOther, times["hex32mib_scroll"]);
    fs::remove_all(work);
    return 0;
}
