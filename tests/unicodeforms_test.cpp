// The UTF-8 and MARCXML exports of the hostile and generated catalogues, read by the real readers
// (yaz-marcdump without a conversion, MARC::Record, yaz-marcdump from MARCXML, xmllint), without
// a remark, hold the same records field for field as the GBK export read by yaz-marcdump with
// its conversion from GBK: only the lengths in the leader, the MARCXML leader's "4500" and the
// character set of 100 $a differ.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "support/batchcommand.h"
#include "support/files.h"
#include "support/generator.h"
#include "support/hostile.h"
#include "support/marcreaders.h"
#include "support/qtapp.h"

using ::testing::IsEmpty;

namespace {

const QString kCli = QStringLiteral(CNMARC_BINARY_DIR "/src/cli/cnmarc-export-cli");

// yaz-marcdump's records by their record identifier (001), with what the forms differ in by
// design masked: the lengths in the leader, leader positions 20-23 ("4500" in MARCXML, which has
// no directory) and 100 $a positions 26-29.
std::map<std::string, std::string> recordsById(const std::string& yazText) {
    std::map<std::string, std::string> records;
    std::istringstream in(yazText);
    std::string record, id;
    bool leader = true;
    for (std::string line; std::getline(in, line);) {
        if (line.empty()) {
            records[id] = record;
            record.clear();
            id.clear();
            leader = true;
            continue;
        }
        if (leader && line.size() >= 24) {
            line.replace(0, 5, "#####");
            line.replace(12, 5, "#####");
            line.replace(20, 4, "####");
        }
        leader = false;
        if (line.rfind("001 ", 0) == 0)
            id = line.substr(4);
        const std::size_t value = line.find(" $a ");
        if (line.rfind("100 ", 0) == 0 && value != std::string::npos &&
            line.size() >= value + 4 + 30)
            line.replace(value + 4 + 26, 4, "####");
        record += line + '\n';
    }
    return records;
}

// MARC::Record's values ("N FIELD: value") by record identifier, without the record number.
std::map<std::string, std::vector<std::string>> valuesById(const std::vector<std::string>& lines) {
    std::map<std::string, std::string> idOf;
    for (const std::string& line : lines) {
        const std::size_t at = line.find(" 001: ");
        if (at != std::string::npos)
            idOf[line.substr(0, at)] = line.substr(at + 6);
    }
    std::map<std::string, std::vector<std::string>> values;
    for (const std::string& line : lines) {
        const std::size_t blank = line.find(' ');
        values[idOf[line.substr(0, blank)]].push_back(line.substr(blank + 1));
    }
    return values;
}

enum class Source { Hostile, Generated };

struct FormsCase {
    const char* name;
    Source source;
    QStringList flags;
};

void PrintTo(const FormsCase& c, std::ostream* os) {
    *os << c.name;
}

struct Export {
    BatchOutcome outcome;
    std::vector<long long> notWritten;
    std::string file;
};

class UnicodeForms : public ::testing::TestWithParam<FormsCase> {
  protected:
    void SetUp() override {
        ensureCoreApplication();
        ASSERT_TRUE(dir_.isValid());
        const std::string catalogue = dir_.filePath(QStringLiteral("catalogue.db")).toStdString();
        if (GetParam().source == Source::Hostile) {
            buildHostileCatalogue(catalogue);
        } else {
            GeneratorOptions options;
            options.titles = 400;
            options.marcEdit = true;
            generateCatalogue(catalogue, options);
        }
        source_ = QStringLiteral("sqlite:") + QString::fromStdString(catalogue);
    }

    Export exportAs(const QString& name, const QStringList& formFlags) {
        const QString output = dir_.filePath(name);
        Export e;
        e.outcome =
            BatchCommand(kCli).run(QStringList{"--source", source_, "--output", output, "--quiet"} +
                                   GetParam().flags + formFlags);
        e.notWritten = notWrittenCodes(e.outcome.err);
        e.file = readAll(output);
        return e;
    }

    QTemporaryDir dir_;
    QString source_;
};

TEST_P(UnicodeForms, ReadAsTheSameRecordsAsTheGbkFile) {
    const std::vector<std::string> wanted = {"001", "200a", "200f", "210c", "701a", "905b", "905c"};

    const Export gbk = exportAs("gbk.iso", {});
    ASSERT_TRUE(gbk.outcome.exitCode == 0 || gbk.outcome.exitCode == 3) << gbk.outcome.err;
    const FileReading gbkReading = readExportFile(gbk.file, wanted, MarcEncoding::Gbk);
    ASSERT_THAT(gbkReading.problems, IsEmpty());
    const auto gbkRecords = recordsById(gbkReading.yazText);
    const auto gbkValues = valuesById(gbkReading.values);
    ASSERT_EQ(long(gbkRecords.size()), gbkReading.yazRecords);

    // UTF-8: the same records, less those that outgrow ISO 2709 in UTF-8.
    const Export utf8 = exportAs("utf8.iso", {"--encoding", "utf-8"});
    EXPECT_EQ(utf8.outcome.exitCode, utf8.notWritten.empty() ? 0 : 3) << utf8.outcome.err;
    EXPECT_TRUE(std::ranges::includes(utf8.notWritten, gbk.notWritten));
    const FileReading utf8Reading = readExportFile(utf8.file, wanted, MarcEncoding::Utf8);
    EXPECT_THAT(utf8Reading.problems, IsEmpty());
    EXPECT_EQ(utf8Reading.perlRecords, utf8Reading.yazRecords);
    const auto utf8Records = recordsById(utf8Reading.yazText);
    const auto utf8Values = valuesById(utf8Reading.values);
    EXPECT_EQ(utf8Records.size() + utf8.notWritten.size(),
              gbkRecords.size() + gbk.notWritten.size());
    for (const auto& [id, record] : utf8Records) {
        SCOPED_TRACE("UTF-8 record " + id);
        ASSERT_TRUE(gbkRecords.contains(id));
        EXPECT_EQ(record, gbkRecords.at(id));
        EXPECT_EQ(utf8Values.at(id), gbkValues.at(id));
    }

    // MARCXML: every selected title, the ones too long for ISO 2709 included.
    const Export xml = exportAs("records.xml", {"--format", "marcxml"});
    EXPECT_EQ(xml.outcome.exitCode, 0) << xml.outcome.err;
    const FileReading xmlReading = readMarcXmlFile(xml.file);
    EXPECT_THAT(xmlReading.problems, IsEmpty());
    const auto xmlRecords = recordsById(xmlReading.yazText);
    EXPECT_EQ(xmlRecords.size(), gbkRecords.size() + gbk.notWritten.size());
    for (const auto& [id, record] : gbkRecords) {
        SCOPED_TRACE("MARCXML record " + id);
        ASSERT_TRUE(xmlRecords.contains(id));
        EXPECT_EQ(xmlRecords.at(id), record);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Catalogues, UnicodeForms,
    ::testing::Values(
        FormsCase{"HostileMainGroups", Source::Hostile, {"--usage-counts"}},
        FormsCase{"HostileMainPerCopy", Source::Hostile, {"--usage-counts", "--per-copy"}},
        FormsCase{"HostileShared", Source::Hostile, {"--catalogue", "shared"}},
        FormsCase{"GeneratedPerCopy", Source::Generated, {"--usage-counts", "--per-copy"}},
        FormsCase{"GeneratedGroups", Source::Generated, {}}),
    [](const ::testing::TestParamInfo<FormsCase>& info) { return std::string(info.param.name); });

}  // namespace
