/*
 * Computes the text of the terminal progress line. update limits how often a line is produced,
 * measures the speed from its first call on and pads a shorter line to the previous one's length;
 * text formats the counts, the percentage, the speed and the time left.
 */
#include "cli/progressline.h"

#include <cmath>

namespace {

// "h:mm:ss" from one hour on, otherwise "m:ss". For example, 3725 seconds gives "1:02:05", and 125
// gives "2:05".
QString duration(long long seconds) {
    const long long hours = seconds / 3600;
    const QString minutesSeconds =
        QStringLiteral("%1:%2")
            .arg(seconds / 60 % 60, hours > 0 ? 2 : 1, 10, QLatin1Char('0'))
            .arg(seconds % 60, 2, 10, QLatin1Char('0'));
    return hours > 0 ? QStringLiteral("%1:%2").arg(hours).arg(minutesSeconds) : minutesSeconds;
}

}  // namespace

QString ProgressLine::text(long done, long total, double perSecond) {
    QString line = QStringLiteral("%1 / %2 titles").arg(done).arg(total);
    if (total > 0) {
        // Tenths of a percent, rounded down by integer division and computed in long long so that
        // done × 1000 cannot overflow. For example, 1200 of 17753 gives 1200000 / 17753 = 67,
        // shown as "6.7%".
        const long long tenths = static_cast<long long>(done) * 1000 / total;
        line += QStringLiteral("   %1.%2%").arg(tenths / 10).arg(tenths % 10);
    }
    if (perSecond > 0) {
        // Rounded up: 16553 titles left at 412 a second is 40.18 seconds, shown as "0:41". A
        // negative value (done above total) is clamped to 0 below.
        const auto left = static_cast<long long>(std::ceil(double(total - done) / perSecond));
        // A slow connection may give less than one title a second: one decimal below ten.
        const QString speed = perSecond < 10 ? QString::number(perSecond, 'f', 1)
                                             : QString::number(std::llround(perSecond));
        line += QStringLiteral("   %1 titles/s   %2 left")
                    .arg(speed)
                    .arg(duration(left > 0 ? left : 0));
    }
    return line;
}

std::optional<QString> ProgressLine::update(long done, long total, qint64 nowMs) {
    if (!started_) {
        started_ = true;
        firstDone_ = done;
        firstMs_ = nowMs;
    } else if (nowMs - drawnMs_ < kRedrawMs && done < total) {
        return std::nullopt;
    }
    const qint64 measured = nowMs - firstMs_;
    // A speed is given only after kMeasureMs of measuring, or at the last title if any time has
    // passed; a measured time of 0 never divides. For example, a first call at done 5 and 2000 ms,
    // then done 305 at 3500 ms, gives 300 × 1000 / 1500 = 200 titles a second.
    const bool known = measured > 0 && (measured >= kMeasureMs || done >= total);
    QString line = text(done, total, known ? (done - firstDone_) * 1000.0 / measured : 0);
    const qsizetype width = line.size();
    // The padding goes by characters, not terminal columns.
    if (width < drawnWidth_)
        line += QString(drawnWidth_ - width, QLatin1Char(' '));
    drawnWidth_ = width;
    drawnMs_ = nowMs;
    return line;
}
