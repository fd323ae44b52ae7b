#pragma once

#include "engine/SearchProgress.h"
#include "ui/wizards/frame/TextLookup.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// What the search page shows of a progress record, computed without widgets: the counter rows of
// the current stage, the step text, the header and overall label, and the two bar percents.

// One counter row: the language key of its name and its value.
struct StageRow
{
    const char* Key;
    std::wstring Value;
};

// The stage a record's code names (announcement 0x1000 + n or values 0x1008 + n); nullopt else.
std::optional<SearchStage> StageOfCode(int32_t stageCode);

// The rows of the record's stage for its target kind, the time elapsed last; every value "0" when
// withValues is false (a fresh stage). No rows for an unknown code or a raw scan of a partition.
std::vector<StageRow> SearchStageRows(const SearchProgressValues& values, bool withValues,
                                      uint64_t elapsedSeconds);

// What the current step scans; empty for a combination the page does not describe.
std::wstring SearchStepText(const SearchProgressValues& values, const TextLookup& text);

// The header key for a search of one target; nullopt keeps the header as it is.
std::optional<const char*> SingleTargetHeaderKey(const SearchProgressValues& values);

// The header key and overall label of a search of several targets, by search mode.
struct OverallTexts
{
    const char* HeaderKey; // null: the header is empty
    std::wstring Label;
};
OverallTexts MultiTargetTexts(const SearchProgressValues& values, const TextLookup& text);

// The bar percents a values record (code 0x1008 + n) gives; nullopt leaves a bar as it is.
struct SearchPercents
{
    std::optional<int> Step;
    std::optional<int> Overall;
};
SearchPercents ComputeSearchPercents(const SearchProgressValues& values);
