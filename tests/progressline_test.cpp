// The progress of a run: the batch command's line and the window's label, how often they are
// redrawn (fed a clock), the terminal's columns, and the real command drawing its line on a
// terminal but not on a pipe or with --quiet.

#include "run/progressline.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QProcess>
#include <QTemporaryDir>
#include <vector>

#include "cli/terminal.h"
#include "support/generator.h"

using ::testing::HasSubstr;
using ::testing::Not;

namespace {

TEST(ProgressLine, TextAndLabel) {
    struct Case {
        long done, total;
        double perSecond;
        const char* text;   // on a terminal
        const char* label;  // in the window
    };
    const Case cases[] = {
        {1200, 17753, 0, "1200 / 17753 种   6.7%", "1200 / 17753\n6.7%"},
        {1200, 17753, 412.4, "1200 / 17753 种   6.7%   每秒412种   剩余 0:41",
         "1200 / 17753\n6.7%  剩余 0:41"},
        // Rounded down: 100% only when every title is done.
        {17752, 17753, 1000, "17752 / 17753 种   99.9%   每秒1000种   剩余 0:01",
         "17752 / 17753\n99.9%  剩余 0:01"},
        {17753, 17753, 980.6, "17753 / 17753 种   100.0%   每秒981种   剩余 0:00",
         "17753 / 17753\n100.0%  剩余 0:00"},
        {5000, 100000, 20, "5000 / 100000 种   5.0%   每秒20种   剩余 1:19:10",
         "5000 / 100000\n5.0%  剩余 1:19:10"},
        {1, 3, 0.5, "1 / 3 种   33.3%   每秒0.5种   剩余 0:04", "1 / 3\n33.3%  剩余 0:04"},
        {0, 0, 0, "0 / 0 种", "0 / 0"},
    };
    for (const Case& c : cases) {
        const ProgressReading reading{c.done, c.total, c.perSecond};
        EXPECT_EQ(ProgressLine::text(reading).toStdString(), c.text);
        EXPECT_EQ(ProgressLine::label(reading).toStdString(), c.label);
    }
}

struct Drawing {
    qint64 ms;
    QString text;
};

// One title every `stepMs` from `startMs` on, until `total`; the drawings made.
std::vector<Drawing> feed(long total, qint64 startMs, qint64 stepMs,
                          qint64 redrawMs = ProgressLine::kRedrawMs) {
    ProgressLine line(redrawMs);
    std::vector<Drawing> drawn;
    for (long done = 1; done <= total; ++done) {
        const qint64 now = startMs + (done - 1) * stepMs;
        if (auto reading = line.update(done, total, now))
            drawn.push_back({now, ProgressLine::text(*reading)});
    }
    return drawn;
}

TEST(ProgressLine, RedrawnAtMostOncePerIntervalWithTheFirstAndLastTitle) {
    for (const qint64 interval : {ProgressLine::kRedrawMs, qint64(250)}) {
        SCOPED_TRACE(interval);
        const std::vector<Drawing> drawn = feed(1000, 5000, 3, interval);  // 3 s of titles
        ASSERT_GE(drawn.size(), 2u);
        EXPECT_EQ(drawn.front().ms, 5000);
        EXPECT_EQ(drawn.back().ms, 5000 + 999 * 3);
        EXPECT_THAT(drawn.back().text.toStdString(), HasSubstr("1000 / 1000 种   100.0%"));
        for (std::size_t i = 1; i + 1 < drawn.size(); ++i)
            EXPECT_GE(drawn[i].ms - drawn[i - 1].ms, interval) << i;
        EXPECT_LE(drawn.size(), 3000u / interval + 2);
        EXPECT_GE(drawn.size(), 3000u / interval - 2);
    }
}

TEST(ProgressLine, ForcedUpdateIsDrawnAtOnce) {
    ProgressLine line;
    ASSERT_TRUE(line.update(1, 10, 0));
    EXPECT_FALSE(line.update(2, 10, 10));
    const auto forced = line.update(3, 10, 20, true);
    ASSERT_TRUE(forced);
    EXPECT_EQ(forced->done, 3);
}

TEST(ProgressLine, SpeedAfterASecondOfTitlesFromTheFirstOn) {
    // 250 titles a second, starting long after the clock did (the selection statement ran).
    const std::vector<Drawing> drawn = feed(2000, 60000, 4);
    for (const Drawing& d : drawn) {
        if (d.ms - 60000 < ProgressLine::kMeasureMs)
            EXPECT_THAT(d.text.toStdString(), Not(HasSubstr("每秒"))) << d.ms;
        else
            EXPECT_THAT(d.text.toStdString(), HasSubstr("   每秒250种   ")) << d.ms;
    }
    EXPECT_THAT(drawn[20].text.toStdString(), HasSubstr("剩余 0:06"));  // 2 s in, 1499 to go
    // A short run shows its speed on the last title.
    EXPECT_THAT(feed(10, 0, 10).back().text.toStdString(), HasSubstr("   每秒100种   剩余 0:00"));
}

// A Chinese character takes two columns of a terminal: the help text and the progress line
// count them so.
TEST(TerminalText, ColumnsAndWrapping) {
    EXPECT_EQ(displayWidth(QStringLiteral("1 / 3 种")), 8);
    EXPECT_EQ(displayWidth(QStringLiteral("重复905，增加906")), 16);
    EXPECT_EQ(wrapped(QStringLiteral("one two three"), 4, 12, 0),
              QStringLiteral("one two\n    three"));
    EXPECT_EQ(wrapped(QStringLiteral("ab 条码段 cd"), 2, 11, 2), QStringLiteral("ab 条码段\n  cd"));
    const QString a = wrapped(QStringLiteral("a reallylongwordthatdoesnotfit b"), 0, 10, 0);
    EXPECT_EQ(a, QStringLiteral("a\nreallylongwordthatdoesnotfit\nb"));
}

// The real command on a terminal (util-linux `script` gives it one) and on a pipe.
TEST(ProgressLine, DrawnByTheBatchCommandOnATerminalOnly) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::string catalogue = dir.filePath("lib.db").toStdString();
    GeneratorOptions options;
    // More than one batch: a batch's titles are done in one burst, and the speed is measured
    // between two moments.
    options.titles = 2000;
    generateCatalogue(catalogue, options);
    const QString command = QStringLiteral(CNMARC_BINARY_DIR "/src/cli/cnmarc-export-cli");
    const QStringList arguments = {"--source", "sqlite:" + QString::fromStdString(catalogue),
                                   "--output", dir.filePath("Book.txt")};

    auto onTerminal = [&](const QStringList& extra) {
        QStringList quoted;
        for (QString word : QStringList{command} + arguments + extra)
            quoted << "'" + word.replace("'", "'\\''") + "'";
        QProcess script;
        script.start("script", {"-qec", quoted.join(' '), "/dev/null"});
        script.closeWriteChannel();
        EXPECT_TRUE(script.waitForFinished(120000));
        EXPECT_EQ(script.exitCode(), 0);
        return script.readAllStandardOutput().toStdString();
    };
    const std::string shown = onTerminal({});
    EXPECT_THAT(shown, HasSubstr(" 种   100.0%   "));
    EXPECT_THAT(shown, HasSubstr("种   剩余 0:00"));
    EXPECT_THAT(onTerminal({"--quiet"}), Not(HasSubstr("剩余")));

    QProcess piped;
    piped.start(command, arguments);
    EXPECT_TRUE(piped.waitForFinished(120000));
    EXPECT_EQ(piped.exitCode(), 0);
    EXPECT_EQ(piped.readAllStandardError().toStdString(), "");
}

}  // namespace
