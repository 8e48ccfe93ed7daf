#pragma once

// The code tables a run looks values up in (subfield order rules, binding types, currencies).
// Each is read whole by one statement the first time a record needs it and answered from
// memory for the rest of the run, as a statement per question would answer: the first row of
// the key in the order the engine returns the table, keys compared by the engine's own rules
// (KeyRules: trailing blanks, case, numbers kept as text), and a table that cannot be read
// fails every question with the database's text.

#include <memory>

#include "marc/lookups.h"

std::unique_ptr<Lookups> makeTableLookups(Database& db);
