/*
 * Gives names to the 16-bit ids that a workbook reader compares with each record's header:
 * workbook-level records first, then cell, formula and shared-formula records, then one BOF
 * substream type.
 */
#pragma once

#include <cstdint>

// Record ids of binary workbook streams (BIFF2 to BIFF8) that the spreadsheet reader uses.
constexpr uint16_t kBof2 = 0x0009;
// Before BIFF5 the BOF id itself carries the version in its high byte: 0x00 for BIFF2, 0x02 for
// BIFF3, 0x04 for BIFF4.
constexpr uint16_t kBof3 = 0x0209;
constexpr uint16_t kBof4 = 0x0409;
// BIFF5 and BIFF8 share this id, so their BOF records cannot be told apart by id alone.
constexpr uint16_t kBof5And8 = 0x0809;
constexpr uint16_t kEof = 0x000A;
constexpr uint16_t kIndex = 0x020B;
constexpr uint16_t kBoundSheet = 0x0085;
constexpr uint16_t kColInfo = 0x007D;
constexpr uint16_t kHyperlink = 0x01B8;
constexpr uint16_t kFont = 0x0031;
constexpr uint16_t kFont3 = 0x0231;
constexpr uint16_t kFormat = 0x041E;
constexpr uint16_t kXf = 0x00E0;
constexpr uint16_t kSst = 0x00FC;
constexpr uint16_t kContinue = 0x003C;

constexpr uint16_t kFormula = 0x0006;
constexpr uint16_t kFormula4 = 0x0406;
constexpr uint16_t kRk = 0x007E;
constexpr uint16_t kRk3 = 0x027E;
constexpr uint16_t kRString = 0x00D6;
constexpr uint16_t kLabelSst = 0x00FD;
constexpr uint16_t kBlank = 0x0201;
constexpr uint16_t kNumber = 0x0203;
constexpr uint16_t kLabel = 0x0204;
constexpr uint16_t kBoolErr = 0x0205;
constexpr uint16_t kString = 0x0207;
constexpr uint16_t kMulRk = 0x00BD;
constexpr uint16_t kMulBlank = 0x00BE;
constexpr uint16_t kSharedFormula = 0x00BC;
constexpr uint16_t kArray = 0x0221;

// BOF substream type of a worksheet.
constexpr uint16_t kWorksheetSubstream = 0x0010;
