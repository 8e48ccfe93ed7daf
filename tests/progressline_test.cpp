// The batch command's progress line: its text, how often it is redrawn (fed a clock), and the
// real command drawing it on a terminal but not on a pipe or with --quiet.

#include "cli/progressline.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QProcess>
#include <QTemporaryDir>
#include <vector>

#include "support/generator.h"

using ::testing::EndsWith;
using ::testing::HasSubstr;
using ::testing::Not;

namespace {

TEST(ProgressLine, Text) {
    struct Case {
        long done, total;
        double perSecond;
        const char* text;
    };
    const Case cases[] = {
        {1200, 17753, 0, "1200 / 17753 titles   6.7%"},
        {1200, 17753, 412.4, "1200 / 17753 titles   6.7%   412 titles/s   0:41 left"},
        // Rounded down: 100% only when every title is done.
        {17752, 17753, 1000, "17752 / 17753 titles   99.9%   1000 titles/s   0:01 left"},
        {17753, 17753, 980.6, "17753 / 17753 titles   100.0%   981 titles/s   0:00 left"},
        {5000, 100000, 20, "5000 / 100000 titles   5.0%   20 titles/s   1:19:10 left"},
        {1, 3, 0.5, "1 / 3 titles   33.3%   0.5 titles/s   0:04 left"},
        {0, 0, 0, "0 / 0 titles"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ProgressLine::text(c.done, c.total, c.perSecond).toStdString(), c.text);
}

struct Drawing {
    qint64 ms;
    QString text;
};

// One title every `stepMs` from `startMs` on, until `total`; the drawings made.
std::vector<Drawing> feed(long total, qint64 startMs, qint64 stepMs) {
    ProgressLine line;
    std::vector<Drawing> drawn;
    for (long done = 1; done <= total; ++done) {
        const qint64 now = startMs + (done - 1) * stepMs;
        if (auto text = line.update(done, total, now))
            drawn.push_back({now, *text});
    }
    return drawn;
}

TEST(ProgressLine, RedrawnAtMostTenTimesASecondWithTheFirstAndLastTitle) {
    const std::vector<Drawing> drawn = feed(1000, 5000, 3);  // 3 s of titles
    ASSERT_GE(drawn.size(), 2u);
    EXPECT_EQ(drawn.front().ms, 5000);
    EXPECT_EQ(drawn.back().ms, 5000 + 999 * 3);
    EXPECT_THAT(drawn.back().text.toStdString(), HasSubstr("1000 / 1000 titles   100.0%"));
    for (std::size_t i = 1; i + 1 < drawn.size(); ++i)
        EXPECT_GE(drawn[i].ms - drawn[i - 1].ms, ProgressLine::kRedrawMs) << i;
    EXPECT_LE(drawn.size(), 3000u / ProgressLine::kRedrawMs + 2);
    EXPECT_GE(drawn.size(), 3000u / ProgressLine::kRedrawMs - 2);
}

TEST(ProgressLine, SpeedAfterASecondOfTitlesFromTheFirstOn) {
    // 250 titles a second, starting long after the clock did (the selection statement ran).
    const std::vector<Drawing> drawn = feed(2000, 60000, 4);
    for (const Drawing& d : drawn) {
        if (d.ms - 60000 < ProgressLine::kMeasureMs)
            EXPECT_THAT(d.text.toStdString(), Not(HasSubstr("titles/s"))) << d.ms;
        else
            EXPECT_THAT(d.text.toStdString(), HasSubstr("   250 titles/s   ")) << d.ms;
    }
    EXPECT_THAT(drawn[20].text.toStdString(), HasSubstr("0:06 left"));  // 2 s in, 1499 to go
    // A short run shows its speed on the last title.
    EXPECT_THAT(feed(10, 0, 10).back().text.toStdString(), HasSubstr("   100 titles/s   0:00"));
}

TEST(ProgressLine, AShorterLineCoversTheOneBefore) {
    ProgressLine line;
    ASSERT_TRUE(line.update(1, 1000, 0));
    const QString longer = *line.update(501, 1000, 1000);    // 500 titles/s
    const QString shorter = *line.update(502, 1000, 10000);  // 50 titles/s
    EXPECT_EQ(shorter.size(), longer.size());
    EXPECT_THAT(shorter.toStdString(), EndsWith("   50 titles/s   0:10 left "));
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
    EXPECT_THAT(shown, HasSubstr(" titles   100.0%   "));
    EXPECT_THAT(shown, HasSubstr(" titles/s   0:00 left"));
    EXPECT_THAT(onTerminal({"--quiet"}), Not(HasSubstr("titles")));

    QProcess piped;
    piped.start(command, arguments);
    EXPECT_TRUE(piped.waitForFinished(120000));
    EXPECT_EQ(piped.exitCode(), 0);
    EXPECT_EQ(piped.readAllStandardError().toStdString(), "");
}

}  // namespace
