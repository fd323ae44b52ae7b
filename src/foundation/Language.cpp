/*
 * Reads an interface language from an XML file, or from bytes in memory, into tables of texts by
 * string id. LoadFile resolves the name against the program folder and reads the file within a
 * size limit. It hands the bytes to Parse and, in debug mode, logs the outcome inside one indent
 * level that it opens and closes. Parse checks the Language, Program, LocaleID, HelpFileName and
 * Strings elements in that order and stops at the first one missing. It then rebuilds the texts,
 * and FindText looks ids up through the index built there.
 */
#include "foundation/Language.h"

#include "foundation/LanguageFiles.h"
#include "foundation/LogFile.h"
#include "platform/ReadAll.h"
#include "platform/TextEncoding.h"

#include <tinyxml2.h>

#include <climits>
#include <cstdint>

namespace {

// Longest text kept for one string id, in wide characters; a longer text is cut to this length,
// not rejected.
constexpr size_t kLongestText = 1023;

std::string Narrow(const std::wstring& text)
{
    return ondrevo::WideToUtf8(text);
}

// The last part of a path written with '\' or '/' separators.
std::wstring_view LastPart(std::wstring_view path)
{
    size_t slash = path.find_last_of(L"\\/");
    // Example: "docs\\Help.chm" gives "Help.chm"; a path without any separator comes back whole.
    return slash == std::wstring_view::npos ? path : path.substr(slash + 1);
}

} // namespace

int ParseLocaleID(const char* text)
{
    if (!text)
        return 9;
    const char* p = text;
    while (*p == ' ' || (*p >= '\t' && *p <= '\r'))
        ++p;
    bool negative = *p == '-';
    if (*p == '-' || *p == '+')
        ++p;
    long long value = 0;
    for (; *p >= '0' && *p <= '9'; ++p)
        value = value > LLONG_MAX / 10 ? LLONG_MAX : value * 10 + (*p - '0');
    if (negative)
        value = -value;
    // Traced: "  42x" skips the blanks and stops at 'x', giving 42; "-12" gives -12 and so 9; a
    // pinned LLONG_MAX also gives 9.
    return value >= 1 && value <= 255 ? static_cast<int>(value) : 9;
}

std::filesystem::path ResolveInProgramFolder(const std::filesystem::path& programFolder,
                                             std::wstring_view name)
{
    // Example: "lang\\de.xml" becomes "lang/de.xml" and then programFolder/lang/de.xml; an
    // absolute path is returned as it stands.
    std::wstring portable(name);
    for (wchar_t& c : portable)
        if (c == L'\\')
            c = L'/';
    std::filesystem::path path(ondrevo::WideToUtf8(portable));
    return path.is_absolute() ? path : programFolder / path;
}

CLanguage::CLanguage(std::wstring name, std::filesystem::path programFolder)
    : m_name(std::move(name)), m_programFolder(std::move(programFolder))
{
}

int CLanguage::LoadFile(const std::wstring& fileName)
{
    // The name is stored as given, before resolving, whatever the outcome of the load.
    m_fileName = fileName;
    std::filesystem::path path = ResolveInProgramFolder(m_programFolder, fileName);
    const bool debug = theLog.IsDebugMode();
    if (debug) {
        theLog.Printf("Loading language file \"%s\" for language \"%s\"...", path.c_str(),
                      Narrow(m_name).c_str());
        theLog.Indent();
    }

    // Only a regular file of a bounded size is read; anything else counts as an empty file.
    std::string content;
    // NotOpened maps to -1. Refused (not a regular file, or over kLargestLanguageFile) and a
    // zero-length file both map to -22.
    const ondrevo::platform::FileRead read =
        ondrevo::platform::ReadRegularFile(path, content, kLargestLanguageFile);
    int result;
    if (read == ondrevo::platform::FileRead::NotOpened)
        result = -1;
    else if (read == ondrevo::platform::FileRead::Refused || content.empty())
        result = -22;
    else
        result = Parse(content.data(), content.size());

    if (debug) {
        const char* outcome = nullptr;
        // Codes -1 and -22 get no message of their own here, only the unindent.
        switch (result) {
        case 0:
            outcome = "Successfully loaded";
            break;
        case -2:
            outcome = "Could not load language file!";
            break;
        case -3:
            outcome = "\"Language\" element was not found!";
            break;
        case -4:
            outcome = "Could not find \"Program\" element!";
            break;
        case -6:
            outcome = "Could not find \"LocaleID\" element!";
            break;
        case -7:
            outcome = "Could not find \"HelpFileName\" element!";
            break;
        case -8:
            outcome = "No language strings found!";
            break;
        default:
            break;
        }
        if (outcome)
            theLog.Printf("%s", outcome);
        // The parse has unindented for -5 already.
        if (result != -5)
            theLog.Unindent();
    }
    return result;
}

int CLanguage::Parse(const char* bytes, size_t length)
{
    // Every CR LF pair and every lone CR becomes LF before XML parsing, so texts carry '\n' line
    // breaks whatever line ends the file used; e.g. "a\r\nb\rc" becomes "a\nb\nc".
    std::string text;
    text.reserve(length);
    for (size_t i = 0; i < length; ++i) {
        if (bytes[i] == '\r') {
            text.push_back('\n');
            if (i + 1 < length && bytes[i + 1] == '\n')
                ++i;
        } else {
            text.push_back(bytes[i]);
        }
    }

    // Whitespace is preserved so that leading, trailing and repeated blanks in texts survive.
    tinyxml2::XMLDocument document(true, tinyxml2::PRESERVE_WHITESPACE);
    if (document.Parse(text.data(), text.size()) != tinyxml2::XML_SUCCESS)
        return -2;
    const tinyxml2::XMLElement* language = document.FirstChildElement("Language");
    if (!language)
        return -3;
    const tinyxml2::XMLElement* program = language->FirstChildElement("Program");
    if (!program)
        return -4;
    // This is the one failure that unindents the log itself, which is why LoadFile skips its own
    // unindent for -5.
    if (!program->Attribute("name")) {
        if (theLog.IsDebugMode()) {
            theLog.Printf("Invalid program name!");
            theLog.Unindent();
        }
        return -5;
    }
    const tinyxml2::XMLElement* localeId = language->FirstChildElement("LocaleID");
    if (!localeId)
        return -6;
    // The locale id is stored before the later checks, so a file failing with -7 or -8 still
    // changes it; the help file is likewise set before the -8 check.
    m_localeId = ParseLocaleID(localeId->GetText());

    const tinyxml2::XMLElement* helpFile = language->FirstChildElement("HelpFileName");
    if (!helpFile)
        return -7;
    // Only the file's name counts: the help file always lies in the program folder.
    const char* helpText = helpFile->GetText();
    // Example: "docs\\Help.chm" yields programFolder/Help.chm; an element with no text falls back
    // to "English.chm".
    std::wstring helpName = helpText ? std::wstring(LastPart(ondrevo::Utf8ToWide(helpText))) : L"English.chm";
    m_helpFile = ondrevo::Utf8ToWide((m_programFolder / ondrevo::WideToUtf8(helpName)).string());

    const tinyxml2::XMLElement* strings = language->FirstChildElement("Strings");
    if (!strings)
        return -8;
    // The old texts are dropped only here, after every header check has passed; earlier failures
    // leave them as they were.
    m_ids.clear();
    m_texts.clear();
    m_index.clear();
    for (const tinyxml2::XMLElement* element = strings->FirstChildElement(); element;
         element = element->NextSiblingElement()) {
        const char* value = element->GetText();
        // Elements without text are skipped; for a repeated id the first occurrence wins and later
        // ones are ignored.
        if (!value)
            continue;
        std::string id = element->Name();
        if (m_index.count(id))
            continue;
        // m_ids and m_texts stay aligned, and the index maps an id to its shared position in both.
        m_index.emplace(id, m_texts.size());
        m_ids.push_back(std::move(id));
        m_texts.push_back(ondrevo::Utf8ToWide(value).substr(0, kLongestText));
    }
    return 0;
}

const wchar_t* CLanguage::FindText(std::string_view id) const
{
    // A missing id returns the address of m_empty, so a caller can tell "no text" apart by
    // comparing the pointer with EmptyText.
    auto found = m_index.find(std::string(id));
    return found == m_index.end() ? m_empty : m_texts[found->second].c_str();
}
