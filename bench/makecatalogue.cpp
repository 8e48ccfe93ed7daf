// cnmarc-make-catalogue PATH [--titles N] [--seed S] [--marc-edit]: writes a generated
// catalogue for the demo and the benchmarks and prints what it made.

#include "support/generator.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <string>

namespace {

int usage() {
    std::fprintf(stderr,
                 "usage: cnmarc-make-catalogue PATH [--titles N] [--seed S] [--marc-edit]\n");
    return 2;
}

// Fails unless digits were read, nothing follows them and the value is 0 to 100,000,000: "", "12x"
// and "-1" all fail, and so does an overflow, since strtoll clamps it to LLONG_MAX.
bool parseNumber(const char* text, long long& value) {
    char* end = nullptr;
    value = std::strtoll(text, &end, 10);
    return end != text && *end == '\0' && value >= 0 && value <= 100000000;
}

}  // namespace

int main(int argc, char** argv) {
    std::string path;
    GeneratorOptions options;
    for (int i = 1; i < argc; ++i) {
        long long value = 0;
        if (std::strcmp(argv[i], "--marc-edit") == 0) {
            options.marcEdit = true;
        } else if ((std::strcmp(argv[i], "--titles") == 0 || std::strcmp(argv[i], "--seed") == 0) &&
                   i + 1 < argc) {
            // Both value flags begin with "--", so the third character alone tells them apart: 't'
            // for --titles, 's' for --seed.
            const bool titles = argv[i][2] == 't';
            // The increment consumes the value, which the i + 1 < argc test guarantees; a value
            // flag given last fails that test and reaches usage() through the final else.
            if (!parseNumber(argv[++i], value))
                return usage();
            if (titles)
                options.titles = static_cast<int>(value);
            else
                options.seed = static_cast<unsigned>(value);
        } else if (argv[i][0] != '-' && path.empty()) {
            // Only the first argument not starting with '-' becomes the path; a second one ends in
            // usage().
            path = argv[i];
        } else {
            return usage();
        }
    }
    if (path.empty())
        return usage();

    try {
        // Only the generation is timed, not the argument handling.
        const auto start = std::chrono::steady_clock::now();
        const GeneratorSummary made = generateCatalogue(path, options);
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        std::printf(
            "%s: %ld titles (%ld shared), %ld copies, %ld loans, %ld reservations, "
            "%ld recommendations, %ld refunds, %ld stored MARC texts; MARC editing %s; "
            "seed %u; %.2f s\n",
            path.c_str(), made.titles, made.sharedTitles, made.copies, made.loans,
            made.reservations, made.recommendations, made.refunds, made.storedMarc,
            options.marcEdit ? "on" : "off", options.seed, seconds);
    } catch (const std::exception& error) {
        // A generation failure exits with 1, apart from the 2 of a usage error.
        std::fprintf(stderr, "cnmarc-make-catalogue: %s\n", error.what());
        return 1;
    }
    return 0;
}
