/*
 * Builds a mailto address with every part percent-encoded and hands it to xdg-email, run as the
 * invoking user, to open a new message. SendMailWithMapi picks the recipient and turns a null
 * subject or note into empty text, so MailtoUrl and PercentEncoded do all the escaping.
 */
#include "foundation/SupportMail.h"

#include "platform/UserLauncher.h"

namespace {

std::string PercentEncoded(const std::string& text, bool keepAt)
{
    static const char hexDigits[] = "0123456789ABCDEF";
    std::string encoded;
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        // Only the RFC 3986 unreserved characters pass through, plus '@' in the address, so
        // user@host stays readable.
        const bool unreserved = (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') ||
                                (byte >= '0' && byte <= '9') || byte == '-' || byte == '.' || byte == '_' ||
                                byte == '~' || (keepAt && byte == '@');
        if (unreserved) {
            encoded += c;
        } else {
            encoded += '%';
            // High nibble first: a newline (0x0A) becomes %0A and a space becomes %20.
            encoded += hexDigits[byte >> 4];
            encoded += hexDigits[byte & 0x0F];
        }
    }
    return encoded;
}

} // namespace

std::string MailtoUrl(const std::string& address, const std::string& subject, const std::string& body)
{
    std::string url =
        "mailto:" + PercentEncoded(address, true) + "?subject=" + PercentEncoded(subject, false);
    // An empty body adds no &body= part at all.
    if (!body.empty())
        url += "&body=" + PercentEncoded(body, false);
    return url;
}

bool SendMailWithMapi(const char* recipientName, const char* recipientAddress, const char* subject,
                      const char* noteText, const char* /*attachmentPath*/)
{
    const char* recipient =
        recipientAddress != nullptr && *recipientAddress != '\0' ? recipientAddress : recipientName;
    if (recipient == nullptr || *recipient == '\0')
        return false;
    // One argument that begins with "mailto:", so it can never be read as an option.
    const std::string url =
        MailtoUrl(recipient, subject != nullptr ? subject : "", noteText != nullptr ? noteText : "");
    return ondrevo::platform::RunAsInvokingUser("xdg-email", {url});
}
