#pragma once

// For the benchmarks only: a database connection that waits as a network to the server would,
// a fixed time for every statement sent and for every batch of rows fetched, so that a local
// catalogue shows what an export costs when each round trip takes that long. A batch of rows is
// what fills a TCP window (64 KB): a server streams the rows of a statement, and the client's
// acknowledgements pace it once per window.

#include <chrono>
#include <cstddef>

#include "db/database.h"

inline constexpr std::size_t kBytesPerFetch = 64 * 1024;

ConnectionWrapper simulatedRoundTrip(std::chrono::microseconds wait,
                                     std::size_t bytesPerFetch = kBytesPerFetch);
