// The writers of an assembled record: ISO 2709 in GBK (the bytes the importing systems have always
// read) and in UTF-8, MARCXML, and the readable line form. Records are assembled from field lines,
// written in every form, and read back by the real readers, which must find the same records in
// each form without a remark.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QString>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "common/gbk.h"
#include "marc/assembly.h"
#include "marc/fieldlist.h"
#include "marc/recordwriter.h"
#include "support/marcreaders.h"

using ::testing::HasSubstr;
using ::testing::IsEmpty;

namespace {

std::string gb(const char* utf8) {
    return gbk::fromUnicode(QString::fromUtf8(utf8));
}

RecordParts assembled(const std::vector<std::string>& lines) {
    FieldList list;
    for (const std::string& line : lines)
        list.add(line);
    RecordParts parts;
    DoAllFieldsValue(list, parts);
    return parts;
}

// What `form` writes for one record; empty with the reason when it refuses the record.
struct Written {
    std::optional<std::string> bytes;
    std::string reason;
};

Written written(RecordForm form, const RecordParts& parts) {
    Written w;
    w.bytes = makeRecordWriter(form)->record(parts, w.reason);
    return w;
}

std::string lineForm(RecordForm form, const RecordParts& parts) {
    std::string reason;
    return makeLineFormWriter(form)->record(parts, reason).value_or("refused: " + reason);
}

// A whole file of `records` in `form`, framed as a run frames it.
std::string fileOf(RecordForm form, const std::vector<RecordParts>& records) {
    const auto writer = makeRecordWriter(form);
    std::string file = writer->header();
    for (const RecordParts& parts : records) {
        std::string reason;
        const std::optional<std::string> unit = writer->record(parts, reason);
        EXPECT_TRUE(unit) << reason;
        file += unit.value_or("");
    }
    return file + writer->footer();
}

const std::string kLeaderLine = "000000000, ,nam0 ";
const std::string kFixedData = "20240607d        ekmy0chiy0120    ea  ";

// yaz-marcdump's line format with what differs between the forms by design masked: the lengths
// in each leader (they count the bytes of the form's encoding), leader positions 20-23 ("4500"
// in MARCXML, which has no directory) and the character set in 100 $a positions 26-29.
std::string comparable(const std::string& yazText) {
    std::istringstream in(yazText);
    std::string out;
    bool leader = true;
    for (std::string line; std::getline(in, line);) {
        if (leader && line.size() >= 24) {
            line.replace(0, 5, "#####");
            line.replace(12, 5, "#####");
            line.replace(20, 4, "####");
        }
        const std::size_t value = line.find(" $a ");
        if (line.rfind("100 ", 0) == 0 && value != std::string::npos &&
            line.size() >= value + 4 + 30)
            line.replace(value + 4 + 26, 4, "####");
        leader = line.empty();
        out += line + '\n';
    }
    return out;
}

TEST(Iso2709GbkWriter, WritesTheAssembledRecordWithCrLf) {
    // Line breaks in the data become blanks one for one: the lengths stay right.
    const RecordParts parts =
        assembled({kLeaderLine, "001000000, ,0123", "010000000, ,  ", "010000010,a,X\r\nY",
                   "200000000, ,1 ", "200000010,a,abc"});
    ASSERT_EQ(parts.leader.substr(0, 5), "00084");
    ASSERT_EQ(parts.leader.substr(12, 5), "00061");

    const Written w = written(RecordForm::Iso2709Gbk, parts);
    ASSERT_TRUE(w.bytes) << w.reason;
    EXPECT_EQ(*w.bytes, parts.leader +
                            "001000500000"
                            "010000900005"
                            "200000800014\x1E"
                            "0123\x1E"
                            "  \x1F"
                            "aX  Y\x1E"
                            "1 \x1F"
                            "aabc\x1E\x1D\r\n");
    EXPECT_EQ(makeRecordWriter(RecordForm::Iso2709Gbk)->header(), "");
    EXPECT_EQ(makeRecordWriter(RecordForm::Iso2709Gbk)->footer(), "");
}

TEST(Iso2709GbkWriter, LineBreaksBecomeBlanksAnywhereInTheRecord) {
    RecordParts parts;
    parts.leader = "00040nam0 2200037   45  ";
    parts.directory = "\r\n1";
    parts.data = "a\rb\nc\x1E";
    parts.dataLength = 6;
    parts.directoryLength = 3;
    const Written w = written(RecordForm::Iso2709Gbk, parts);
    ASSERT_TRUE(w.bytes) << w.reason;
    EXPECT_EQ(*w.bytes, "00040nam0 2200037   45    1a b c\x1E\x1D\r\n");
}

TEST(Iso2709Utf8Writer, CountsUtf8BytesAndMarksTheCharacterSet) {
    const RecordParts parts =
        assembled({kLeaderLine, "001000000, ,0123", "100000000, ,  ", "100000010,a," + kFixedData,
                   "200000000, ,1 ", "200000010,a," + gb("三国演义")});
    const Written w = written(RecordForm::Iso2709Utf8, parts);
    ASSERT_TRUE(w.bytes) << w.reason;
    // Four characters are 8 bytes in GBK and 12 in UTF-8; no CR LF between records.
    EXPECT_EQ(*w.bytes, "00127" + parts.leader.substr(5, 7) + "00061" + parts.leader.substr(17) +
                            "001000500000"
                            "100004300005"
                            "200001700048\x1E"
                            "0123\x1E"
                            "  \x1F"
                            "a20240607d        ekmy0chiy50      ea  \x1E"
                            "1 \x1F"
                            "a三国演义\x1E\x1D");
}

// Records the mapping could build, in every form: the readers must take each form without a
// remark and find the same fields with the same text; subfields without data are in no form.
TEST(RecordWriters, EveryFormReadsAsTheSameRecords) {
    const std::vector<RecordParts> records = {
        assembled({kLeaderLine,
                   "001000000, ,012024000001",
                   "010000000, ,  ",
                   "010000010,a,978-7-101-00001-1",
                   "010000020,d," + gb("￥25.00 €"),
                   "100000000, ,  ",
                   "100000010,a," + kFixedData,
                   "101000000, ,0 ",
                   "101000010,a,chi",
                   "200000000, ,1 ",
                   "200000010,a," + gb("三国演义"),
                   "200000060,f," + gb("(明)罗贯中著"),
                   "330000000, ,0 ",
                   "330000010,a," + gb("A & B <c> \"d\" 'e' ]]> 東方億 乥{x}丂|書") + "\ttab",
                   "330000020,b,",
                   "690000000, ,  ",
                   "690000010,a,",
                   "701000000, , 1",
                   "701000010,a," + gb("罗贯中"),
                   "701001000, , 1",
                   "701001010,a," + gb("王嘯"),
                   "701001992,4," + gb("著"),
                   "905000000, ,  ",
                   "905000010,a,X\r\nY",
                   "905000020,b,P001"}),
        assembled({kLeaderLine, "001000000, ,012024000002", "100000000, ,  ",
                   "100000010,a," + kFixedData, "200000000, ,1 ", "200000010,a,Plain title"}),
    };
    const std::vector<std::string> wanted = {"001",  "010a", "010d", "200a", "200f",
                                             "330a", "701a", "7014", "905a"};

    const FileReading gbkReading =
        readExportFile(fileOf(RecordForm::Iso2709Gbk, records), wanted, MarcEncoding::Gbk);
    ASSERT_THAT(gbkReading.problems, IsEmpty());
    ASSERT_EQ(gbkReading.yazRecords, 2);
    EXPECT_THAT(gbkReading.values, ::testing::Contains("1 200a: 三国演义"));

    const FileReading utf8Reading =
        readExportFile(fileOf(RecordForm::Iso2709Utf8, records), wanted, MarcEncoding::Utf8);
    EXPECT_THAT(utf8Reading.problems, IsEmpty());
    EXPECT_EQ(utf8Reading.yazRecords, 2);
    EXPECT_EQ(utf8Reading.perlRecords, 2);
    EXPECT_EQ(utf8Reading.values, gbkReading.values);
    EXPECT_EQ(comparable(utf8Reading.yazText), comparable(gbkReading.yazText));
    EXPECT_THAT(utf8Reading.yazText, HasSubstr("ekmy0chiy50      ea  "));

    const std::string xml = fileOf(RecordForm::MarcXml, records);
    const FileReading xmlReading = readMarcXmlFile(xml);
    EXPECT_THAT(xmlReading.problems, IsEmpty());
    EXPECT_EQ(xmlReading.yazRecords, 2);
    EXPECT_EQ(comparable(xmlReading.yazText), comparable(gbkReading.yazText));
    // The leader in MARCXML gives the lengths of the UTF-8 record, and "4500" where ISO 2709
    // describes its directory entries.
    const std::string utf8 = *written(RecordForm::Iso2709Utf8, records[0]).bytes;
    EXPECT_EQ(utf8.substr(20, 4), "450 ");
    EXPECT_THAT(xml, HasSubstr("<leader>" + utf8.substr(0, 20) + "4500</leader>"));

    // The line form is the toolkits' line format: it reads as yaz-marcdump prints the records,
    // but for the tab, which it shows as a symbol.
    QString lines = QString::fromStdString(lineForm(RecordForm::Iso2709Gbk, records[0]) +
                                           lineForm(RecordForm::Iso2709Gbk, records[1]));
    lines.replace(QStringLiteral("␉"), QStringLiteral("\t"));
    EXPECT_EQ(lines.toStdString(), gbkReading.yazText);
}

TEST(MarcXmlWriter, FramesOneCollection) {
    const auto writer = makeRecordWriter(RecordForm::MarcXml);
    EXPECT_EQ(writer->header().rfind("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<collection "
                                     "xmlns=\"http://www.loc.gov/MARC21/slim\"",
                                     0),
              0u);
    EXPECT_EQ(writer->footer(), "</collection>\n");
    // An empty selection is still a well-formed file.
    EXPECT_THAT(readMarcXmlFile(writer->header() + writer->footer()).problems, IsEmpty());

    const RecordParts parts = assembled(
        {kLeaderLine, "001000000, ,0123", "200000000, ,1 ", "200000010,a,a&b", "200000020,b,<x>"});
    const Written w = written(RecordForm::MarcXml, parts);
    ASSERT_TRUE(w.bytes);
    EXPECT_EQ(*w.bytes, "<record>\n  <leader>" + parts.leader.substr(0, 20) +
                            "4500</leader>\n"
                            "  <controlfield tag=\"001\">0123</controlfield>\n"
                            "  <datafield tag=\"200\" ind1=\"1\" ind2=\" \">\n"
                            "    <subfield code=\"a\">a&amp;b</subfield>\n"
                            "    <subfield code=\"b\">&lt;x&gt;</subfield>\n"
                            "  </datafield>\n"
                            "</record>\n");
}

// Bytes that are not text must leave every form readable: control bytes (which XML 1.0 does not
// allow at all) become blanks in MARCXML, a broken double-byte character cannot swallow the
// delimiter after it, and a byte outside ASCII where ISO 2709 wants one character (an indicator,
// a subfield code) becomes a blank.
TEST(RecordWriters, BytesThatAreNotTextKeepEveryFormReadable) {
    const RecordParts parts = assembled({
        kLeaderLine,
        "001000000, ,01\x01"
        "23",
        "200000000, ,1 ",
        "200000010,a,a\x01"
        "b\x08"
        "c\x0B"
        "d\x1C"
        "e\x7F"
        "f",
        "200000020,b,broken\x81",
        "200000030,c,\xFF"
        "end",
        "300000000, ,\xB0\xA1",
        "300000010,\xB0,x",
    });

    const std::string xml = fileOf(RecordForm::MarcXml, {parts});
    const FileReading xmlReading = readMarcXmlFile(xml);
    EXPECT_THAT(xmlReading.problems, IsEmpty());
    EXPECT_THAT(xml, HasSubstr("<controlfield tag=\"001\">01 23</controlfield>"));
    EXPECT_THAT(xml, HasSubstr("<subfield code=\"a\">a b c d e\x7F"
                               "f</subfield>"));
    EXPECT_THAT(xml, HasSubstr("<subfield code=\"b\">broken\xEF\xBF\xBD</subfield>"));
    EXPECT_THAT(xml, HasSubstr("<subfield code=\"c\">\xEF\xBF\xBD"
                               "end</subfield>"));
    EXPECT_THAT(xml, HasSubstr("<datafield tag=\"300\" ind1=\" \" ind2=\" \">\n"
                               "    <subfield code=\" \">x</subfield>"));

    const FileReading utf8Reading = readExportFile(fileOf(RecordForm::Iso2709Utf8, {parts}),
                                                   {"200a", "200b", "200c"}, MarcEncoding::Utf8);
    // The readers take the record; only the strict reading names the blank code that stands for
    // the broken one.
    EXPECT_THAT(utf8Reading.problems,
                ::testing::ElementsAre(HasSubstr("field 300: subfield code  ")));
    EXPECT_EQ(utf8Reading.yazRecords, 1);
    EXPECT_EQ(utf8Reading.perlRecords, 1);
    // Control bytes stay as they are in ISO 2709, as in the GBK form.
    EXPECT_THAT(utf8Reading.values, ::testing::ElementsAre("1 200a: a\x01"
                                                           "b\x08"
                                                           "c\x0B"
                                                           "d\x1C"
                                                           "e\x7F"
                                                           "f",
                                                           "1 200b: broken\xEF\xBF\xBD",
                                                           "1 200c: \xEF\xBF\xBD"
                                                           "end"));
}

// A record that fits ISO 2709 in GBK can outgrow it in UTF-8, where a Chinese character takes
// three bytes instead of two: the UTF-8 form refuses it with the lengths it would have, MARCXML
// has no limit.
TEST(RecordWriters, LimitsCountTheBytesOfTheForm) {
    struct Case {
        const char* name;
        int fields;
        int characters;  // per field
        const char* utf8Reason;
        const char* xmlLength;  // the record length in the MARCXML leader
    };
    const Case cases[] = {
        {"a field past 9,999 bytes", 1, 4000,
         "记录超出ISO 2709的长度限制（记录12060字节，最长字段12005字节）", "12060"},
        {"a record past 99,999 bytes", 11, 3300,
         "记录超出ISO 2709的长度限制（记录109130字节，最长字段9905字节）", "00000"},
    };
    std::string character = gb("书");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> lines = {kLeaderLine, "001000000, ,0123"};
        std::string value;
        for (int i = 0; i < c.characters; ++i)
            value += character;
        for (int f = 0; f < c.fields; ++f) {
            const std::string occurrence = std::to_string(1000 + f).substr(1);
            lines.push_back("330" + occurrence + "000, ,0 ");
            lines.push_back("330" + occurrence + "010,a," + value);
        }
        const RecordParts parts = assembled(lines);

        EXPECT_TRUE(written(RecordForm::Iso2709Gbk, parts).bytes);
        const Written utf8 = written(RecordForm::Iso2709Utf8, parts);
        EXPECT_FALSE(utf8.bytes);
        EXPECT_EQ(utf8.reason, c.utf8Reason);

        const std::string xml = fileOf(RecordForm::MarcXml, {parts});
        EXPECT_THAT(xml, HasSubstr("<leader>" + std::string(c.xmlLength)));
        const FileReading reading = readMarcXmlFile(xml);
        EXPECT_THAT(reading.problems, IsEmpty());
        EXPECT_EQ(reading.yazRecords, 1);
    }
}

TEST(Iso2709GbkWriter, RefusesWhatDoesNotFit) {
    const RecordParts parts =
        assembled({kLeaderLine, "330000000, ,0 ", "330000010,a," + std::string(9996, 'x')});
    const Written w = written(RecordForm::Iso2709Gbk, parts);
    EXPECT_FALSE(w.bytes);
    EXPECT_EQ(w.reason, "记录超出ISO 2709的长度限制（记录10039字节，最长字段10001字节）");
}

TEST(LineFormWriter, ShowsTheRecordAsTheChosenFormHoldsIt) {
    // Subfields without data are not shown, as no form writes them.
    const RecordParts parts = assembled({
        kLeaderLine,
        "001000000, ,0123",
        "100000000, ,  ",
        "100000010,a," + kFixedData,
        "200000000, ,1 ",
        "200000010,a," + gb("三国演义"),
        "200000020,b,",
        "200000060,f,a\tb\x1B[2Jc",
        "330000000, ,0 ",
        "330000010,a,",
    });
    const std::string fields =
        "001 0123\n"
        "100    $a 20240607d        ekmy0chiy%s    ea  \n"
        "200 1  $a 三国演义 $f a␉b␛[2Jc\n"
        "\n";
    // The leader is the one the form's file holds: its lengths count the form's bytes, and
    // MARCXML's positions 20-23 are "4500".
    const std::string utf8 = *written(RecordForm::Iso2709Utf8, parts).bytes;
    const std::string xml = *written(RecordForm::MarcXml, parts).bytes;
    const std::string xmlLeader = xml.substr(xml.find("<leader>") + 8, 24);
    ASSERT_NE(utf8.substr(0, 5), parts.leader.substr(0, 5));
    const auto expected = [&](const std::string& leader, const char* charset) {
        std::string text = leader + "\n" + fields;
        text.replace(text.find("%s"), 2, charset);
        return text;
    };
    EXPECT_EQ(lineForm(RecordForm::Iso2709Gbk, parts), expected(parts.leader, "0120"));
    EXPECT_EQ(lineForm(RecordForm::Iso2709Utf8, parts), expected(utf8.substr(0, 24), "50  "));
    EXPECT_EQ(lineForm(RecordForm::MarcXml, parts), expected(xmlLeader, "50  "));
    EXPECT_EQ(xmlLeader.substr(0, 20), utf8.substr(0, 20));
    EXPECT_EQ(xmlLeader.substr(20), "4500");
}

}  // namespace
