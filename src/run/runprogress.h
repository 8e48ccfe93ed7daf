#pragma once

// The window's side of a run over the selected titles, the same for the export and the check:
// the form in its running state, the wait for a catalogue that another program holds locked or
// for a server slow to answer, the progress (pgBar, lbNum, ExportSurface::titleDone) and the user's
// request to stop, asked after every title and while the run waits.

#include <QElapsedTimer>
#include <QString>

#include "run/progressline.h"

class Database;
class ExportForm;
class ExportSurface;

class RunProgress {
  public:
    // Puts the form in its running state, the export button reading `stopCaption`, and shows
    // the database's waits, which the user can stop.
    RunProgress(ExportForm& form, Database& db, ExportSurface& surface, const QString& stopCaption);
    // The waits are no longer watched; the form leaves its running state.
    ~RunProgress();
    RunProgress(const RunProgress&) = delete;
    RunProgress& operator=(const RunProgress&) = delete;

    // Asks the surface whether to go on; a request to stop is remembered.
    bool keepGoing();
    bool stopRequested() const { return stopRequested_; }

    // The titles are about to be handled.
    void start(long total);
    // One more title handled: the bar (it counts 1 to 100 and starts again), the label (the
    // titles done, the share and the time left, a few times a second), the surface's
    // titleDone; then whether to go on.
    bool titleDone();

  private:
    ExportForm& form_;
    Database& db_;
    ExportSurface& surface_;
    bool stopRequested_ = false;
    long done_ = 0;
    long total_ = 0;
    ProgressLine label_;
    QElapsedTimer clock_;
};
