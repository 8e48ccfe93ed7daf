/*
 * Switches numbers to the C locale and ignores SIGPIPE process-wide.
 */
#include "run/processsetup.h"

#include <clocale>
#include <csignal>

void prepareProcessForRuns() {
    std::setlocale(LC_NUMERIC, "C");
    std::signal(SIGPIPE, SIG_IGN);
}
