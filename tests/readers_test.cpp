// Hostile catalogues exported by the batch command and read back by the real MARC readers
// (yaz-marcdump, Perl MARC::Record, marc4j's permissive reader) and the strict readings: every
// record is read without a complaint in every form (no subfield without data, MARCXML leaders as
// the schema wants them), the readers count exactly the records the run says it wrote, every record
// names its own title in 001, and Chinese text comes through intact.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "support/batchcommand.h"
#include "support/files.h"
#include "support/hostile.h"
#include "support/iso2709check.h"
#include "support/marcreaders.h"
#include "support/marcxmlcheck.h"
#include "support/odbcconfig.h"
#include "support/qtapp.h"

using ::testing::Each;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::SizeIs;

namespace {

const QString kCli = QStringLiteral(CNMARC_BINARY_DIR "/src/cli/cnmarc-export-cli");

long writtenCount(const std::string& err) {
    std::smatch match;
    return std::regex_search(err, match, std::regex(R"(written (\d+))")) ? std::stol(match[1]) : -1;
}

std::vector<long long> without(std::vector<long long> codes, const std::vector<long long>& gone) {
    std::erase_if(codes, [&](long long c) { return std::ranges::count(gone, c) > 0; });
    return codes;
}

// The title code a record identifier names: "01", the year, the code's last six digits; -1 when
// it is no record identifier.
long long codeOfIdentifier(const std::string& identifier) {
    std::smatch m;
    return std::regex_match(identifier, m, std::regex(R"(01\d{4}(\d{6}))")) ? std::stoll(m[1]) : -1;
}

// The title codes the records of yaz-marcdump's line format name in 001, in file order.
std::vector<long long> identifiedCodes(const std::string& yazText) {
    std::vector<long long> codes;
    std::istringstream lines(yazText);
    for (std::string line; std::getline(lines, line);) {
        if (line.starts_with("001 "))
            codes.push_back(codeOfIdentifier(line.substr(4)));
    }
    return codes;
}

// The values MARC::Record read, by title code (taken from the record identifier in 001) and field
// name.
class RecordValues {
  public:
    explicit RecordValues(const std::vector<std::string>& lines) {
        const std::regex value(R"(^(\d+) (\w+): (.*)$)");
        std::map<int, long long> codeOf;
        std::smatch m;
        for (const std::string& line : lines) {
            if (std::regex_match(line, m, value) && m[2] == "001")
                codeOf[std::stoi(m[1])] = codeOfIdentifier(m[3]);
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
    // The barcode prefix as typed and as written: 乥 (81 62) has a "b" as its second byte.
    std::string prefix = "";
    std::string writtenPrefix = "";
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

    // In the form `formFlags` choose, ISO 2709 in GBK by default.
    BatchOutcome exportIt(const QStringList& formFlags = {}) {
        const QString source =
            GetParam().odbc ? OdbcConfig::connectionString(catalogue_) : "sqlite:" + catalogue_;
        QStringList arguments{
            "--source",       source,        "--output",
            output_,          "--catalogue", GetParam().mainCatalogue ? "main" : "shared",
            "--usage-counts", "--stats",     "--quiet"};
        if (GetParam().perCopy)
            arguments << "--per-copy";
        if (!GetParam().prefix.empty())
            arguments << "--barcode-prefix" << QString::fromStdString(GetParam().prefix);
        return BatchCommand(kCli).run(arguments + formFlags);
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

    const FileReading reading = readExportFile(
        file, {"001", "010b", "010d", "100a", "200a", "200h", "701a", "701c", "7014", "702a",
               "702c", "7024", "905b", "905f", "905z", "906f", "606a", "330a"});
    EXPECT_THAT(reading.problems, IsEmpty());
    EXPECT_EQ(reading.yazRecords, long(written.size()));
    EXPECT_EQ(reading.perlRecords, long(written.size()));
    const Marc4jReading marc4j = readWithMarc4j(file);
    EXPECT_THAT(marc4j.problems, IsEmpty());
    EXPECT_EQ(marc4j.records, long(written.size()));

    const RecordValues values(reading.values);
    // The SQLite ODBC driver hands a BLOB in a text column out as the text of its literal.
    const auto blob = [](const std::string& read, const std::string& overOdbc) {
        return GetParam().odbc ? overOdbc : read;
    };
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
        const std::string& prefix = GetParam().writtenPrefix;
        EXPECT_THAT(values(kPlainChinese, "905b"), ElementsAre(prefix + "P001", prefix + "P002"));
        EXPECT_THAT(values(kPlainChinese, "606a"), ElementsAre("章回小说 中国 明代"));
        // Each character GBK lacks becomes one "?", the euro sign too: glibc has it only as
        // the single byte 0x80, which is no GBK character to strict readers.
        EXPECT_THAT(values(kOutsideGbk, "200a"), ElementsAre("书名????"));
        // Quotes in the book id do not break the refund statement: 5 loans, 1 reservation,
        // 1 recommendation + a refund of 2.5 rounded to even.
        EXPECT_THAT(values(kSeparators, "905z"), ElementsAre("5/1/3"));
        // Stored items: empty and short ones skipped, an empty value replaces (and leaves no
        // subfield), the last item without its delimiter stays out, the stored 001 never
        // replaces the title's own.
        EXPECT_THAT(values(kStoredItems, "001"), ElementsAre("012019000007"));
        EXPECT_THAT(values(kStoredItems, "200a"), ElementsAre("存储题名"));
        EXPECT_THAT(values(kStoredItems, "701a"), ElementsAre("王五"));
        EXPECT_THAT(values(kStoredItems, "010d"), IsEmpty());
        EXPECT_THAT(values(kStoredItems, "606a"), IsEmpty());

        // Second bytes that look like brackets, "|" or letters stay inside their characters.
        EXPECT_THAT(values(kExtension, "200a"), ElementsAre("乥"));
        EXPECT_THAT(values(kExtension, "200h"), ElementsAre("丂書"));
        EXPECT_THAT(values(kExtension, "701a"), ElementsAre("和珅"));
        EXPECT_THAT(values(kExtension, "701c"), ElementsAre("[清]"));
        EXPECT_THAT(values(kExtension, "7014"), ElementsAre("著"));
        EXPECT_THAT(values(kExtension, "702a"), ElementsAre("東方億", "王嘯"));
        EXPECT_THAT(values(kExtension, "702c"), IsEmpty());
        EXPECT_THAT(values(kExtension, "7024"), ElementsAre("主编", "主编"));
        EXPECT_THAT(values(kExtension, "905b"), ElementsAre(prefix + "乥b東1", prefix + "乥b東2"));
        // Of the odd stored text only what makes sense is merged.
        EXPECT_THAT(values(kStoredOdd, "200a"), ElementsAre("新题名"));
        EXPECT_THAT(values(kStoredOdd, "606a"), ElementsAre(kExtensionChars));
        EXPECT_THAT(values(kStoredOdd, "701a"), IsEmpty());
        // Bytes that are no UTF-8 become "?"; UTF-8 in a BLOB is text like any other.
        EXPECT_THAT(values(kBlobs, "200a"), ElementsAre(blob("中A??", "X'E4B8AD41FFB0'")));
        EXPECT_THAT(values(kBlobs, "701a"), ElementsAre(blob("????", "X'B0A1D6F8'")));
        EXPECT_THAT(values(kBlobs, "330a"), ElementsAre(blob("?A", "X'0AFF0D'")));
        EXPECT_THAT(values(kBlobs, "905b"), ElementsAre(prefix + blob("B?", "X'42B0'")));
        // Names from the 1,001st on share occurrence numbers with the first ones.
        EXPECT_THAT(values(kThousandNames, "701a"), SizeIs(kThousandNamesCount));
        EXPECT_THAT(values(kThousandNames, "7014"), Each(std::string("主编")));

        const std::vector<std::string> barcodes = values(kThousandCopies, "905b");
        ASSERT_THAT(barcodes, SizeIs(kThousandCopiesCount));
        EXPECT_EQ(barcodes.front(), prefix + "N0001");
        EXPECT_EQ(barcodes.back(), prefix + "N1050");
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
        EXPECT_THAT(values(kSharedPlainChinese, "001"), ElementsAre("012023000105"));
        EXPECT_THAT(values(kSharedPlainChinese, "200a"), ElementsAre("红楼梦"));
        EXPECT_THAT(values(kSharedPlainChinese, "200h"), ElementsAre("下册"));
        EXPECT_THAT(values(kSharedPlainChinese, "010b"), ElementsAre("平装"));
        EXPECT_THAT(values(kSharedPlainChinese, "905b"), IsEmpty());
        EXPECT_THAT(values(kSharedOutsideGbk, "200a"), ElementsAre("书名????"));
        EXPECT_THAT(values(kSharedExtension, "200a"), ElementsAre("新题名"));
        EXPECT_THAT(values(kSharedExtension, "702a"), ElementsAre("東方億", "王嘯"));
        EXPECT_THAT(values(kSharedBlobs, "200a"), ElementsAre(blob("中A??", "X'E4B8AD41FFB0'")));
    }
}

// The Unicode forms of the same export: the strict readings find no subfield without data in
// any record (nor a data field left without one), every MARCXML leader matches the schema's
// pattern, and every record names its own title in 001. MARCXML has no length limit.
TEST_P(HostileExport, UnicodeFormsHoldNoEmptySubfieldAndNameEachTitle) {
    const std::vector<long long> all =
        GetParam().mainCatalogue ? titles_.mainTitles : titles_.sharedTitles;
    struct Form {
        const char* name;
        QStringList flags;
        bool xml;
    };
    for (const Form& form : {Form{"ISO 2709 UTF-8", {"--encoding", "utf-8"}, false},
                             Form{"MARCXML", {"--format", "marcxml"}, true}}) {
        SCOPED_TRACE(form.name);
        const BatchOutcome outcome = exportIt(form.flags);
        const std::vector<long long> notWritten = notWrittenCodes(outcome.err);
        EXPECT_EQ(outcome.exitCode, notWritten.empty() ? 0 : 3) << outcome.err;
        if (form.xml) {
            EXPECT_THAT(notWritten, IsEmpty());
        }

        const std::string file = readAll(output_);
        const FileReading reading =
            form.xml ? readMarcXmlFile(file) : readExportFile(file, {}, MarcEncoding::Utf8);
        EXPECT_THAT(reading.problems, IsEmpty());
        EXPECT_EQ(identifiedCodes(reading.yazText), without(all, notWritten));
        if (!form.xml) {
            const Marc4jReading marc4j = readWithMarc4j(file, MarcEncoding::Utf8);
            EXPECT_THAT(marc4j.problems, IsEmpty());
            EXPECT_EQ(marc4j.records, long(all.size() - notWritten.size()));
        }
    }
}

const SchemaOptions kFullSchema{};
const SchemaOptions kNoOptionalColumns{.tmPrice = false, .tmCengjia = false, .tmDianziId = false};

INSTANTIATE_TEST_SUITE_P(
    BothCataloguesAndHoldingsModes, HostileExport,
    ::testing::Values(ExportCase{"MainGroups", true, false, kFullSchema},
                      ExportCase{"MainPerCopy", true, true, kFullSchema, false, "乥b", "乥B"},
                      ExportCase{"SharedGroups", false, false, kFullSchema},
                      ExportCase{"MainGroupsWithoutOptionalColumns", true, false,
                                 kNoOptionalColumns, false, " 乥b產a ", "乥B產A"},
                      ExportCase{"MainPerCopyWithoutOptionalColumns", true, true,
                                 kNoOptionalColumns},
                      ExportCase{"MainGroupsOverOdbc", true, false, kFullSchema, true},
                      ExportCase{"SharedOverOdbc", false, false, kFullSchema, true}),
    [](const ::testing::TestParamInfo<ExportCase>& info) { return std::string(info.param.name); });

// A record made by hand: leader positions 20-23 as given, fields as tag and body.
std::string handMadeRecord(const std::vector<std::pair<std::string, std::string>>& fields,
                           const std::string& entryMap = "450 ") {
    std::string directory, data;
    for (const auto& [tag, body] : fields) {
        char entry[16];
        std::snprintf(entry, sizeof entry, "%04zu%05zu", body.size() + 1, data.size());
        directory += tag + entry;
        data += body + '\x1E';
    }
    directory += '\x1E';
    char leader[32];
    std::snprintf(leader, sizeof leader, "%05zunam0 22%05zu   ",
                  24 + directory.size() + data.size() + 1, 24 + directory.size());
    return leader + entryMap + directory + data + '\x1D';
}

// The strict reading that every export of these tests goes through finds each kind of fault.
TEST(StrictReading, FindsWhatNoReaderShouldSee) {
    struct Case {
        const char* name;
        std::string record;
        const char* problem;  // part of the one problem expected; nullptr: none
    };
    const std::string zhong = "\xD6\xD0";  // 中
    const Case cases[] = {
        {"a sound record",
         handMadeRecord({{"001", "X" + zhong},
                         {"200",
                          "1 \x1F"
                          "a" +
                              zhong}}),
         nullptr},
        {"half a character",
         handMadeRecord({{"200",
                          "1 \x1F"
                          "a\xD6"}}),
         "not whole GBK"},
        {"a second byte across the delimiter",
         handMadeRecord({{"200",
                          "1 \x1F"
                          "a\xD6\x1F"
                          "bX"}}),
         "not whole GBK"},
        {"a control field with half a character", handMadeRecord({{"001", "X\x96"}}),
         "not whole GBK"},
        {"a data field without subfields", handMadeRecord({{"701", " 0"}}), "no subfield"},
        {"a subfield without data",
         handMadeRecord({{"200",
                          "1 \x1F"
                          "a\x1F"
                          "bX"}}),
         "$a has no data"},
        {"a last subfield without data",
         handMadeRecord({{"200",
                          "1 \x1F"
                          "aX\x1F"
                          "b"}}),
         "$b has no data"},
        {"an odd indicator",
         handMadeRecord({{"200",
                          "#1\x1F"
                          "aX"}}),
         "indicators"},
        {"a code that is a lead byte", handMadeRecord({{"200", "1 \x1F" + zhong}}),
         "subfield code"},
        {"a tag that is no tag",
         handMadeRecord({{"2'0",
                          "1 \x1F"
                          "aX"}}),
         "tag"},
        {"a tag of 00 and a letter", handMadeRecord({{"00A", "X"}}), "tag"},
        {"the old entry map", handMadeRecord({{"001", "X"}}, "45  "), "entry map"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<std::string> problems = iso2709RecordProblems(c.record);
        if (c.problem)
            EXPECT_THAT(problems, ElementsAre(HasSubstr(c.problem)));
        else
            EXPECT_THAT(problems, IsEmpty());
    }

    const std::string sound = handMadeRecord({{"001", "X"}});
    std::string longer = sound;
    longer.replace(0, 5, "00099");
    EXPECT_THAT(iso2709RecordProblems(longer), ElementsAre(HasSubstr("record length")));
    EXPECT_THAT(iso2709FileProblems(sound + "\r\n" + sound + "\r\n"), IsEmpty());
    EXPECT_THAT(iso2709FileProblems(sound + "\r\n" + sound.substr(0, 30)),
                ElementsAre(HasSubstr("record 2: not a record"), HasSubstr("record 2: no CR LF")));
}

// The strict MARCXML reading that every MARCXML export of these tests goes through.
TEST(StrictReading, FindsWhatTheMarcXmlSchemaRefuses) {
    struct Case {
        const char* name;
        std::string record;   // inside <record>
        const char* problem;  // part of the one problem expected; nullptr: none
    };
    const std::string field =
        "<datafield tag=\"200\" ind1=\"1\" ind2=\" \">"
        "<subfield code=\"a\">X</subfield></datafield>";
    const Case cases[] = {
        {"a sound record", "<leader>00026nam0 2200025   4500</leader>" + field, nullptr},
        {"four blanks for the entry map", "<leader>00026nam0 2200025       </leader>", nullptr},
        {"the entry map of ISO 2709", "<leader>00026nam0 2200025   450 </leader>" + field,
         "leader"},
        {"a blank type of record", "<leader>00026n m0 2200025   4500</leader>", "leader"},
        {"a leader that is too short", "<leader>00026nam0 22000254500</leader>", "leader"},
        {"a subfield without data",
         "<leader>00026nam0 2200025   4500</leader><datafield tag=\"330\" ind1=\"0\" "
         "ind2=\" \"><subfield code=\"a\"></subfield><subfield code=\"b\">X</subfield>"
         "</datafield>",
         "field 330: $a has no data"},
        {"a data field without subfields",
         "<leader>00026nam0 2200025   4500</leader><datafield tag=\"690\" ind1=\" \" "
         "ind2=\" \"></datafield>",
         "field 690: no subfield"},
        {"a control field without data",
         "<leader>00026nam0 2200025   4500</leader><controlfield tag=\"001\"/>",
         "field 001: no data"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<std::string> problems =
            marcXmlProblems("<collection xmlns=\"http://www.loc.gov/MARC21/slim\"><record>" +
                            c.record + "</record></collection>");
        if (c.problem)
            EXPECT_THAT(problems, ElementsAre(HasSubstr(c.problem)));
        else
            EXPECT_THAT(problems, IsEmpty());
    }
    EXPECT_THAT(marcXmlProblems("<collection><record>"), ElementsAre(HasSubstr("well-formed")));
}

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
