// The batch command's --check as a library's scripts run it: one tab-separated line per finding
// on stdout or in the --output file, the counts per kind on stderr, exit 0 without errors and 3
// with; on a generated catalogue and on the catalogue with one title per kind of finding.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sqlite3.h>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "support/batchcommand.h"
#include "support/catalogue.h"
#include "support/checkcatalogue.h"
#include "support/files.h"
#include "support/generator.h"
#include "support/qtapp.h"

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

namespace {

// The path of the built command program, from the build folder the build passes in.
const QString kCli = QStringLiteral(CNMARC_BINARY_DIR "/src/cli/cnmarc-export-cli");

// Splits at newlines; a final newline adds no empty line.
std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// Splits at every tab and keeps empty fields, so a line ending in a tab gives an empty last field.
std::vector<std::string> fieldsOf(const std::string& line) {
    std::vector<std::string> fields;
    std::size_t start = 0;
    for (std::size_t tab; (tab = line.find('\t', start)) != std::string::npos; start = tab + 1)
        fields.push_back(line.substr(start, tab - start));
    fields.push_back(line.substr(start));
    return fields;
}

class CheckCli : public ::testing::Test {
  protected:
    // A failed ASSERT here stops the test before anything uses the folder.
    void SetUp() override {
        ensureCoreApplication();
        ASSERT_TRUE(dir_.isValid());
        path_ = dir_.filePath(QStringLiteral("lib.db"));
    }

    // Runs the command on the catalogue at path_ with --check and --quiet, plus any extra flags,
    // and returns its exit code, stdout and stderr.
    BatchOutcome check(const QStringList& more = {}) {
        return BatchCommand(kCli).run(
            QStringList{QStringLiteral("--source"), QStringLiteral("sqlite:") + path_,
                        QStringLiteral("--check"), QStringLiteral("--quiet")} +
            more);
    }

    QTemporaryDir dir_;
    QString path_;
};

TEST_F(CheckCli, AGeneratedCatalogueWithAFewBadIsbns) {
    GeneratorOptions options;
    options.titles = 3000;
    generateCatalogue(path_.toStdString(), options);

    // Every generated ISBN is sound: nothing is an error.
    const BatchOutcome clean = check();
    EXPECT_EQ(clean.exitCode, 0) << clean.err;
    // The third field is the level; every line being "提示" means no error was found.
    for (const std::string& line : linesOf(clean.out))
        EXPECT_EQ(fieldsOf(line).at(2), "提示") << line;

    // A wrong check digit in three of them.
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path_.toUtf8().constData(), &db), SQLITE_OK);
    // The last character of each ISBN is changed, '0' to '1' and anything else to '0', so it
    // always differs from before.
    EXPECT_EQ(sqlite3_exec(db,
                           "update lib_bianma set bm_isbn = substr(bm_isbn, 1, length(bm_isbn) - 1)"
                           " || (case substr(bm_isbn, -1) when '0' then '1' else '0' end)"
                           " where bm_code in (17, 1234, 2999)",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(db);
    const BatchOutcome broken = check();
    // Exit code 3 now that errors are found.
    EXPECT_EQ(broken.exitCode, 3) << broken.err;
    std::vector<std::string> errors;
    for (const std::string& line : linesOf(broken.out)) {
        const std::vector<std::string> fields = fieldsOf(line);
        // Every line has five fields: code, tag, level, problem and detail.
        ASSERT_EQ(fields.size(), 5u) << line;
        if (fields[2] != "错误")
            continue;
        EXPECT_EQ(fields[1], "010");
        EXPECT_EQ(fields[3], "ISBN格式或校验位不对");
        errors.push_back(fields[0]);
    }
    // The error lines come in code order.
    EXPECT_THAT(errors, ElementsAre("17", "1234", "2999"));
    EXPECT_THAT(broken.err, HasSubstr("ISBN格式或校验位不对（010，错误）：3\n"));
}

TEST_F(CheckCli, EveryKindAsALineAndItsCount) {
    {
        Catalogue cat(path_.toStdString());
        addCheckTitles(cat);
    }
    const BatchOutcome outcome = check({QStringLiteral("--purchase-price")});
    EXPECT_EQ(outcome.exitCode, 3) << outcome.err;
    std::vector<std::pair<long long, std::string>> found;
    // Pairs of code and problem, compared in order with the table of expected findings mapped to
    // their problem texts.
    for (const std::string& line : linesOf(outcome.out))
        found.emplace_back(std::stoll(fieldsOf(line).at(0)), fieldsOf(line).at(3));
    std::vector<std::pair<long long, std::string>> expected;
    for (const auto& [code, kind] : expectedCheckFindings())
        expected.emplace_back(code, findingKind(kind).problem);
    EXPECT_EQ(found, expected);
    EXPECT_THAT(linesOf(outcome.out),
                ::testing::Contains("18\t210\t提示\t有GBK中没有的字符，导出为“?”\t"
                                    "?山出版社（原字符：䶮）"));
    // A finding without a detail keeps its trailing tab, giving an empty fifth field.
    EXPECT_THAT(linesOf(outcome.out), ::testing::Contains("7\t200\t错误\t没有正题名（200 $a）\t"));
    // The counts: all titles, then each kind found, in the order of the table.
    const std::vector<std::string> counts = linesOf(outcome.err);
    ASSERT_FALSE(counts.empty());
    EXPECT_EQ(counts[0], "检查了18种图书：错误8条，提示7条");
    // One line of totals, then one line for each of the 13 kinds found.
    EXPECT_EQ(counts.size(), 1 + 13u);
    EXPECT_EQ(counts[1], "ISBN格式或校验位不对（010，错误）：1");
    EXPECT_EQ(counts[2], "ISBN与其他书目相同，可能是重复记录（010，提示）：2");
    EXPECT_EQ(counts.back(), "有GBK中没有的字符，导出为“?”（提示）：1");
}

TEST_F(CheckCli, OutputFileGetsTheSameLinesAndKeepsTheCatalogue) {
    {
        Catalogue cat(path_.toStdString());
        addCheckTitles(cat);
    }
    // The stdout of the same check, to compare with the file written through --output.
    const std::string expected = check({QStringLiteral("--purchase-price")}).out;
    const QString report = dir_.filePath(QStringLiteral("报告.txt"));
    QFile earlier(report);
    ASSERT_TRUE(earlier.open(QIODevice::WriteOnly));
    // Earlier content in the report file, which the file must no longer hold after the run.
    earlier.write("earlier report");
    earlier.close();

    const BatchOutcome written =
        check({QStringLiteral("--purchase-price"), QStringLiteral("--output"), report});
    EXPECT_EQ(written.exitCode, 3) << written.err;
    // With --output the findings go only to the file; stdout stays empty while stderr still has
    // the counts.
    EXPECT_THAT(written.out, IsEmpty());
    EXPECT_EQ(readAll(report), expected);
    EXPECT_THAT(written.err, HasSubstr("检查了18种图书"));

    // The catalogue itself is refused before anything is checked, and stays as it was.
    const std::string catalogue = readAll(path_);
    const BatchOutcome refused = check({QStringLiteral("--output"), path_});
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_THAT(refused.err, HasSubstr("检查报告不能写到正在读取的数据库文件"));
    EXPECT_EQ(readAll(path_), catalogue);
}

TEST_F(CheckCli, FlagsThatDoNotGoWithTheCheck) {
    {
        Catalogue cat(path_.toStdString());
        addCheckTitles(cat);
    }
    for (const QStringList& flags : {QStringList{QStringLiteral("--format"), QStringLiteral("csv")},
                                     QStringList{QStringLiteral("--preview"), QStringLiteral("3")},
                                     QStringList{QStringLiteral("--dry-run")}}) {
        // Each of these flags with --check gives exit code 2, a message naming --check and nothing
        // on stdout.
        const BatchOutcome outcome = check(flags);
        EXPECT_EQ(outcome.exitCode, 2) << flags.join(' ').toStdString();
        EXPECT_THAT(outcome.err, HasSubstr("--check"));
        EXPECT_THAT(outcome.out, IsEmpty());
    }
}

}  // namespace
