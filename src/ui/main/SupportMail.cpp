/*
 * Builds the subject of a support mail from the program name, version and compilation date, and
 * adds words for a feature or bug request.
 */
#include "ui/main/SupportMail.h"

std::string SupportMailSubject(SupportRequest request, const std::string& programName,
                               const std::string& major, const std::string& minor,
                               const std::string& compilationDate)
{
    std::string subject = programName + " " + major + "." + minor + " [" + compilationDate + "] / ";
    switch (request) {
    case SupportRequest::SuggestAFeature:
        return subject + "Need a feature: ";
    case SupportRequest::ReportABug:
        return subject + "Found a bug: ";
    case SupportRequest::RequestInformation:
        // A request for information ends the subject right after " / ".
        break;
    }
    return subject;
}
