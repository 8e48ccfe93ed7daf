#pragma once

// Look-ups for a whole export run: the code tables (order rules, bindings, currencies) do not
// change while a run reads them, so each distinct question is sent once and answered from
// memory afterwards. The question goes to the database exactly as the per-call look-ups send
// it, so the answer is the engine's own (its collation, trailing-blank and numeric rules, its
// first row), and a rejected statement fails every later call with the same text, as sending
// it again would.

#include <cstddef>
#include <memory>

#include "marc/lookups.h"

// Remembers at most `maxAnswers` answers per table; questions beyond them are sent every time,
// so odd data with a new code on every title cannot make a run's memory grow with the catalogue.
std::unique_ptr<Lookups> makeCachedLookups(std::unique_ptr<Lookups> source,
                                           std::size_t maxAnswers = 4096);
