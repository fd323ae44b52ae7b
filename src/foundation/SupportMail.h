#pragma once

#include <string>

// Opens a new message in the user's mail program, with the subject and the note text when given,
// addressed to the address (or, without one, to the recipient name, which then holds the address).
// The mail program runs as the user who started Ondrevo, never as root; attachments are not
// offered. True when the mail program was started and accepted the message.
bool SendMailWithMapi(const char* recipientName, const char* recipientAddress, const char* subject,
                      const char* noteText, const char* attachmentPath);

// The "mailto:" address of such a message, every character outside the unreserved ones
// percent-encoded so that no text can add a header or an option.
std::string MailtoUrl(const std::string& address, const std::string& subject, const std::string& body);
