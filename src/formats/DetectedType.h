#pragma once

#include <cstdint>

// The kinds of file that content detection tells apart; Unknown when none fits.
// clang-format off
enum class DetectedType : int32_t {
    Jpeg = 0, Jp2, Png, Gif, Tiff, Ciff, Bmp, Psd, Avi, Mpeg,
    Mov = 10, Qt, Wmv, Pbm, Pgm, Ppm, Riff, X3f, Crw, Cr2,
    Raf = 20, Mrw, Orf, Nef, Sr2, Pef, ThreeFr, Dcr, Dng, Raw,
    Mef = 30, Erf, Pcx, Wmf, Emf, Dwg, Dxf, Rar, Zip, Rtf,
    Xml = 40, Html, Dbx, Pst, Mdb, Accdb, Wpd, Eps, Pdf, Qdf,
    Gzip = 50, Arj, Jar, Wav, Ram, Rm, Wma, Midi, Ico, Ai,
    Cdr = 60, Lwo, Lws, Ma, Psp, Pict, Cur, Ttf, Snd, Aiff,
    Aifc = 70, Swf, Mp3, Ogg, Voc, Hlp, Chm, Wri, Lnk, Cab,
    Ha = 80, Lha, Tar, Exe, Indd, Fon, Dbf, Efx, Eml, Wk1,
    Wk3 = 90, Wk4, Fm3, Pkr, Skr, Docx, Xlsx, Pptx, Mny, Mdf,
    Doc = 100, Xls, Ppt, Vsd,
    Unknown = 104,
};
// clang-format on

inline constexpr int32_t DetectedTypeCount = 105;

// The extension that names a detected kind of file ("jpg" for Jpeg); empty for Unknown.
const wchar_t* CanonicalExtension(DetectedType type);

// The extension looked up in the file-type table to find a detected kind's row ("jpeg" for Jpeg,
// "mpeg" for Mpeg, "midi" for Midi, otherwise the canonical one); empty for Unknown.
const wchar_t* MaskExtension(DetectedType type);
