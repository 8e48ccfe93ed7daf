/*
 * Turns counts and a steady clock into progress readings and their texts. update limits readings
 * to the redraw interval and measures speed from its first call. text and label format a reading's
 * share and time left, the latter through duration.
 */
#include "run/progressline.h"

#include <cmath>

namespace {

// "6.7%", rounded down.
QString share(const ProgressReading& r) {
    // Callers pass only a positive total. The product is taken in long long so that done times
    // 1000 cannot overflow: 1200 of 17753 gives 67 tenths, "6.7%".
    const long long tenths = static_cast<long long>(r.done) * 1000 / r.total;
    return QStringLiteral("%1.%2%").arg(tenths / 10).arg(tenths % 10);
}

long long secondsLeft(const ProgressReading& r) {
    // Callers pass only a positive speed. The result is rounded up: 16553 left at 412 a second is
    // 40.2, so 41 s, shown as "0:41". A done beyond total gives 0.
    const auto left = static_cast<long long>(std::ceil(double(r.total - r.done) / r.perSecond));
    return left > 0 ? left : 0;
}

}  // namespace

QString ProgressLine::duration(long long seconds) {
    const long long hours = seconds / 3600;
    // Minutes get two digits only when hours lead: 725 s gives "12:05", 4750 s gives "1:19:10".
    const QString minutesSeconds =
        QStringLiteral("%1:%2")
            .arg(seconds / 60 % 60, hours > 0 ? 2 : 1, 10, QLatin1Char('0'))
            .arg(seconds % 60, 2, 10, QLatin1Char('0'));
    return hours > 0 ? QStringLiteral("%1:%2").arg(hours).arg(minutesSeconds) : minutesSeconds;
}

QString ProgressLine::text(const ProgressReading& r) {
    QString line = QStringLiteral("%1 / %2 种").arg(r.done).arg(r.total);
    if (r.total > 0)
        line += QStringLiteral("   ") + share(r);
    if (r.perSecond > 0) {
        // A slow connection may give less than one title a second: one decimal below ten.
        const QString speed = r.perSecond < 10 ? QString::number(r.perSecond, 'f', 1)
                                               : QString::number(std::llround(r.perSecond));
        line += QStringLiteral("   每秒%1种   剩余 %2").arg(speed, duration(secondsLeft(r)));
    }
    return line;
}

QString ProgressLine::label(const ProgressReading& r) {
    QString text = QStringLiteral("%1 / %2").arg(r.done).arg(r.total);
    if (r.total > 0)
        text += QLatin1Char('\n') + share(r);
    if (r.perSecond > 0)
        text += QStringLiteral("  剩余 ") + duration(secondsLeft(r));
    return text;
}

std::optional<ProgressReading> ProgressLine::update(long done, long total, qint64 nowMs,
                                                    bool force) {
    if (!started_) {
        started_ = true;
        firstDone_ = done;
        firstMs_ = nowMs;
    } else if (nowMs - drawnMs_ < redrawMs_ && done < total && !force) {
        return std::nullopt;
    }
    drawnMs_ = nowMs;
    const qint64 measured = nowMs - firstMs_;
    // The speed counts titles since the first call. It is known only after kMeasureMs, or at the
    // last title once any time has passed; a zero span would divide by zero.
    const bool known = measured > 0 && (measured >= kMeasureMs || done >= total);
    return ProgressReading{done, total, known ? (done - firstDone_) * 1000.0 / measured : 0};
}
