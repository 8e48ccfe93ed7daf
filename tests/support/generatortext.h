#pragma once

// The pieces of a generated catalogue's text: titles, responsibility statements, publishers,
// call numbers, ISBNs, subjects and summaries, drawn from small pools of realistic Chinese
// words. Everything is UTF-8 (what SQLite stores) and written into caller-owned buffers, so a
// large catalogue generates without allocating per row.

#include <cstdint>
#include <string>

// SplitMix64: fast, small and the same sequence for the same seed on every machine.
class Rng {
  public:
    explicit Rng(uint64_t seed) : state_(seed) {}
    uint64_t next() {
        uint64_t z = (state_ += 0x9E3779B97F4A7C15ULL);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
        return z ^ (z >> 31);
    }
    // 0 .. n-1
    int below(int n) { return static_cast<int>(next() % static_cast<uint64_t>(n)); }
    // true with the given chance in percent
    bool percent(int chance) { return below(100) < chance; }
    template <typename T, size_t N>
    const T& pick(const T (&pool)[N]) {
        return pool[below(static_cast<int>(N))];
    }

  private:
    uint64_t state_;
};

namespace gentext {

// "YYYY-MM-DD HH:MM:SS" for the day `day` counted from 2010-01-01.
void dateTime(std::string& out, int day, int secondOfDay);

// Title proper, the parallel and other title information (often empty).
void title(Rng& rng, std::string& name, std::string& nameSec, std::string& nameFu);
// Main and further responsibility statements, e.g. "（美）约翰·史密斯著" and "张三译".
void authors(Rng& rng, std::string& author, std::string& authorSec);
void publisher(Rng& rng, std::string& place, std::string& publisher);
// A 13-digit ISBN with hyphens and a valid check digit.
void isbn(Rng& rng, std::string& out);
// Class number, book number and sometimes a volume: "I247.5/123/2".
void callNumber(Rng& rng, std::string& out);
void subject(Rng& rng, std::string& out);
// One to three sentences; some hold a CR LF between paragraphs.
void summary(Rng& rng, std::string& out);
void series(Rng& rng, std::string& series, std::string& seriesAuthor);

}  // namespace gentext
