#pragma once

// A strict reading of MARCXML as this system writes it, independent of the code that writes it:
// what the MARC XML slim schema and every MARCXML reader take without a remark.

#include <string>
#include <string_view>
#include <vector>

// The problems of a MARCXML file, each with the record's number from 1 in front, empty when
// there are none:
// - every leader matches the slim schema's leader pattern (lengths of five digits, "22" at
//   10-11, "4500" or four blanks at 20-23);
// - a control field has data; a data field has at least one subfield, and every subfield has
//   data (a subfield of zero length is what marc4j and union catalogues refuse);
// - the file is well-formed XML.
std::vector<std::string> marcXmlProblems(std::string_view xml);

// Whether `leader` matches the slim schema's leader pattern.
bool isSchemaLeader(std::string_view leader);
