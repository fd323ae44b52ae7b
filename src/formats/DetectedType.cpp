/*
 * Maps each DetectedType to the extensions that name it. A table indexed by the enum value gives
 * the canonical extension. MaskExtension swaps in the longer spelling for three kinds, the one
 * under which the file-type table lists their rows.
 */
#include "formats/DetectedType.h"

namespace {

// Indexed by DetectedType.
constexpr const wchar_t* canonicalExtensions[DetectedTypeCount] = {
    L"jpg",  L"jp2",  L"png", L"gif", L"tiff", L"ciff",  L"bmp",  L"psd",  L"avi", L"mpg",  // 0
    L"mov",  L"qt",   L"wmv", L"pbm", L"pgm",  L"ppm",   L"riff", L"x3f",  L"crw", L"cr2",  // 10
    L"raf",  L"mrw",  L"orf", L"nef", L"sr2",  L"pef",   L"3fr",  L"dcr",  L"dng", L"raw",  // 20
    L"mef",  L"erf",  L"pcx", L"wmf", L"emf",  L"dwg",   L"dxf",  L"rar",  L"zip", L"rtf",  // 30
    L"xml",  L"html", L"dbx", L"pst", L"mdb",  L"accdb", L"wpd",  L"eps",  L"pdf", L"qdf",  // 40
    L"gzip", L"arj",  L"jar", L"wav", L"ram",  L"rm",    L"wma",  L"mid",  L"ico", L"ai",   // 50
    L"cdr",  L"lwo",  L"lws", L"ma",  L"psp",  L"pict",  L"cur",  L"ttf",  L"snd", L"aiff", // 60
    L"aifc", L"swf",  L"mp3", L"ogg", L"voc",  L"hlp",   L"chm",  L"wri",  L"lnk", L"cab",  // 70
    L"ha",   L"lha",  L"tar", L"exe", L"indd", L"fon",   L"dbf",  L"efx",  L"eml", L"wk1",  // 80
    L"wk3",  L"wk4",  L"fm3", L"pkr", L"skr",  L"docx",  L"xlsx", L"pptx", L"mny", L"mdf",  // 90
    L"doc",  L"xls",  L"ppt", L"vsd", L"",                                                  // 100
};

// Guards the table index, so an integer cast to DetectedType outside 0..104 yields an empty text
// instead of reading past the array.
bool IsValid(DetectedType type)
{
    return static_cast<int32_t>(type) >= 0 && static_cast<int32_t>(type) < DetectedTypeCount;
}

} // namespace

const wchar_t* CanonicalExtension(DetectedType type)
{
    // Unknown (104) is inside the range and its entry is empty, so it gives "" the same way an
    // invalid value does.
    return IsValid(type) ? canonicalExtensions[static_cast<int32_t>(type)] : L"";
}

const wchar_t* MaskExtension(DetectedType type)
{
    // Only these three kinds differ; every other kind uses its canonical extension as the mask.
    switch (type) {
    case DetectedType::Jpeg:
        return L"jpeg";
    case DetectedType::Mpeg:
        return L"mpeg";
    case DetectedType::Midi:
        return L"midi";
    default:
        return CanonicalExtension(type);
    }
}
