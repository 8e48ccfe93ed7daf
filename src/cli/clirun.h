#pragma once

#include <QStringList>

#include "db/database.h"

// The batch command: parses the flags, connects, runs the window's creation on the database,
// sets the form from the flags and runs the export (or prints the selection for --dry-run).
// Returns the exit code: 0 every selected title written, 3 some titles not written, 1 the run
// stopped with a message or could not connect (nothing written), 2 usage error, 128 + the
// signal's number when stopped by SIGINT (130), SIGTERM (143) or SIGHUP (129).
// `arguments` as localfile::arguments gives them, so that file names that are no UTF-8 keep
// their bytes. `wrap` wraps the database connection (the benchmarks' simulated network); the
// program itself passes none.
int runCli(const QStringList& arguments, const ConnectionWrapper& wrap = {});
