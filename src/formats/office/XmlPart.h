#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

class CZipPartReader;

// Helpers for the XML parts of Office Open XML packages (XLSX and DOCX).

// Relationship targets of a part by their number (the id after its first three characters,
// "rId3" -> 3), those of the wanted numbers only (the first of each). External targets are kept as they
// stand; the others are package paths ("xl/" put before a relative one, the leading '/' taken from
// an absolute one). The part is read as a stream, at most bytesLeft of it (taken from bytesLeft),
// until every wanted number is found: it may hold millions of relationships.
using XmlRelationships = std::map<long, std::string>;
XmlRelationships ReadXmlRelationships(CZipPartReader& zip, const std::string& part,
                                      const std::vector<long>& wanted, uint64_t& bytesLeft);
long RelationshipNumber(const char* id);

// "B7" -> row 6, column 1: letters (bijective base 26) then the row number. False when the
// reference is malformed or beyond 65535 either way.
bool ParseCellReference(const char* reference, uint32_t& row, uint32_t& column);
