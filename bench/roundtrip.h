#pragma once

// For the benchmarks only: a database connection that waits as a network to the server would,
// a fixed time for every statement sent and for every batch of rows fetched, so that a local
// catalogue shows what an export costs when each round trip takes that long.

#include <chrono>
#include <cstddef>

#include "db/database.h"

ConnectionWrapper simulatedRoundTrip(std::chrono::microseconds wait, std::size_t rowsPerFetch);
