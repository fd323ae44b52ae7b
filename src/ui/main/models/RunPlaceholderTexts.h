#pragma once

#include <string>
#include <vector>

#include "ui/main/models/ResultTreeTexts.h"

class ResultSet;

// The language ids of one results tree's placeholder texts.
struct PlaceholderTextIds
{
    const char* NothingFound;   // "No deleted files found"
    const char* CouldNotBeRead; // "%s could not be read: %s": the disk, then the system's error text
    // "%s: could not read %s of its sectors ...": the disk, then the count; the log names them, or
    // (LogOff) says how to have them named.
    const char* SomeSectorsCouldNotBeRead;
    const char* SomeSectorsCouldNotBeReadLogOff;
    const char* FilesNotShown; // "%s: files not shown, ...: %s": the disk, then the count
    // The two sector texts for a single sector ("could not read one of its sectors").
    const char* OneSectorCouldNotBeRead;
    const char* OneSectorCouldNotBeReadLogOff;
};

// The lines a finished run shows below its entry, beside its sources: one for each disk it could not
// read, with the error, in place of "No deleted files found", for a failing disk is no blank one;
// else that text when the run found nothing; then one for each other disk in which it met sectors
// that could not be read, with how many and where they are named (or how to have them named); then
// one for each disk whose search was stopped before it analysed all its volumes, with how many of
// the files found are not shown.
std::vector<std::wstring> RunPlaceholderTexts(const ResultSet& run, const ResultTreeTexts& texts,
                                              const PlaceholderTextIds& ids);
