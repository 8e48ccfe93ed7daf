// The batch command behind a simulated network: every statement and every 64 KB of rows fetched
// waits one round trip (CNMARC_BENCH_ROUND_TRIP_US microseconds, 500 unless set), as a catalogue
// on a server across a LAN would.

#include <QCoreApplication>
#include <chrono>
#include <cstdlib>

#include "cli/clirun.h"
#include "roundtrip.h"

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    const char* set = std::getenv("CNMARC_BENCH_ROUND_TRIP_US");
    const std::chrono::microseconds wait(set ? std::atol(set) : 500);
    return runCli(QCoreApplication::arguments(), simulatedRoundTrip(wait));
}
