// Hostile catalogues exported by the batch command and read back by the real MARC readers
// (yaz-marcdump and Perl MARC::Record): every record is read without a complaint, the readers
// count exactly the records the run says it wrote, and Chinese text comes through intact.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include "support/batchcommand.h"
#include "support/hostile.h"
#include "support/marcreaders.h"
#include "support/odbcconfig.h"
#include "support/qtapp.h"

using ::testing::Each;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::SizeIs;

namespace {

const QString kCli = QStringLiteral(CNMARC_BINARY_DIR "/src/cli/cnmarc-export-cli");

std::string readAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll().toStdString() : std::string();
}

// The codes the batch command lists as not written ("code: reason" lines on stderr).
std::vector<long long> notWrittenCodes(const std::string& err) {
    std::vector<long long> codes;
    const std::regex line(R"(^(\d+): )", std::regex::multiline);
    for (auto it = std::sregex_iterator(err.begin(), err.end(), line); it != std::sregex_iterator();
         ++it)
        codes.push_back(std::stoll((*it)[1]));
    return codes;
}

long writtenCount(const std::string& err) {
    std::smatch match;
    return std::regex_search(err, match, std::regex(R"(written (\d+))")) ? std::stol(match[1]) : -1;
}

std::vector<long long> without(std::vector<long long> codes, const std::vector<long long>& gone) {
    std::erase_if(codes, [&](long long c) { return std::ranges::count(gone, c) > 0; });
    return codes;
}

// The values MARC::Record read, by title code (taken from the record identifier in 001, whose
// last six digits are the code) and field name.
class RecordValues {
  public:
    explicit RecordValues(const std::vector<std::string>& lines) {
        const std::regex value(R"(^(\d+) (\w+): (.*)$)");
        std::map<int, long long> codeOf;
        std::smatch m;
        for (const std::string& line : lines) {
            if (std::regex_match(line, m, value) && m[2] == "001")
                codeOf[std::stoi(m[1])] = std::stoll(m[3].str().substr(6));
        }
        for (const std::string& line : lines) {
            if (std::regex_match(line, m, value))
                values_[{codeOf[std::stoi(m[1])], m[2]}].push_back(m[3]);
        }
        for (const auto& [record, code] : codeOf)
            codes_.push_back(code);
    }
    std::vector<std::string> operator()(long long code, const std::string& field) const {
        const auto it = values_.find({code, field});
        return it == values_.end() ? std::vector<std::string>() : it->second;
    }
    const std::vector<long long>& codes() const { return codes_; }

  private:
    std::map<std::pair<long long, std::string>, std::vector<std::string>> values_;
    std::vector<long long> codes_;
};

struct ExportCase {
    const char* name;
    bool mainCatalogue;
    bool perCopy;
    SchemaOptions schema;
    bool odbc = false;  // through the ODBC driver instead of the embedded engine
};

void PrintTo(const ExportCase& c, std::ostream* os) {
    *os << c.name;
}

class HostileExport : public ::testing::TestWithParam<ExportCase> {
  protected:
    void SetUp() override {
        ensureCoreApplication();
        ASSERT_TRUE(dir_.isValid());
        catalogue_ = dir_.filePath(QStringLiteral("hostile.db"));
        output_ = dir_.filePath(QStringLiteral("Book.iso"));
        HostileOptions options;
        options.schema = GetParam().schema;
        titles_ = buildHostileCatalogue(catalogue_.toStdString(), options);
    }

    BatchOutcome exportIt() {
        const QString source =
            GetParam().odbc ? OdbcConfig::connectionString(catalogue_) : "sqlite:" + catalogue_;
        QStringList arguments{
            "--source",       source,        "--output",
            output_,          "--catalogue", GetParam().mainCatalogue ? "main" : "shared",
            "--usage-counts", "--stats",     "--quiet"};
        if (GetParam().perCopy)
            arguments << "--per-copy";
        return BatchCommand(kCli).run(arguments);
    }

    QTemporaryDir dir_;
    QString catalogue_;
    QString output_;
    HostileCatalogue titles_;
};

TEST_P(HostileExport, ReadersTakeEveryWrittenRecordAndTheRunListsTheRest) {
    const bool main = GetParam().mainCatalogue;
    const std::vector<long long> all = main ? titles_.mainTitles : titles_.sharedTitles;
    std::vector<long long> tooLong = main ? titles_.mainTooLong : titles_.sharedTooLong;
    if (main && GetParam().perCopy) {
        tooLong.insert(tooLong.end(), titles_.mainTooLongPerCopy.begin(),
                       titles_.mainTooLongPerCopy.end());
        std::ranges::sort(tooLong);
    }
    const std::vector<long long> written = without(all, tooLong);

    const BatchOutcome outcome = exportIt();
    // Records past the ISO 2709 limits are left out and listed, so the run reports them.
    EXPECT_EQ(outcome.exitCode, 3) << outcome.err;
    EXPECT_EQ(notWrittenCodes(outcome.err), tooLong) << outcome.err;
    EXPECT_EQ(writtenCount(outcome.err), long(written.size())) << outcome.err;

    const std::string file = readAll(output_);
    // Nothing but CR LF after each record; no line break anywhere else.
    EXPECT_EQ(std::ranges::count(file, '\n'), long(written.size()));
    EXPECT_EQ(std::ranges::count(file, '\x1D'), long(written.size()));

    const FileReading reading =
        readExportFile(file, {"001", "010b", "010d", "100a", "200a", "200h", "701a", "702a", "905b",
                              "905f", "905z", "906f", "606a"});
    EXPECT_THAT(reading.problems, IsEmpty());
    EXPECT_EQ(reading.yazRecords, long(written.size()));
    EXPECT_EQ(reading.perlRecords, long(written.size()));

    const RecordValues values(reading.values);
    EXPECT_EQ(values.codes(), written);
    using namespace hostile;
    if (main) {
        EXPECT_THAT(values(kAllNull, "001"), ElementsAre("011899000001"));
        EXPECT_THAT(values(kAllNull, "100a"),
                    ElementsAre("18991230d        ekmy0chiy0120    ea  "));
        EXPECT_THAT(values(kPlainChinese, "200a"), ElementsAre("三国演义"));
        EXPECT_THAT(values(kPlainChinese, "200h"), ElementsAre("上册"));
        EXPECT_THAT(values(kPlainChinese, "701a"), ElementsAre("罗贯中"));
        EXPECT_THAT(values(kPlainChinese, "702a"), ElementsAre("张三", "李四"));
        EXPECT_THAT(values(kPlainChinese, "905b"), ElementsAre("P001", "P002"));
        EXPECT_THAT(values(kPlainChinese, "606a"), ElementsAre("章回小说 中国 明代"));
        // Each character GBK lacks becomes one "?"; the euro sign is in GBK.
        EXPECT_THAT(values(kOutsideGbk, "200a"), ElementsAre("书名€???"));
        // Quotes in the book id do not break the refund statement: 5 loans, 1 reservation,
        // 1 recommendation + a refund of 2.5 rounded to even.
        EXPECT_THAT(values(kSeparators, "905z"), ElementsAre("5/1/3"));
        // Stored items: empty and short ones skipped, an empty value replaces, the last item
        // without its delimiter stays out.
        EXPECT_THAT(values(kStoredItems, "200a"), ElementsAre("存储题名"));
        EXPECT_THAT(values(kStoredItems, "701a"), ElementsAre("王五"));
        EXPECT_THAT(values(kStoredItems, "010d"), ElementsAre(""));
        EXPECT_THAT(values(kStoredItems, "606a"), IsEmpty());

        const std::vector<std::string> barcodes = values(kThousandCopies, "905b");
        ASSERT_THAT(barcodes, SizeIs(kThousandCopiesCount));
        EXPECT_EQ(barcodes.front(), "N0001");
        EXPECT_EQ(barcodes.back(), "N1050");
        if (GetParam().perCopy) {
            EXPECT_THAT(values(kThousandCopies, "906f"), ElementsAre("1050"));
        } else {
            EXPECT_THAT(values(kThousandCopies, "905f"), SizeIs(11));
            EXPECT_THAT(values(kManyCopies, "905f"), SizeIs(15));
            EXPECT_THAT(values(kManyCopies, "905f"), Each(std::string("100")));
            EXPECT_THAT(values(kManyCopies, "905b"), SizeIs(kManyCopiesCount));
        }
    } else {
        EXPECT_THAT(values(kSharedAllNull, "001"), ElementsAre("011899000101"));
        EXPECT_THAT(values(kSharedPlainChinese, "200a"), ElementsAre("红楼梦"));
        EXPECT_THAT(values(kSharedPlainChinese, "200h"), ElementsAre("下册"));
        EXPECT_THAT(values(kSharedPlainChinese, "010b"), ElementsAre("平装"));
        EXPECT_THAT(values(kSharedPlainChinese, "905b"), IsEmpty());
        EXPECT_THAT(values(kSharedOutsideGbk, "200a"), ElementsAre("书名€???"));
    }
}

const SchemaOptions kFullSchema{};
const SchemaOptions kNoOptionalColumns{.tmPrice = false, .tmCengjia = false, .tmDianziId = false};

INSTANTIATE_TEST_SUITE_P(
    BothCataloguesAndHoldingsModes, HostileExport,
    ::testing::Values(
        ExportCase{"MainGroups", true, false, kFullSchema},
        ExportCase{"MainPerCopy", true, true, kFullSchema},
        ExportCase{"SharedGroups", false, false, kFullSchema},
        ExportCase{"SharedPerCopy", false, true, kFullSchema},
        ExportCase{"MainGroupsWithoutOptionalColumns", true, false, kNoOptionalColumns},
        ExportCase{"MainPerCopyWithoutOptionalColumns", true, true, kNoOptionalColumns},
        ExportCase{"MainGroupsOverOdbc", true, false, kFullSchema, true},
        ExportCase{"SharedOverOdbc", false, false, kFullSchema, true}),
    [](const ::testing::TestParamInfo<ExportCase>& info) { return std::string(info.param.name); });

// Without the subfield order rules table the database cannot answer: the run stops with its text
// and writes nothing.
TEST(HostileExportWithoutRules, StopsTheRunWithTheDatabaseText) {
    ensureCoreApplication();
    QTemporaryDir dir;
    const QString catalogue = dir.filePath(QStringLiteral("norules.db"));
    const QString output = dir.filePath(QStringLiteral("Book.iso"));
    HostileOptions options;
    options.schema.fieldRules = false;
    buildHostileCatalogue(catalogue.toStdString(), options);

    for (const char* catalogueChoice : {"main", "shared"}) {
        SCOPED_TRACE(catalogueChoice);
        const BatchOutcome outcome =
            BatchCommand(kCli).run({"--source", "sqlite:" + catalogue, "--output", output,
                                    "--catalogue", catalogueChoice, "--quiet"});
        EXPECT_EQ(outcome.exitCode, 1) << outcome.err;
        EXPECT_THAT(outcome.err, HasSubstr("lib_marc_field_rule"));
        EXPECT_EQ(outcome.out, "");
        EXPECT_FALSE(QFile::exists(output));
    }
}

}  // namespace
