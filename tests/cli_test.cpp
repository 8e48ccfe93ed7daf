// The batch command as a real process on real SQLite catalogues: flags to window states (seen
// through the selection statement of --dry-run), usage errors, exports the MARC readers accept,
// the summary, exit codes, the stored connection parameters and Ctrl-C.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>
#include <csignal>
#include <regex>
#include <string>

#include "cli/terminal.h"
#include "common/gbk.h"
#include "sheet/sheetline.h"
#include "support/catalogue.h"
#include "support/files.h"
#include "support/marcreaders.h"
#include "support/qtapp.h"

using ::testing::HasSubstr;
using ::testing::MatchesRegex;
using ::testing::StartsWith;

namespace {

// The binary's location comes from a compile-time definition for the build directory.
const QString kCli = QStringLiteral(CNMARC_BINARY_DIR "/src/cli/cnmarc-export-cli");

struct Outcome {
    // Stays -1 when the process did not exit normally, for example when it was killed by a signal.
    int exitCode = -1;
    std::string out;
    std::string err;
};

// The records without the CR LF that follows each, for yaz-marcdump.
std::string withoutLineEnds(std::string file) {
    std::string records;
    // Copies every byte, but skips the CR LF right after a record terminator 0x1D. For example
    // "…\x1D\r\nNEXT" becomes "…\x1DNEXT", while CR LF anywhere else is kept.
    for (std::size_t at = 0; at < file.size(); ++at) {
        records += file[at];
        if (file[at] == '\x1D' && file.compare(at + 1, 2, "\r\n") == 0)
            at += 2;
    }
    return records;
}

// A control's name of the export window ("cbBookAll", "edFileName", "cb905e", "rbR801C" ...).
const std::regex kControlName(R"(\b(cb|ck|ed|lst|rb|dt|bbt|bt|grp|pal|lb|sd)[A-Z0-9]\w*)");

// Whether UTF-8 text holds a Chinese character (lead bytes of U+4E00 to U+9FFF).
bool hasChinese(const std::string& text) {
    // Only single bytes are tested. UTF-8 continuation bytes lie in 0x80 to 0xBF, so they can
    // never count as a lead byte here.
    return std::ranges::any_of(text, [](char c) {
        const auto byte = static_cast<unsigned char>(c);
        return byte >= 0xE4 && byte <= 0xE9;
    });
}

// Whether the process holds `path` open for writing (not just an inherited reading end).
bool hasOpenForWriting(qint64 pid, const QString& path) {
    const QString proc = QStringLiteral("/proc/%1/").arg(pid);
    // Every entry of /proc/<pid>/fd is a symbolic link to the file that descriptor has open, so
    // comparing the target finds the process's descriptors for path.
    for (const QFileInfo& fd : QDir(proc + "fd").entryInfoList(QDir::System)) {
        if (fd.symLinkTarget() != path)
            continue;
        const std::string info = readAll(proc + "fdinfo/" + fd.fileName());
        const std::size_t flags = info.find("flags:");
        // The fdinfo flags are printed in octal, and stoul skips the spaces before them. The low
        // two bits are the access mode: 0 is read-only, 1 write-only and 2 read-write. For example
        // flags 0100001 & 3 gives 1.
        if (flags != std::string::npos && (std::stoul(info.substr(flags + 6), nullptr, 8) & 3) != 0)
            return true;
    }
    return false;
}

class Cli : public ::testing::Test {
  protected:
    void SetUp() override {
        ensureCoreApplication();
        ASSERT_TRUE(dir_.isValid());
        cat_ = std::make_unique<Catalogue>(dir_.filePath(QStringLiteral("lib.db")).toStdString());
        // Stores 1 to 3 exist, so "--stores 1,3" is accepted and "--stores 1,9" is a usage error.
        // The lib_regs row gives the library a name.
        cat_->exec(
            "insert into lib_cunfang values (1, '总库'), (2, '借阅库'), (3, '阅览库');"
            "insert into lib_regs values ('示范大学图书馆');");
        source_ = QStringLiteral("sqlite:") + QString::fromStdString(cat_->path());
        output_ = dir_.filePath(QStringLiteral("Book.txt"));
        // No stored connection parameters unless a test writes them.
        env_ = QProcessEnvironment::systemEnvironment();
        // Points the system configuration directories at an empty folder inside the temporary
        // directory. The stored-parameters test writes its file there.
        env_.insert(QStringLiteral("XDG_CONFIG_DIRS"), dir_.filePath(QStringLiteral("xdg")));
    }

    // Adds one title and one copy. The copy's barcode is 10000000 + code (code 2 gives
    // "10000002"), it sits in store 1 with mark '0', and it was registered on 2024-02-01. The
    // default filter tm_mark<'4' selects it.
    void addTitle(long long code, const std::string& summary = "") {
        cat_->execBound(
            "insert into lib_bianma (bm_code, bm_bookid, bm_isbn, bm_bookno, bm_allclass, "
            "bm_date, bm_price, bm_name, bm_author, bm_publish, bm_summaary) values (?1, "
            "'7-111-1', '7-111-1', 'I247/12', 'I247', '2024-01-15 00:00:00', 25.5, '三体', "
            "'刘慈欣著', '重庆出版社', ?2)",
            {std::to_string(code), summary});
        cat_->execBound(
            "insert into lib_tiaoma (tm_code, tm_barcode, tm_place, tm_mark, tm_initdate) "
            "values (?1, ?2, '1', '0', '2024-02-01 00:00:00')",
            {std::to_string(code), std::to_string(10000000 + code)});
    }

    QProcess* start(const QStringList& arguments) {
        // process_ is reused by every run in a test, so program, arguments and environment are set
        // again each time. A working directory set beforehand stays.
        process_.setProgram(kCli);
        process_.setArguments(arguments);
        process_.setProcessEnvironment(env_);
        process_.start();
        EXPECT_TRUE(process_.waitForStarted());
        return &process_;
    }

    Outcome finish() {
        Outcome outcome;
        // Waits up to 300000 ms, five minutes.
        EXPECT_TRUE(process_.waitForFinished(300000));
        // A process ended by a signal counts as -1. So the 130 expected after Ctrl-C means the
        // command itself must catch SIGINT and exit normally with that code.
        outcome.exitCode = process_.exitStatus() == QProcess::NormalExit ? process_.exitCode() : -1;
        outcome.out = process_.readAllStandardOutput().toStdString();
        outcome.err = process_.readAllStandardError().toStdString();
        return outcome;
    }

    Outcome run(const QStringList& arguments) {
        start(arguments);
        return finish();
    }
    // With the test catalogue as the source.
    Outcome runOn(QStringList arguments) {
        return run(QStringList{QStringLiteral("--source"), source_} + arguments);
    }

    QTemporaryDir dir_;
    std::unique_ptr<Catalogue> cat_;
    QString source_;
    QString output_;
    QProcessEnvironment env_;
    QProcess process_;
};

TEST_F(Cli, DryRunWithTheDefaultsPrintsTheStatementAndTheCount) {
    addTitle(1);
    addTitle(2);
    cat_->exec("insert into lib_bianma (bm_code) values (3)");  // no copy: not selected

    // The output is compared byte for byte, so the trailing spaces in the statement matter.
    const Outcome outcome = runOn({"--dry-run"});
    EXPECT_EQ(outcome.exitCode, 0) << outcome.err;
    EXPECT_EQ(outcome.out,
              "select bm_code from lib_bianma\n"
              "where bm_code>=0\n"
              "  and bm_code in (select tm_code from lib_tiaoma \n"
              "  where  tm_mark<'4'\n"
              ") \n"
              "符合条件的图书：2种\n");
    EXPECT_EQ(outcome.err, "");
    // Only the catalogue is in the directory, which shows that a dry run writes no file.
    EXPECT_EQ(QDir(dir_.path()).entryList(QDir::Files), QStringList{"lib.db"});
}

struct FlagCase {
    const char* name;
    QStringList flags;
    std::string statement;
};

class CliFlags : public Cli, public ::testing::WithParamInterface<FlagCase> {};

TEST_P(CliFlags, SetTheWindowStates) {
    // The catalogue is empty here, so the count is always 0 and only the statement differs from
    // case to case.
    const Outcome outcome = runOn(QStringList{"--dry-run"} + GetParam().flags);
    EXPECT_EQ(outcome.exitCode, 0) << outcome.err;
    EXPECT_EQ(outcome.out, GetParam().statement + "\n符合条件的图书：0种\n");
}

// Example values: "--to 2024-06-30" becomes tm_initdate<'2024-07-01', the day after. "--stores
// 1,3" gives in(1,3). The seven-character bounds add len(RTRIM(tm_barcode))=7. "ab" becomes the
// prefixes 'A%' and 'B%'. --isbn-only gives bm_bookid<>''.
const QStringList kExample2Flags{"--from",    "2024-01-01", "--to",       "2024-06-30",
                                 "--stores",  "1,3",        "--barcodes", "0001000:0001999",
                                 "--classes", "ab",         "--isbn-only"};
const std::string kExample2Copies =
    " tm_place in(1,3) and tm_mark<'4' and tm_barcode>='0001000' and tm_barcode<='0001999' and "
    "len(RTRIM(tm_barcode))=7";
const std::string kExample2Tail =
    "  and ((bm_bookno like 'A%') or (bm_bookno like 'B%'))\n"
    "  and bm_bookid<>''";

// The name function turns each case's name into the test name, so names must be letters, digits or
// underscores only.
INSTANTIATE_TEST_SUITE_P(
    DryRun, CliFlags,
    ::testing::Values(
        FlagCase{"CopyDatesStoresBarcodesLettersIsbn", kExample2Flags,
                 "select bm_code from lib_bianma\n"
                 "where bm_code>=0\n"
                 "  and bm_code in (select tm_code from lib_tiaoma \n"
                 "                  where tm_initdate>='2024-01-01' \n"
                 "                    and tm_initdate<'2024-07-01' \n"
                 "  and " +
                     kExample2Copies + "\n) \n" + kExample2Tail},
        FlagCase{"CatalogueDateBasis", kExample2Flags + QStringList{"--date-basis", "catalogue"},
                 "select bm_code from lib_bianma\n"
                 "where bm_code>=0\n"
                 "  and bm_date>='2024-01-01' \n"
                 "  and bm_date<'2024-07-01'\n"
                 "  and bm_code in (select tm_code from lib_tiaoma \n"
                 "  where " +
                     kExample2Copies + "\n) \n" + kExample2Tail},
        FlagCase{"SharedCatalogueDates",
                 {"--catalogue", "shared", "--from", "2024-03-01", "--to", "2024-03-01"},
                 "select bm_code from lib_freebm\n"
                 "where bm_code>=0\n"
                 "  and bm_date>='2024-03-01' \n"
                 "  and bm_date<'2024-03-02'"},
        FlagCase{"BarcodeLengthAllCopies",
                 {"--barcode-length", "12", "--all-copies"},
                 "select bm_code from lib_bianma\n"
                 "where bm_code>=0\n"
                 "  and bm_code in (select tm_code from lib_tiaoma \n"
                 "  where  len(RTRIM(tm_barcode))=12\n) "},
        FlagCase{"NoHoldingsDatesOnTheCatalogue",
                 {"--no-holdings", "--from", "2024-01-01", "--to", "2024-01-31"},
                 "select bm_code from lib_bianma\n"
                 "where bm_code>=0\n"
                 "  and bm_date>='2024-01-01' \n"
                 "  and bm_date<'2024-02-01'"},
        FlagCase{"AnyLengthRangeWithQuotes",
                 {"--barcodes", "条'1:条'99", "--any-length-range", "--format", "csv"},
                 "select bm_code from lib_bianma\n"
                 "where bm_code>=0\n"
                 "  and bm_code in (select tm_code from lib_tiaoma \n"
                 "  where  tm_mark<'4' and tm_barcode>='条''1' and tm_barcode<='条''99'\n) "}),
    [](const ::testing::TestParamInfo<FlagCase>& info) { return info.param.name; });

struct UsageCase {
    const char* name;
    QStringList arguments;
};

class CliUsage : public Cli, public ::testing::WithParamInterface<UsageCase> {};

TEST_P(CliUsage, ErrorsExitWithTwoAndSayWhyInChinese) {
    // A usage error exits with 2 and writes nothing to stdout. Its first stderr line is prefixed
    // with the program name and must contain Chinese.
    const Outcome outcome = runOn(GetParam().arguments);
    EXPECT_EQ(outcome.exitCode, 2) << outcome.out << outcome.err;
    EXPECT_THAT(outcome.err, StartsWith("cnmarc-export-cli: "));
    // When stderr has no newline, find returns npos and the whole text is tested.
    const std::string why = outcome.err.substr(0, outcome.err.find('\n'));
    EXPECT_TRUE(hasChinese(why)) << why;
    EXPECT_EQ(outcome.out, "");
}

INSTANTIATE_TEST_SUITE_P(
    Flags, CliUsage,
    ::testing::Values(
        UsageCase{"NoOutput", {}}, UsageCase{"UnknownFlag", {"--dry-run", "--verbose"}},
        UsageCase{"StrayArgument", {"--dry-run", "out.txt"}},
        UsageCase{"MissingValue", {"--dry-run", "--output"}},
        UsageCase{"Format", {"--dry-run", "--format", "xml"}},
        UsageCase{"Catalogue", {"--dry-run", "--catalogue", "both"}},
        UsageCase{"CsvOfSharedCatalogue",
                  {"--dry-run", "--format", "csv", "--catalogue", "shared"}},
        UsageCase{"FromWithoutTo", {"--dry-run", "--from", "2024-01-01"}},
        UsageCase{"BadDate", {"--dry-run", "--from", "2024-02-30", "--to", "2024-03-01"}},
        UsageCase{"DateBasis", {"--dry-run", "--date-basis", "today"}},
        UsageCase{"HiddenLetter", {"--dry-run", "--classes", "ABL"}},
        UsageCase{"NotALetter", {"--dry-run", "--classes", "A1"}},
        UsageCase{"UnknownStore", {"--dry-run", "--stores", "1,9"}},
        UsageCase{"BarcodesWithoutColon", {"--dry-run", "--barcodes", "0001"}},
        UsageCase{"LengthTooLong", {"--dry-run", "--barcode-length", "13"}},
        UsageCase{"LengthZero", {"--dry-run", "--barcode-length", "0"}},
        UsageCase{"Encoding", {"--dry-run", "--encoding", "big5"}},
        UsageCase{"MarcXmlInGbk", {"--dry-run", "--format", "marcxml", "--encoding", "gbk"}},
        UsageCase{"EncodingOfTheSpreadsheet",
                  {"--dry-run", "--format", "csv", "--encoding", "utf-8"}},
        UsageCase{"PreviewOfNothing", {"--preview", "0"}},
        UsageCase{"PreviewNotANumber", {"--preview", "all"}},
        UsageCase{"PreviewAndDryRun", {"--preview", "2", "--dry-run"}}),
    [](const ::testing::TestParamInfo<UsageCase>& info) { return info.param.name; });

// --help speaks of the window's labels, never of its controls' names, and keeps to 80 columns.
TEST_F(Cli, HelpNamesEveryFlagWithTheWindowsLabels) {
    const Outcome outcome = run({"--help"});
    EXPECT_EQ(outcome.exitCode, 0);
    EXPECT_EQ(outcome.err, "");
    for (const char* text : {"--source",
                             "--user",
                             "--password",
                             "--output",
                             "文件名",
                             "--format",
                             "导出MARC数据",
                             "导出Excel数据",
                             "F10",
                             "--catalogue",
                             "编目主库",
                             "共享编目库",
                             "--from",
                             "全部时间段",
                             "--to",
                             "时间段",
                             "--date-basis",
                             "条码登记日期",
                             "书目编目日期",
                             "--classes",
                             "全部类别的图书",
                             "--stores",
                             "图书书库",
                             "--barcodes",
                             "条码段",
                             "--any-length-range",
                             "等长",
                             "--barcode-length",
                             "F11",
                             "--per-copy",
                             "重复905，增加906",
                             "--905e",
                             "--no-holdings",
                             "并导出馆藏信息",
                             "--all-copies",
                             "仅正常图书",
                             "--purchase-price",
                             "导出采购价",
                             "--isbn-only",
                             "只导出非空ISBN",
                             "--usage-counts",
                             "图书推荐数据",
                             "--barcode-prefix",
                             "条码左补字符",
                             "--agency",
                             "801字段",
                             "--dry-run",
                             "--stats",
                             "--quiet",
                             "--encoding",
                             "--preview",
                             "预览",
                             "--version",
                             "Exit status"})
        EXPECT_THAT(outcome.out, HasSubstr(text));
    std::smatch control;
    // Any match is printed through control.str(), so a failure names the control that leaked into
    // the help.
    EXPECT_FALSE(std::regex_search(outcome.out, control, kControlName)) << control.str();
    std::size_t start = 0;
    // Only lines ended by a newline are measured, each by displayWidth instead of its byte count.
    for (std::size_t end; (end = outcome.out.find('\n', start)) != std::string::npos;
         start = end + 1) {
        const QString line = QString::fromStdString(outcome.out.substr(start, end - start));
        EXPECT_LE(displayWidth(line), 80) << line.toStdString();
    }
}

TEST_F(Cli, VersionPrintsTheVersion) {
    const Outcome outcome = run({"--version"});
    EXPECT_EQ(outcome.exitCode, 0);
    // For example "cnmarc-export-cli 1.2.0\n" matches: a number, a dot, then digits and dots.
    EXPECT_THAT(outcome.out, MatchesRegex("cnmarc-export-cli [0-9]+\\.[0-9.]+\n"));
    EXPECT_EQ(outcome.err, "");
}

TEST_F(Cli, ExportWritesRecordsTheReadersAccept) {
    addTitle(1);
    addTitle(2);

    const Outcome outcome =
        runOn({"--output", output_, "--stats", "--agency", "某某图书馆", "--quiet"});
    EXPECT_EQ(outcome.exitCode, 0) << outcome.err;
    // Even with --quiet, stdout carries the summary. --stats adds one line of counts on stderr.
    EXPECT_THAT(outcome.out, MatchesRegex("编码MARC数据导出成功!\n2种，2册 图书\n"
                                          "导出格式：CNMARC ISO 2709 \\(GBK\\)\n"
                                          "文件：" +
                                          output_.toStdString() +
                                          "\n"
                                          "用时：[0-9]+\\.[0-9]秒\n"));
    EXPECT_THAT(outcome.err, MatchesRegex("titles 2, copies 2, written 2, not written 0, "
                                          "statements [0-9]+, seconds [0-9]+\\.[0-9][0-9]\n"));

    const std::string file = readAll(output_);
    // The agency name given on the command line must appear in the file as GBK bytes.
    EXPECT_THAT(file, HasSubstr(gbk::fromUnicode(QStringLiteral("某某图书馆"))));
    // yaz-marcdump gets the records without the CR LF after each, and the Perl reader gets the
    // file as written.
    const ReaderReport yaz = yazMarcDump(withoutLineEnds(file));
    EXPECT_EQ(yaz.exitCode, 0) << yaz.output;
    EXPECT_THAT(yaz.output, HasSubstr("三体"));
    EXPECT_THAT(yaz.output, ::testing::Not(HasSubstr("Bad")));
    EXPECT_EQ(perlMarcRecord(file).output, "records: 2\n");
}

// The same titles in each form: a record that fits ISO 2709 in GBK can outgrow it in UTF-8 (a
// Chinese character takes three bytes instead of two), and is then listed; MARCXML has no limit.
TEST_F(Cli, EncodingsAndFormatsWriteTheSameTitles) {
    addTitle(1);
    std::string summary;
    // 4000 characters take 8000 bytes in GBK but 12000 in UTF-8. With the two indicators, the
    // subfield mark and the field terminator that gives 12005 bytes, which is past the 9999 that
    // ISO 2709's four-digit field length can hold.
    for (int i = 0; i < 4000; ++i)
        summary += "书";
    addTitle(2, summary);

    struct Case {
        QStringList flags;
        int exitCode;
        MarcEncoding encoding;
        bool xml;
        long records;
    };
    // Each case lists flags, exit code, reading encoding, XML or not, and records expected. Only
    // ISO 2709 in UTF-8 leaves title 2 out and exits with 3.
    const Case cases[] = {
        {{}, 0, MarcEncoding::Gbk, false, 2},
        {{"--encoding", "GBK"}, 0, MarcEncoding::Gbk, false, 2},
        {{"--encoding", "utf-8"}, 3, MarcEncoding::Utf8, false, 1},
        {{"--format", "marcxml"}, 0, MarcEncoding::Utf8, true, 2},
        {{"--format", "marcxml", "--encoding", "utf-8"}, 0, MarcEncoding::Utf8, true, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.flags.join(' ').toStdString());
        const Outcome outcome = runOn(QStringList{"--output", output_, "--quiet"} + c.flags);
        EXPECT_EQ(outcome.exitCode, c.exitCode) << outcome.err;
        const std::string file = readAll(output_);
        const FileReading reading =
            c.xml ? readMarcXmlFile(file) : readExportFile(file, {"200a"}, c.encoding);
        EXPECT_THAT(reading.problems, ::testing::IsEmpty());
        EXPECT_EQ(reading.yazRecords, c.records);
        EXPECT_THAT(reading.yazText, HasSubstr("200 1  $a 三体 $f 刘慈欣著"));
        if (c.encoding == MarcEncoding::Gbk) {
            EXPECT_THAT(file, HasSubstr("\x1D\r\n"));
            EXPECT_THAT(reading.yazText, HasSubstr("chiy0120    ea"));
        } else {
            EXPECT_THAT(file, ::testing::Not(HasSubstr("\r\n")));
            EXPECT_THAT(reading.yazText, HasSubstr("chiy50      ea"));
        }
        if (c.exitCode == 3) {
            EXPECT_THAT(outcome.out, StartsWith("编码MARC数据导出成功!\n2种，2册 图书\n1种未导出\n"
                                                "导出格式：CNMARC ISO 2709 (UTF-8)\n"));
            EXPECT_THAT(outcome.err, MatchesRegex("2: 记录超出ISO 2709的长度限制（记录[0-9]+字节，"
                                                  "最长字段12005字节）\n"));
        }
    }
    // Every case writes the same file, so after the loop it holds the last case's MARCXML.
    EXPECT_THAT(readAll(output_), StartsWith("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"));
}

// --preview prints what the window's 预览 shows and writes no file, not even with --output.
TEST_F(Cli, PreviewPrintsTheFirstTitlesAndWritesNothing) {
    addTitle(1);
    // 12000 bytes are too long even in GBK, so title 2 is reported as not exported. Title 3 still
    // stays out of a preview of two titles, so the preview counts titles, not records written.
    addTitle(2, std::string(12000, 'x'));
    addTitle(3);

    Outcome outcome = runOn({"--preview", "2", "--output", output_});
    EXPECT_EQ(outcome.exitCode, 0) << outcome.err;
    EXPECT_THAT(outcome.out, StartsWith("00"));
    EXPECT_THAT(outcome.out, HasSubstr("\n001 012024000001\n"));
    EXPECT_THAT(outcome.out, HasSubstr("\n200 1  $a 三体 $f 刘慈欣著\n"));
    EXPECT_THAT(outcome.out, HasSubstr("chiy0120    ea"));
    EXPECT_THAT(outcome.out, HasSubstr("\n\n书目 2 未导出：记录超出ISO 2709的长度限制"));
    EXPECT_THAT(outcome.out, ::testing::Not(HasSubstr("012024000003")));
    EXPECT_EQ(outcome.err,
              "所选范围共3种图书，预览前2种，导出格式：CNMARC ISO 2709 (GBK)。预览不写出文件。\n");
    // QDir::Hidden also lists hidden files, so not even a hidden temporary file may be left.
    EXPECT_EQ(QDir(dir_.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"lib.db"});

    // As the chosen form holds the records.
    outcome = runOn({"--preview", "5", "--encoding", "utf-8", "--quiet"});
    EXPECT_EQ(outcome.exitCode, 0) << outcome.err;
    EXPECT_THAT(outcome.out, HasSubstr("chiy50      ea"));
    EXPECT_THAT(outcome.out, HasSubstr("012024000003"));
    EXPECT_EQ(outcome.err, "");

    // An escape byte in the catalogue reaches no terminal: it is shown as its symbol.
    cat_->exec("update lib_bianma set bm_name = '三体' || char(27) || '[2J' where bm_code = 1");
    // The CSV preview writes its lines with LF. Exactly two newlines means the header and one
    // title.
    outcome = runOn({"--preview", "1", "--format", "csv", "--quiet"});
    EXPECT_EQ(outcome.exitCode, 0) << outcome.err;
    EXPECT_THAT(outcome.out, StartsWith(spreadsheetHeader() + "\n1,"));
    EXPECT_THAT(outcome.out, HasSubstr("三体␛[2J"));
    EXPECT_EQ(outcome.out.find('\x1B'), std::string::npos);
    EXPECT_EQ(std::ranges::count(outcome.out, '\n'), 2);
    EXPECT_EQ(QDir(dir_.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"lib.db"});
}

// The preview shows each record with the leader the file will hold: the lengths of the form's
// encoding, and MARCXML's "4500" at positions 20-23.
TEST_F(Cli, PreviewShowsTheLeaderTheFileHolds) {
    addTitle(1);
    const struct {
        QStringList flags;
        bool xml;
    } cases[] = {{{}, false}, {{"--encoding", "utf-8"}, false}, {{"--format", "marcxml"}, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.flags.join(' ').toStdString());
        const Outcome written = runOn(QStringList{"--output", output_, "--quiet"} + c.flags);
        ASSERT_EQ(written.exitCode, 0) << written.err;
        const std::string file = readAll(output_);
        // The ISO file starts with its leader. In MARCXML the leader follows the eight characters
        // of "<leader>".
        const std::size_t leader = c.xml ? file.find("<leader>") + 8 : 0;
        const Outcome shown = runOn(QStringList{"--preview", "1", "--quiet"} + c.flags);
        ASSERT_EQ(shown.exitCode, 0) << shown.err;
        // The preview's first line is the 24-character leader followed by a newline, 25 characters
        // in all.
        EXPECT_EQ(shown.out.substr(0, 25), file.substr(leader, 24) + "\n");
    }
}

// A range up to the calendar's last day selects the titles after its first day, in both date
// bases, instead of none.
TEST_F(Cli, RangeToTheLastDayOfTheCalendarSelectsEveryLaterTitle) {
    addTitle(1);
    // The copy was registered on 2024-02-01 and the title catalogued on 2024-01-15, so each basis
    // has one title after 2024-01-01.
    for (const char* basis : {"copies", "catalogue"}) {
        SCOPED_TRACE(basis);
        const Outcome outcome = runOn({"--output", output_, "--from", "2024-01-01", "--to",
                                       "9999-12-31", "--date-basis", basis, "--quiet"});
        EXPECT_EQ(outcome.exitCode, 0) << outcome.err;
        EXPECT_THAT(outcome.out, StartsWith("编码MARC数据导出成功!\n1种，1册 图书\n"));
        EXPECT_EQ(perlMarcRecord(readAll(output_)).output, "records: 1\n");
    }
}

// The shared catalogue has no copies: a flag about copies next to it is a usage error that names
// both flags, not a flag ignored without a word.
TEST_F(Cli, CopyFlagsWithTheSharedCatalogueAreAUsageError) {
    const QStringList flags[] = {
        {"--stores", "1"}, {"--barcodes", "1:9"}, {"--barcode-length", "8"}, {"--per-copy"},
        {"--905e"},        {"--purchase-price"}};
    for (const QStringList& flag : flags) {
        SCOPED_TRACE(flag.join(' ').toStdString());
        const Outcome outcome =
            runOn(QStringList{"--catalogue", "shared", "--output", output_} + flag);
        EXPECT_EQ(outcome.exitCode, 2) << outcome.err;
        EXPECT_THAT(outcome.err, StartsWith("cnmarc-export-cli: --catalogue shared "));
        // The flag has to appear followed by a space, so a longer flag that merely starts with it
        // does not count.
        EXPECT_THAT(outcome.err, HasSubstr(flag.front().toStdString() + " "));
        EXPECT_FALSE(QFile::exists(output_));
    }
}

TEST_F(Cli, CsvWritesTheSpreadsheetHeaderFirst) {
    addTitle(1);
    const Outcome outcome = runOn({"--output", output_, "--format", "csv"});
    EXPECT_EQ(outcome.exitCode, 0) << outcome.err;
    EXPECT_THAT(outcome.out,
                StartsWith("编码MARC数据导出成功!\n1种，1册 图书\n导出格式：Excel数据 (CSV)\n"));
    EXPECT_THAT(readAll(output_), StartsWith(spreadsheetHeader() + "\r\n1,"));
}

// A scheduled export with nothing new is no failure: the file is written, exit 0, and the
// summary says that no title matched. A relative --output is named by its full path.
TEST_F(Cli, NoTitleSelectedIsNoFailure) {
    addTitle(1);
    // Set before runOn, so the relative "Book.csv" lands in the temporary directory.
    process_.setWorkingDirectory(dir_.path());
    const Outcome outcome = runOn({"--output", "Book.csv", "--format", "csv", "--from",
                                   "2030-01-01", "--to", "2030-01-31", "--quiet"});
    EXPECT_EQ(outcome.exitCode, 0) << outcome.err;
    EXPECT_THAT(outcome.out, StartsWith("编码MARC数据导出成功!\n0种，0册 图书\n没有符合条件的图书\n"
                                        "导出格式：Excel数据 (CSV)\n文件：" +
                                        dir_.filePath("Book.csv").toStdString() + "\n用时："));
    EXPECT_EQ(outcome.err, "");
    // With no title selected the file holds just the header and CR LF.
    EXPECT_EQ(readAll(dir_.filePath("Book.csv")), spreadsheetHeader() + "\r\n");
}

// Scripts rely on the flags: a file name whose extension says another form gets one warning line
// in Chinese, and the form the flags give.
TEST_F(Cli, ExtensionOfAnotherFormIsWarnedAboutAndTheFlagsHold) {
    addTitle(1);
    const QString xml = dir_.filePath("Book.xml");
    Outcome outcome = runOn({"--output", xml, "--quiet"});
    EXPECT_EQ(outcome.exitCode, 0) << outcome.err;
    EXPECT_EQ(outcome.err,
              "cnmarc-export-cli: 警告：文件扩展名是.xml，但导出格式是 CNMARC ISO 2709 (GBK)；"
              "按所给的选项导出，文件名不变。\n");
    // The file named .xml still holds ISO 2709 records, each ending in the terminator and CR LF.
    EXPECT_THAT(readAll(xml), ::testing::EndsWith("\x1D\r\n"));

    outcome = runOn({"--output", output_, "--format", "csv", "--quiet"});
    EXPECT_EQ(outcome.exitCode, 0) << outcome.err;
    EXPECT_THAT(outcome.err, HasSubstr("文件扩展名是.txt，但导出格式是 Excel数据 (CSV)"));
    EXPECT_THAT(readAll(output_), StartsWith(spreadsheetHeader()));

    // Extensions that fit the form give no warning: .xml with MARCXML, and .mrc with ISO 2709 in
    // UTF-8.
    for (const QStringList& fitting :
         {QStringList{"--output", xml, "--format", "marcxml"},
          QStringList{"--output", dir_.filePath("Book.mrc"), "--encoding", "utf-8"}}) {
        outcome = runOn(fitting + QStringList{"--quiet"});
        EXPECT_EQ(outcome.exitCode, 0) << outcome.err;
        EXPECT_EQ(outcome.err, "");
    }
}

// A folder given as the file says that it is a folder.
TEST_F(Cli, FolderAsOutputIsNamedAsAFolder) {
    addTitle(1);
    const Outcome outcome = runOn({"--output", dir_.path()});
    EXPECT_EQ(outcome.exitCode, 1);
    EXPECT_EQ(outcome.err, "创建文件失败！检查目录或文件名是否有错！\n" +
                               dir_.path().toStdString() + " 是文件夹，请在它后面加上文件名。\n");
    EXPECT_EQ(outcome.out, "");
}

TEST_F(Cli, TitlesNotWrittenAreListedAndExitWithThree) {
    addTitle(1);
    // Title 2 is too long for ISO 2709, so it is listed on stderr by its code.
    addTitle(2, std::string(12000, 'x'));
    addTitle(3);

    const Outcome outcome = runOn({"--output", output_});
    EXPECT_EQ(outcome.exitCode, 3);
    EXPECT_THAT(outcome.out,
                StartsWith("编码MARC数据导出成功!\n3种，3册 图书\n1种未导出\n导出格式："));
    EXPECT_THAT(outcome.err, StartsWith("2: "));
}

struct StopCase {
    const char* name;
    QStringList arguments;
    const char* message;
};

class CliStops : public Cli, public ::testing::WithParamInterface<StopCase> {};

TEST_P(CliStops, WithTheRunsMessageAndExitOne) {
    addTitle(1);
    // The file exists before the run and must keep its content, so a run that stops does not empty
    // an earlier export.
    writeAll(output_, "earlier export");
    QStringList arguments = GetParam().arguments;
    // The placeholders are filled in here because the parameter values are built before any
    // fixture and its temporary directory exist.
    arguments.replaceInStrings(QStringLiteral("OUTPUT"), output_);
    arguments.replaceInStrings(QStringLiteral("SOURCE"), source_);
    const Outcome outcome = run(arguments);
    EXPECT_EQ(outcome.exitCode, 1) << outcome.out;
    EXPECT_THAT(outcome.err, HasSubstr(GetParam().message));
    EXPECT_EQ(outcome.out, "");
    EXPECT_EQ(readAll(output_), "earlier export");
}

INSTANTIATE_TEST_SUITE_P(
    Runs, CliStops,
    ::testing::Values(StopCase{"NoCategory",
                               {"--source", "SOURCE", "--output", "OUTPUT", "--classes", ""},
                               "必须选中图书种类"},
                      StopCase{"NoCategoryInDryRun",
                               {"--source", "SOURCE", "--dry-run", "--classes", ""},
                               "必须选中图书种类"},
                      StopCase{"MissingBarcodeBound",
                               {"--source", "SOURCE", "--output", "OUTPUT", "--barcodes", " :0009"},
                               "请输入起始条码！"},
                      StopCase{"ReversedBarcodes",
                               {"--source", "SOURCE", "--output", "OUTPUT", "--barcodes",
                                "1000005:1000000"},
                               "起始条码不能大于结束条码！"},
                      StopCase{"AgencyNoRecordCanHold",
                               {"--source", "SOURCE", "--output", "OUTPUT", "--agency",
                                QString(20000, QChar(0x56FE))},
                               "801字段的单位名称太长（40000字节，最多9980字节）"},
                      StopCase{"FullDisk",
                               {"--source", "SOURCE", "--output", "/dev/full"},
                               "写文件失败！磁盘空间已满，没有写出文件！"},
                      StopCase{"MissingCatalogue",
                               {"--source", "sqlite:/nonexistent/lib.db", "--dry-run"},
                               "数据库连接出错！！！"}),
    [](const ::testing::TestParamInfo<StopCase>& info) { return info.param.name; });

TEST_F(Cli, RejectedSelectionShowsTheDatabaseText) {
    addTitle(1);
    cat_->exec("drop table lib_tiaoma");
    const Outcome outcome = runOn({"--output", output_});
    EXPECT_EQ(outcome.exitCode, 1);
    EXPECT_THAT(outcome.err, HasSubstr("lib_tiaoma."));
    EXPECT_FALSE(QFile::exists(output_));
}

// The window opens after a failing creation step, but a scheduled export must not go on with
// settings missing: every record would quietly be wrong.
TEST_F(Cli, FailingCreationStepStopsTheCommand) {
    addTitle(1);
    // The drops add up: the second pass runs with both tables missing.
    for (const char* table : {"lib_regs", "lib_canshub"}) {
        SCOPED_TRACE(table);
        cat_->exec(std::string("drop table ") + table);
        const Outcome outcome = runOn({"--output", output_});
        EXPECT_EQ(outcome.exitCode, 1) << outcome.err;
        EXPECT_THAT(outcome.err, HasSubstr(std::string(table) + "."));
        EXPECT_EQ(outcome.out, "");
        EXPECT_FALSE(QFile::exists(output_));
    }
}

TEST_F(Cli, WithoutSourceUsesTheStoredConnectionParameters) {
    addTitle(1);
    QDir().mkpath(dir_.filePath(QStringLiteral("xdg/TarnvikSoft")));
    // The stored parameters are written under the folder that XDG_CONFIG_DIRS points to. ODBCNAME
    // holds the test catalogue's source, and user and password are empty.
    QFile conf(dir_.filePath(QStringLiteral("xdg/TarnvikSoft/Lib.conf")));
    ASSERT_TRUE(conf.open(QIODevice::WriteOnly));
    conf.write(
        ("[General]\nODBCNAME=" + source_.toStdString() + "\nUSERNAME=\nPASSWORD=\n").c_str());
    conf.close();

    // run instead of runOn, so no --source is given.
    const Outcome outcome = run({"--dry-run"});
    EXPECT_EQ(outcome.exitCode, 0) << outcome.err;
    EXPECT_THAT(outcome.out, HasSubstr("符合条件的图书：1种"));
}

// A pipe as the output: Ctrl-C stops the command while it writes, with 130.
TEST_F(Cli, InterruptWhileWritingToAPipeExitsWith130) {
    // One transaction for the 2000 inserts, instead of one commit per insert in SQLite.
    cat_->exec("begin");
    for (int code = 1; code <= 2000; ++code)
        addTitle(code);
    cat_->exec("commit");
    // A pipe as the output file shows when the command has reached the loop.
    const QString fifo = dir_.filePath(QStringLiteral("out.fifo"));
    ASSERT_EQ(mkfifo(fifo.toLocal8Bit().constData(), 0600), 0);
    // Opened before the command starts and without blocking. Opening a FIFO for reading would
    // otherwise wait for a writer, and the command's open for writing then finds a reader.
    // O_CLOEXEC keeps the child from inheriting this end.
    const int reader = ::open(fifo.toLocal8Bit().constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(reader, 0);

    start({"--source", source_, "--output", fifo});
    bool opened = false;
    // Polls up to 60000 times, one millisecond each, until the command holds the FIFO open for
    // writing or stops running.
    for (int i = 0; i < 60000 && !opened && process_.state() == QProcess::Running; ++i) {
        opened = hasOpenForWriting(process_.processId(), fifo);
        if (!opened)
            process_.waitForFinished(1);
    }
    ASSERT_TRUE(opened);
    ::kill(pid_t(process_.processId()), SIGINT);

    // Clearing O_NONBLOCK makes each read wait for data. The loop then drains the pipe until the
    // command closes it, which read reports as 0.
    fcntl(reader, F_SETFL, 0);
    std::string file;
    char buffer[65536];
    for (ssize_t n; (n = ::read(reader, buffer, sizeof buffer)) > 0;)
        file.append(buffer, std::size_t(n));
    ::close(reader);

    const Outcome outcome = finish();
    EXPECT_EQ(outcome.exitCode, 130) << outcome.err;
    EXPECT_THAT(outcome.err,
                HasSubstr("导出已停止，写到 " + fifo.toStdString() + " 的数据不完整。"));
    EXPECT_EQ(outcome.out, "");
    const std::size_t records = std::size_t(std::count(file.begin(), file.end(), '\x1D'));
    EXPECT_GE(records, 1u);
    // At least one record but fewer than all 2000 shows the export was cut off. The last three
    // bytes show it stopped after a whole record.
    EXPECT_LT(records, 2000u);
    EXPECT_EQ(file.substr(file.size() - 3), "\x1D\r\n");
}

}  // namespace
