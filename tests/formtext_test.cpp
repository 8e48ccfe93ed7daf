// What the files hold of odd catalogue text, through the real batch command: control bytes
// become blanks in every record form and its preview, so that every reader sees the same text;
// a character that GBK's two-byte table lacks becomes "?"; and prices are written with "." also
// when the locale writes "122,02".

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <langinfo.h>
#include <locale.h>
#include <QProcess>
#include <QTemporaryDir>
#include <string>
#include <vector>

#include "common/gbk.h"
#include "support/batchcommand.h"
#include "support/catalogue.h"
#include "support/files.h"
#include "support/marcreaders.h"
#include "support/qtapp.h"

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

namespace {

const QString kCli = QStringLiteral(CNMARC_BINARY_DIR "/src/cli/cnmarc-export-cli");

// One title (code 1) with one copy, its name and price as given.
class FormText : public ::testing::Test {
  protected:
    void SetUp() override {
        ensureCoreApplication();
        ASSERT_TRUE(dir_.isValid());
        catalogue_ = dir_.filePath(QStringLiteral("lib.db"));
        output_ = dir_.filePath(QStringLiteral("Book.iso"));
    }

    void addTitle(const std::string& name, const std::string& price = "25.5") {
        Catalogue cat(catalogue_.toStdString());
        cat.execBound(
            "insert into lib_bianma (bm_code, bm_bookid, bm_isbn, bm_bookno, bm_allclass, "
            "bm_date, bm_price, bm_name) values (1, '7-111-1', '7-111-1', 'I247/12', 'I247', "
            "'2024-01-15 00:00:00', ?2, ?1)",
            {name, price});
        cat.execBound(
            "insert into lib_tiaoma (tm_code, tm_barcode, tm_place, tm_mark, tm_initdate, "
            "tm_price) values (1, '10000001', '1', '0', '2024-02-01 00:00:00', ?1)",
            {price});
    }

    BatchOutcome exportWith(const QStringList& flags, BatchCommand& command) {
        return command.run(QStringList{"--source", "sqlite:" + catalogue_, "--quiet"} + flags);
    }
    BatchOutcome exportWith(const QStringList& flags) {
        BatchCommand command(kCli);
        return exportWith(flags, command);
    }

    QTemporaryDir dir_;
    QString catalogue_;
    QString output_;
};

// The value of `wanted` (as "200a") in the only record of a GBK or UTF-8 ISO 2709 file.
std::string valueOf(const std::string& file, const std::string& wanted, MarcEncoding encoding) {
    const FileReading reading = readExportFile(file, {wanted}, encoding);
    EXPECT_THAT(reading.problems, IsEmpty());
    return reading.values.size() == 1 ? reading.values[0] : std::string();
}

// The bytes below 0x20 other than the separators and the CR LF after each record, and DEL.
std::string strayControls(const std::string& file) {
    std::string stray;
    for (const char c : file) {
        const auto byte = static_cast<unsigned char>(c);
        if ((byte < 0x20 && std::string_view("\x1D\x1E\x1F\r\n").find(c) == std::string::npos) ||
            byte == 0x7F)
            stray += c;
    }
    return stray;
}

TEST_F(FormText, ControlBytesBecomeBlanksInEveryForm) {
    const char name[] = "abc\0def\x01g\x1B[2Jh\x7Fi\tj";
    addTitle(std::string(name, sizeof name - 1));
    const std::string expected = "abc def g [2Jh i j";
    const struct {
        QStringList flags;
        MarcEncoding encoding;
        bool xml;
    } cases[] = {{{"--encoding", "gbk"}, MarcEncoding::Gbk, false},
                 {{"--encoding", "utf-8"}, MarcEncoding::Utf8, false},
                 {{"--format", "marcxml"}, MarcEncoding::Utf8, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.flags.join(' ').toStdString());
        BatchOutcome outcome = exportWith(QStringList{"--output", output_} + c.flags);
        ASSERT_EQ(outcome.exitCode, 0) << outcome.err;
        const std::string file = readAll(output_);
        EXPECT_EQ(strayControls(file), "");
        if (c.xml)
            EXPECT_THAT(file, HasSubstr("<subfield code=\"a\">" + expected + "</subfield>"));
        else
            EXPECT_EQ(valueOf(file, "200a", c.encoding), "1 200a: " + expected);

        outcome = exportWith(QStringList{"--preview", "1"} + c.flags);
        ASSERT_EQ(outcome.exitCode, 0) << outcome.err;
        EXPECT_THAT(outcome.out, HasSubstr("200 1  $a " + expected + "\n"));
    }
}

// glibc writes the euro sign as the single byte 0x80, which strict GBK readers refuse; like a
// character outside GBK it becomes "?", in the records and in the spreadsheet line.
TEST_F(FormText, CharactersOutsideTheTwoByteTableBecomeQuestionMarks) {
    addTitle("价€5𠀀元");
    BatchOutcome outcome = exportWith({"--output", output_});
    ASSERT_EQ(outcome.exitCode, 0) << outcome.err;
    EXPECT_EQ(valueOf(readAll(output_), "200a", MarcEncoding::Gbk), "1 200a: 价?5?元");

    outcome = exportWith({"--output", output_, "--format", "csv"});
    ASSERT_EQ(outcome.exitCode, 0) << outcome.err;
    const std::string file = readAll(output_);
    EXPECT_TRUE(isStrictGbk(file));
    EXPECT_THAT(file, HasSubstr(gbk::fromUnicode(QStringLiteral("价?5?元"))));
}

// A locale of its own, made from the system's definitions into the test's folder: German, which
// writes "122,02".
QString germanLocale(const QString& folder) {
    QProcess localedef;
    localedef.start(QStringLiteral("localedef"),
                    {"-i", "de_DE", "-f", "UTF-8", folder + "/de_DE.UTF-8"});
    localedef.waitForFinished(120000);
    return folder;
}

TEST_F(FormText, PricesAreWrittenWithAPointUnderEveryLocale) {
    addTitle("书名", "122.02");
    const QString locales = germanLocale(dir_.path());
    // The locale is there and writes a comma, so the commands below run under it.
    qputenv("LOCPATH", locales.toLocal8Bit());
    const locale_t german = newlocale(LC_ALL_MASK, "de_DE.UTF-8", locale_t(nullptr));
    qunsetenv("LOCPATH");
    ASSERT_NE(german, locale_t(nullptr)) << "localedef (package locales) made no de_DE locale";
    EXPECT_STREQ(nl_langinfo_l(RADIXCHAR, german), ",");
    freelocale(german);

    BatchCommand command(kCli);
    command.setEnvironment(QStringLiteral("LOCPATH"), locales);
    command.setEnvironment(QStringLiteral("LC_ALL"), QStringLiteral("de_DE.UTF-8"));
    BatchOutcome outcome = exportWith({"--output", output_}, command);
    ASSERT_EQ(outcome.exitCode, 0) << outcome.err;
    FileReading reading = readExportFile(readAll(output_), {"010d", "905p"});
    EXPECT_THAT(reading.values, ElementsAre("1 010d: ￥122.02", "1 905p: 122.02"));

    outcome = exportWith({"--output", output_, "--per-copy"}, command);
    ASSERT_EQ(outcome.exitCode, 0) << outcome.err;
    reading = readExportFile(readAll(output_), {"906g"});
    EXPECT_THAT(reading.values, ElementsAre("1 906g: 122.02"));

    outcome = exportWith({"--output", output_, "--format", "csv"}, command);
    ASSERT_EQ(outcome.exitCode, 0) << outcome.err;
    const std::string file = readAll(output_);
    const std::string line = file.substr(file.find("\r\n") + 2);
    std::vector<std::string> columns;
    for (std::size_t start = 0, comma;; start = comma + 1) {
        comma = line.find(',', start);
        columns.push_back(line.substr(start, comma - start));
        if (comma == std::string::npos)
            break;
    }
    ASSERT_EQ(columns.size(), 26u) << line;
    EXPECT_EQ(columns[11], "122.02");
}

}  // namespace
