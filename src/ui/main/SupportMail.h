#pragma once

#include <string>

// The three support requests of the Help menu.
enum class SupportRequest { SuggestAFeature, ReportABug, RequestInformation };

// The subject of a support mail: "<name> <major>.<minor> [<compilation date>] / " and the request's
// words.
std::string SupportMailSubject(SupportRequest request, const std::string& programName,
                               const std::string& major, const std::string& minor,
                               const std::string& compilationDate);
