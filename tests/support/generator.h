#pragma once

// A realistic Chinese catalogue for the demo and the benchmarks: titles in the main and the
// shared catalogue with copies in several stores, binding types and currencies (some codes
// without a row), subfield order rules, loans, reservations, recommendations, refunds and
// stored MARC data. The same options and seed always give the same catalogue.

#include <string>

struct GeneratorOptions {
    int titles = 2000;      // main catalogue
    int sharedTitles = -1;  // shared catalogue; -1: a tenth of `titles`
    unsigned seed = 1;
    int copiesPerTitle = 3;  // average; a few titles have none, a few more than 100
    bool marcEdit = false;   // lib_canshub says "1": stored MARC data is merged
};

struct GeneratorSummary {
    long titles = 0;
    long sharedTitles = 0;
    long copies = 0;
    long loans = 0;
    long reservations = 0;
    long recommendations = 0;
    long refunds = 0;
    long storedMarc = 0;
};

// Creates the catalogue at `path` (an existing file is replaced). Throws std::runtime_error.
GeneratorSummary generateCatalogue(const std::string& path, const GeneratorOptions& options);
