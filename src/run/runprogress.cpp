#include "run/runprogress.h"

#include "db/database.h"
#include "form/exportform.h"
#include "run/exportrun.h"

namespace {

const QString kWaitingCaption = QStringLiteral("等待数据库…");
// The window's progress label is redrawn a few times a second.
constexpr qint64 kLabelRedrawMs = 250;

}  // namespace

RunProgress::RunProgress(ExportForm& form, Database& db, ExportSurface& surface,
                         const QString& stopCaption)
    : form_(form), db_(db), surface_(surface), label_(kLabelRedrawMs) {
    form.pgBar.position = 0;
    form.lbNum.caption = QStringLiteral("0");
    form.setRunning(true, stopCaption);
    // A catalogue locked by another program, or a server slow to answer, is waited for
    // visibly, and the wait can be stopped.
    db.setBusyObserver([this] {
        form_.lbNum.caption = kWaitingCaption;
        return keepGoing();
    });
}

RunProgress::~RunProgress() {
    db_.setBusyObserver(nullptr);
    form_.setRunning(false);
}

bool RunProgress::keepGoing() {
    // Also after a stop: the window paints while a stopped statement comes back.
    if (!surface_.processPendingInput())
        stopRequested_ = true;
    return !stopRequested_;
}

void RunProgress::start(long total) {
    total_ = total;
    done_ = 0;
    form_.pgBar.position = 0;
    form_.lbNum.caption = QStringLiteral("0 / %1").arg(total);
    clock_.start();
}

bool RunProgress::titleDone() {
    form_.pgBar.position = form_.pgBar.position >= 100 ? 1 : form_.pgBar.position + 1;
    // After a wait for the database the label shows the titles again at once.
    const bool afterWait = form_.lbNum.caption == kWaitingCaption;
    if (const auto reading = label_.update(done_ + 1, total_, clock_.elapsed(), afterWait))
        form_.lbNum.caption = ProgressLine::label(*reading);
    surface_.titleDone(done_ + 1, total_);
    const bool goOn = keepGoing();
    ++done_;
    return goOn;
}
