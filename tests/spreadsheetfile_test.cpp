// Spreadsheet files as a spreadsheet program reads them: exported by the batch command from a
// generated and from a hostile catalogue, then parsed by a real CSV reader (Python's csv module)
// reading GBK. Every line must have exactly the 26 columns of the header, whatever the values
// hold (commas, quotes, line breaks, separators).

#include <gtest/gtest.h>

#include <sqlite3.h>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <string>

#include "support/batchcommand.h"
#include "support/generator.h"
#include "support/hostile.h"
#include "support/qtapp.h"

namespace {

const QString kCli = QStringLiteral(CNMARC_BINARY_DIR "/src/cli/cnmarc-export-cli");

// Prints "rows N", then one "columns K" line for every distinct column count.
const char* const kCsvReader = R"(
import csv, sys
with open(sys.argv[1], encoding="gbk", errors=sys.argv[2], newline="") as f:
    rows = list(csv.reader(f))
print("rows", len(rows))
for n in sorted({len(r) for r in rows}):
    print("columns", n)
)";

class SpreadsheetFile : public ::testing::Test {
  protected:
    void SetUp() override {
        ensureCoreApplication();
        if (QStandardPaths::findExecutable(QStringLiteral("python3")).isEmpty())
            GTEST_SKIP() << "needs python3 for its CSV reader";
    }

    // Exports `catalogue` in spreadsheet mode and reads the file back; `errors` is Python's
    // decoding mode.
    std::string exportAndRead(const QString& catalogue, const char* errors) {
        const QString output = dir_.filePath("out.csv");
        const BatchOutcome outcome = BatchCommand(kCli).run(
            {"--source", "sqlite:" + catalogue, "--output", output, "--format", "csv", "--quiet"});
        EXPECT_TRUE(outcome.exitCode == 0 || outcome.exitCode == 3) << outcome.err;
        QProcess reader;
        reader.start(QStringLiteral("python3"), {"-c", kCsvReader, output, errors});
        EXPECT_TRUE(reader.waitForFinished(60000));
        EXPECT_EQ(reader.exitCode(), 0) << reader.readAllStandardError().toStdString();
        return reader.readAllStandardOutput().toStdString();
    }

    QTemporaryDir dir_;
};

TEST_F(SpreadsheetFile, GeneratedCatalogueHasTwentySixColumnsOnEveryLine) {
    const QString catalogue = dir_.filePath("generated.db");
    GeneratorOptions options;
    options.titles = 500;
    generateCatalogue(catalogue.toStdString(), options);

    const std::string read = exportAndRead(catalogue, "strict");
    EXPECT_NE(read.find("rows "), std::string::npos);
    EXPECT_EQ(read.substr(read.find("columns")), "columns 26\n") << read;
}

// Values full of commas, quotes, CR/LF and separator bytes still give 26 columns. Characters
// GBK lacks are written as "?", and the euro sign as code page 936's single byte 0x80, which
// Python's GBK codec does not know: those bytes are read as replacement characters.
TEST_F(SpreadsheetFile, HostileValuesNeverShiftOrSplitColumns) {
    const QString catalogue = dir_.filePath("hostile.db");
    const HostileCatalogue titles = buildHostileCatalogue(catalogue.toStdString());
    // A column that starts with a double quote, which spreadsheet programs take as a quoted
    // field running to the next quote.
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(catalogue.toUtf8().constData(), &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db,
                           "update lib_bianma set bm_namesec = '\"open', bm_namefu = '\"'"
                           " where bm_code = 8",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(db);

    const std::string read = exportAndRead(catalogue, "replace");
    EXPECT_EQ(read, "rows " + std::to_string(titles.mainTitles.size() + 1) + "\ncolumns 26\n");
}

}  // namespace
