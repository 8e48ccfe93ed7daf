#pragma once

// How far a run is: the titles done of the total, the share, the speed and the time left, taken
// at most every so often. It knows no screen: it is fed counts and a clock and gives what to
// show, as the batch command's line on a terminal and as the window's progress label.

#include <QString>
#include <QtGlobal>
#include <optional>

struct ProgressReading {
    long done = 0;
    long total = 0;
    double perSecond = 0;  // titles a second; 0 while not yet measured
};

class ProgressLine {
  public:
    static constexpr qint64 kRedrawMs = 100;
    // The speed is shown once it has been measured over this long (or at the last title).
    static constexpr qint64 kMeasureMs = 1000;

    explicit ProgressLine(qint64 redrawMs = kRedrawMs) : redrawMs_(redrawMs) {}

    // The reading to show after `done` of `total` titles at `nowMs` (a steady clock in
    // milliseconds), or nothing while the last one shown is younger than the redraw interval.
    // The first and the last title are always shown, and so is any title when `force` is set.
    std::optional<ProgressReading> update(long done, long total, qint64 nowMs, bool force = false);

    // The terminal's line: "1200 / 17753 种   6.7%   每秒412种   剩余 0:41"; without speed and
    // time left while the speed is not known. The percentage is rounded down, so 100% means
    // finished.
    static QString text(const ProgressReading& reading);
    // The window's label, two lines: "1200 / 17753" and "6.7%  剩余 0:41".
    static QString label(const ProgressReading& reading);
    // "0:41", "12:05", "1:19:10".
    static QString duration(long long seconds);

  private:
    qint64 redrawMs_;
    bool started_ = false;
    // The speed is measured from the first title on: the selection before it is no export work.
    long firstDone_ = 0;
    qint64 firstMs_ = 0;
    qint64 drawnMs_ = 0;
};
