/*
 * Keeps the program's information as text values by key and can replace them from an enciphered
 * Info.xml in the program folder. SetValue and LoadInfoFile both pass values holding '#' through
 * Expand, which substitutes the six placeholders with the values stored at that moment, so a value
 * only sees what was set before it. LoadInfoFile opens and vets the file, deciphers it with
 * CBlowfish in CBC mode under the SHA-1 digest of the passphrase, and looks for the marker. It
 * then turns CR and CR LF into LF, parses the XML and stores each child of ProgramInfo that
 * IsAcceptableProgramInfo allows.
 */
#include "foundation/ProgramInfo.h"

#include "foundation/Blowfish.h"
#include "foundation/ProgramInfoChecks.h"
#include "foundation/Sha1.h"
#include "foundation/TextUtilities.h"
#include "platform/ReadAll.h"
#include "platform/TextEncoding.h"
#include "platform/UniqueFd.h"

#include <tinyxml2.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <vector>

namespace {

// Largest accepted file in bytes (1 MiB): a bigger file is refused, and ReadAll is given the same
// limit.
constexpr off_t kLargestInfoFile = 1024 * 1024;
// Values from the file are cut to this many wide characters before expansion, so an expanded value
// can end up longer.
constexpr size_t kLongestValue = 1023;

// Placeholders in the order they are replaced, each by the value of its key at that moment.
const struct
{
    const wchar_t* Placeholder;
    const char* Key;
} kPlaceholders[] = {
    {L"#program_name#", "ProgramName"},
    {L"#suite_program_name#", "SuiteProgramName"},
    {L"#program_short_name#", "ProgramShortName"},
    {L"#program_major_version#", "ProgramMajorVersion"},
    {L"#program_minor_version#", "ProgramMinorVersion"},
    {L"#program_copyright_years#", "ProgramCopyrightYears"},
};

} // namespace

void CProgramInfo::SetValue(const std::string& key, const std::wstring& value)
{
    if (value.find(L'#') != std::wstring::npos)
        SetExpandedValue(key, value);
    else
        m_values[key] = value;
}

void CProgramInfo::SetExpandedValue(const std::string& key, const std::wstring& value)
{
    m_values[key] = Expand(value);
}

std::wstring CProgramInfo::Expand(const std::wstring& value)
{
    std::wstring text = value;
    // Placeholders are replaced in turn, so a value substituted early may itself hold a later
    // placeholder and be expanded too: "#program_name# #program_major_version#" with "Ondrevo" and
    // "3" gives "Ondrevo 3". GetValue inserts an empty entry for a key never set, and that
    // placeholder is then replaced by nothing.
    for (const auto& placeholder : kPlaceholders) {
        std::wstring replaced;
        if (ReplaceAll(text, replaced, placeholder.Placeholder, GetValue(placeholder.Key)))
            text = std::move(replaced);
    }
    return text;
}

std::wstring CProgramInfo::GetValue(const std::string& key)
{
    return m_values[key];
}

InfoFileStatus CProgramInfo::LoadInfoFile(const std::wstring& passphrase, const std::string& marker,
                                          const std::filesystem::path& programFolder)
{
    // Never a file of the current folder: without a known program folder there is no override.
    if (!programFolder.is_absolute())
        return InfoFileStatus::Missing;
    std::filesystem::path path = programFolder / "Info.xml";
    // O_NOFOLLOW makes a symbolic link fail with ELOOP, reported as Refused; O_NONBLOCK keeps the
    // open of a FIFO from waiting before fstat refuses it.
    ondrevo::platform::CUniqueFd fd(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (!fd.IsValid())
        return errno == ELOOP ? InfoFileStatus::Refused : InfoFileStatus::Missing;

    // Anyone could write a valid file with the built-in passphrase: only a file that root or
    // this user put there, that nobody else can change, is read.
    struct stat info;
    // The checks use fstat on the open descriptor, so the file that is checked is the file that is
    // read.
    if (::fstat(fd.Get(), &info) != 0 || !S_ISREG(info.st_mode) ||
        (info.st_uid != 0 && info.st_uid != ::geteuid()) || (info.st_mode & S_IWOTH) != 0 ||
        info.st_size > kLargestInfoFile)
        return InfoFileStatus::Refused;
    // The ciphertext must be whole 8-byte blocks and at least 48 bytes.
    if (info.st_size <= 40 || info.st_size % 8 != 0)
        return InfoFileStatus::WrongSize;

    std::string content;
    // A read that ends short of the size fstat reported counts as Missing.
    if (!ondrevo::platform::ReadAll(fd.Get(), content, static_cast<size_t>(kLargestInfoFile)) ||
        content.size() != static_cast<size_t>(info.st_size))
        return InfoFileStatus::Missing;
    std::vector<uint8_t> bytes(content.begin(), content.end());

    std::vector<uint8_t> keyText = ondrevo::WideToUtf16LE(passphrase);
    uint8_t key[20];
    Sha1Digest(keyText.data(), keyText.size(), key);
    // A zero initial vector and a reset chain make every load decipher the file from the same
    // starting state.
    const uint8_t zeroVector[8] = {};
    CBlowfish cipher(key, sizeof key, zeroVector);
    cipher.ResetChain();
    cipher.Decrypt(bytes.data(), bytes.size(), Cbc);

    // The first deciphered block is replaced by '_' whatever it held, so a marker beginning with
    // eight underscores matches there regardless of that block.
    std::fill(bytes.begin(), bytes.begin() + 8, '_');
    if (marker.empty() ||
        std::search(bytes.begin(), bytes.end(), marker.begin(), marker.end()) == bytes.end())
        return InfoFileStatus::NoMarker;
    // The first marker-length bytes become spaces so they never reach the XML parser; with a
    // 24-character marker, bytes 0 to 23 are blanked.
    std::fill(bytes.begin(), bytes.begin() + std::min(marker.size(), bytes.size()), ' ');

    std::string text;
    text.reserve(bytes.size());
    // CR LF and a lone CR both become LF: "a\r\nb\rc" gives "a\nb\nc".
    for (size_t i = 0; i < bytes.size(); ++i) {
        if (bytes[i] == '\r') {
            text.push_back('\n');
            if (i + 1 < bytes.size() && bytes[i + 1] == '\n')
                ++i;
        } else {
            text.push_back(static_cast<char>(bytes[i]));
        }
    }

    // Whitespace is preserved so a value's spaces survive parsing.
    tinyxml2::XMLDocument document(true, tinyxml2::PRESERVE_WHITESPACE);
    if (document.Parse(text.data(), text.size()) != tinyxml2::XML_SUCCESS)
        return InfoFileStatus::NotXml;
    const tinyxml2::XMLElement* programInfo = document.FirstChildElement("ProgramInfo");
    if (!programInfo)
        return InfoFileStatus::NoProgramInfo;

    for (const tinyxml2::XMLElement* element = programInfo->FirstChildElement(); element;
         element = element->NextSiblingElement()) {
        // An element without text is skipped and leaves the current value in place.
        const char* valueText = element->GetText();
        if (!valueText)
            continue;
        std::wstring value = ondrevo::Utf8ToWide(valueText).substr(0, kLongestValue);
        std::string name = element->Name();
        // Expansion uses the values stored so far, either built-in ones or those from earlier
        // elements, because elements are applied in document order; of two accepted elements with
        // the same name, the later one wins.
        std::wstring stored = value.find(L'#') != std::wstring::npos ? Expand(value) : value;
        // A value that fails its check leaves the current value in place.
        if (IsAcceptableProgramInfo(name, stored))
            m_values[name] = stored;
    }
    // Applied is returned even when no element was stored.
    return InfoFileStatus::Applied;
}
