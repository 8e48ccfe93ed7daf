#pragma once

// The batch command's progress on a terminal: one line with the titles done, the percentage,
// the speed and the time left, drawn over itself at most ten times a second. It knows no
// terminal: it is fed counts and a clock and gives the text to draw.

#include <QString>
#include <QtGlobal>
#include <optional>

class ProgressLine {
  public:
    static constexpr qint64 kRedrawMs = 100;
    // The speed is shown once it has been measured over this long (or at the last title).
    static constexpr qint64 kMeasureMs = 1000;

    // The line to draw after `done` of `total` titles at `nowMs` (a steady clock in
    // milliseconds), or nothing while the last drawing is younger than kRedrawMs. The first and
    // the last title are always drawn. A line shorter than the one before is padded with blanks
    // so that it covers it.
    std::optional<QString> update(long done, long total, qint64 nowMs);

    // "1200 / 17753 titles   6.7%   412 titles/s   0:41 left"; without speed and time left when
    // `perSecond` is not positive. The percentage is rounded down, so 100% means finished.
    static QString text(long done, long total, double perSecond);

  private:
    bool started_ = false;
    // The speed is measured from the first title on: the selection before it is no export work.
    long firstDone_ = 0;
    qint64 firstMs_ = 0;
    qint64 drawnMs_ = 0;
    qsizetype drawnWidth_ = 0;
};
