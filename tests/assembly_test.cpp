// The field-line list, the merge of one line and the assembly into ISO 2709 records.

#include <gtest/gtest.h>

#include <QString>
#include <algorithm>
#include <initializer_list>
#include <random>
#include <string>
#include <vector>

#include "common/gbk.h"
#include "marc/assembly.h"
#include "marc/fieldline.h"
#include "marc/fieldlist.h"
#include "support/marcreaders.h"

namespace {

// Converts UTF-8 text to the GBK bytes the field lines hold, so expected lengths and data can be
// written as readable Chinese.
std::string gb(const char* utf8) {
    return gbk::fromUnicode(QString::fromUtf8(utf8));
}

// The lines go through add one by one, so the list holds them in add's byte order, not in the
// order given here.
FieldList listOf(std::initializer_list<std::string> lines) {
    FieldList list;
    for (const std::string& line : lines)
        list.add(line);
    return list;
}

std::vector<std::string> linesOf(const FieldList& list) {
    return list.lines();
}

// Fills a fresh RecordParts from the whole list through DoAllFieldsValue.
RecordParts assembled(const FieldList& list) {
    RecordParts parts;
    DoAllFieldsValue(list, parts);
    return parts;
}

// The bytes of one written record: leader, directory with its terminator, data, then the record
// terminator.
std::string written(const RecordParts& parts) {
    return parts.leader + parts.directory + parts.data + kRecordTerminator;
}

// A tag 000 header line; its content "nam0 " becomes leader positions 5-9.
const std::string kLeaderLine = "000000000, ,nam0 ";

// The six lines are given out of order; add sorts them to 000, 001, 010 header, 010 $a, 200
// header, 200 $a, and the 000 line sets the leader without becoming a field.
TEST(Assembly, WorkedExampleByteForByte) {
    const FieldList list = listOf({"200000010,a,abc", "010000010,a,X", kLeaderLine,
                                   "001000000, ,0123", "200000000, ,1 ", "010000000, ,  "});
    const RecordParts parts = assembled(list);

    // Field 001 is "0123"+terminator = 5 bytes at 0, 010 is "  "+"\x1FaX"+terminator = 6 at 5, 200
    // is "1 "+"\x1Faabc"+terminator = 8 at 11; directory 3×12+1 = 37, so the base address is 24+37
    // = 61 and the length 24+37+19+1 = 81.
    EXPECT_EQ(parts.leader, "00081nam0 2200061   450 ");
    EXPECT_EQ(parts.directory, "001000500000010000600005200000800011\x1E");
    EXPECT_EQ(parts.data,
              "0123\x1E  \x1F"
              "aX\x1E"
              "1 \x1F"
              "aabc\x1E");
    EXPECT_EQ(parts.directoryLength, 37);
    EXPECT_EQ(parts.dataLength, 19);
    // The longest field is 200 with its 8 bytes.
    EXPECT_EQ(parts.longestField, 8);
    EXPECT_EQ(written(parts).size(), 81u);
    EXPECT_TRUE(parts.fitsIso2709());
}

// Without lines there is only the 24-byte leader, the directory terminator and the record
// terminator: 26 bytes, base address 25, and positions 5-9 still come out as "nam0 ".
TEST(Assembly, EmptyListGivesTheShortestRecord) {
    const RecordParts parts = assembled(FieldList());
    EXPECT_EQ(parts.leader, "00026nam0 2200025   450 ");
    EXPECT_EQ(parts.directory, "\x1E");
    EXPECT_EQ(parts.data, "");
    EXPECT_EQ(written(parts).size(), 26u);
}

// One table row; the record length and base address are not listed per row but checked against
// recordLength in the loop below.
struct FieldCase {
    const char* name;
    std::vector<std::string> lines;
    std::string leaderChars;  // leader positions 5-9
    std::string directory;    // without the terminator
    std::string data;
};

TEST(Assembly, FieldBodies) {
    // Four Chinese characters, 8 GBK bytes: field 210 is then 2 indicators + "\x1Fc" + 8 +
    // terminator = 13 bytes, the "0013" in its directory entry.
    const std::string chinese = gb("中华书局");
    const std::vector<FieldCase> cases = {
        {"control field without data gives nothing",
         {kLeaderLine, "001000000, ,", "010000000, ,  ", "010000010,a,X"},
         "nam0 ",
         "010000600000",
         "  \x1F"
         "aX\x1E"},
        {"a data field without subfields is left out",
         {kLeaderLine, "330000000, ,0 ", "606000000, ,0 ", "606000010,a,X"},
         "nam0 ",
         "606000600000",
         "0 \x1F"
         "aX\x1E"},
        {"a header line without subfields before another of its tag is left out",
         {kLeaderLine, "701000000, , 0", "701000000, , 0", "701000010,a,A"},
         "nam0 ",
         "701000600000",
         " 0\x1F"
         "aA\x1E"},
        {"one indicator character is padded",
         {kLeaderLine, "330000000, ,0", "330000010,a,X"},
         "nam0 ",
         "330000600000",
         "0 \x1F"
         "aX\x1E"},
        {"indicators are letters, digits or blanks; anything else becomes a blank",
         {kLeaderLine, "200000000, ,#\x01", "200000010,a,X", "300000000, ," + gb("中"),
          "300000010,a,Y", "330000000, ,a" + gb("中"), "330000010,a,Z"},
         "nam0 ",
         "200000600000"
         "300000600006"
         "330000600012",
         "  \x1F"
         "aX\x1E"
         "  \x1F"
         "aY\x1E"
         "a \x1F"
         "aZ\x1E"},
        {"leader characters are printable ASCII",
         {"000000000, ,c" + gb("中") + "\x01", "001000000, ,X"},
         "c    ",
         "001000200000",
         "X\x1E"},
        {"short leader content is padded",
         {"000000000, ,cam", "001000000, ,X"},
         "cam  ",
         "001000200000",
         "X\x1E"},
        {"commas stay inside a value",
         {kLeaderLine, "200000000, ,1 ", "200000010,a,x,y"},
         "nam0 ",
         "200000800000",
         "1 \x1F"
         "ax,y\x1E"},
        {"a subfield line joins the last header whatever its tag",
         {kLeaderLine, "200000000, ,1 ", "200000010,a,T", "215000010,a,P"},
         "nam0 ",
         "200000900000",
         "1 \x1F"
         "aT\x1F"
         "aP\x1E"},
        {"repeated tags are separate fields",
         {kLeaderLine, "701000000, , 0", "701000010,a,A", "701001000, , 0", "701001010,a,B"},
         "nam0 ",
         "701000600000"
         "701000600006",
         " 0\x1F"
         "aA\x1E"
         " 0\x1F"
         "aB\x1E"},
        {"lengths count GBK bytes",
         {kLeaderLine, "210000000, ,  ", "210000020,c," + chinese},
         "nam0 ",
         "210001300000",
         "  \x1F"
         "c" +
             chinese + "\x1E"},
        {"subfield lines before the first header line belong to no field",
         {"0000,a,X", kLeaderLine, "001000000, ,Y"},
         "nam0 ",
         "001000200000",
         "Y\x1E"},
        {"subfield lines under the leader line only reach the leader",
         {"000000000, ,cam", "000000010,a,XYZ", "001000000, ,Y"},
         "cam a",
         "001000200000",
         "Y\x1E"},
        {"subfields under a control field",
         {kLeaderLine, "005000000, ,AB", "005000010,x,C"},
         "nam0 ",
         "005000600000",
         "AB\x1F"
         "xC\x1E"},
        // A subfield without data carries nothing; readers drop it with a complaint.
        {"a subfield without data is left out; blanks are data",
         {kLeaderLine, "200000000, ,1 ", "200000010,a,", "200000020,b, ", "200000030,c,X"},
         "nam0 ",
         "200000900000",
         "1 \x1F"
         "b \x1F"
         "cX\x1E"},
        {"a data field whose subfields are all without data is left out",
         {kLeaderLine, "330000000, ,0 ", "330000010,a,", "690000000, ,  ", "690000010,a,",
          "690000020,b,", "701000000, , 0", "701000010,a,A"},
         "nam0 ",
         "701000600000",
         " 0\x1F"
         "aA\x1E"},
        {"packed subfields without data are left out, those with data stay as packed",
         {kLeaderLine, "905000000, ,  ",
          "905000010,a,\x1F"
          "bA1\x1F"
          "c\x1F"
          "n20240301\x1F"
          "\x1F"
          "a01\x1F"
          "r",
          "905000020,f,2"},
         "nam0 ",
         "905002400000",
         "  \x1F"
         "bA1\x1F"
         "n20240301\x1F"
         "a01\x1F"
         "f2\x1E"},
        {"an empty subfield under a control field is left out",
         {kLeaderLine, "005000000, ,AB", "005000010,x,", "006000000, ,", "006000010,x,"},
         "nam0 ",
         "005000300000",
         "AB\x1E"},
    };
    for (const FieldCase& c : cases) {
        // Labels any failure with the row's name.
        SCOPED_TRACE(c.name);
        // A new list per row, so no row sees lines of another.
        FieldList list;
        for (const std::string& line : c.lines)
            list.add(line);
        const RecordParts parts = assembled(list);
        EXPECT_EQ(parts.leader.substr(5, 5), c.leaderChars);
        EXPECT_EQ(parts.directory, c.directory + "\x1E");
        EXPECT_EQ(parts.data, c.data);
        // The first five leader characters are the record length padded with zeros, 81 giving
        // "00081".
        EXPECT_EQ(parts.leader.substr(0, 5),
                  QString::number(parts.recordLength()).rightJustified(5, '0').toStdString());
        // The length the leader states must equal the bytes actually written.
        EXPECT_EQ(static_cast<long>(written(parts).size()), parts.recordLength());
    }
}

// The leader line alone: "cam" is padded to "cam  ", no directory entry is made, and the record is
// the 26-byte minimum.
TEST(Assembly, LeaderLineAloneIsNoField) {
    const RecordParts parts = assembled(listOf({"000000000, ,cam"}));
    EXPECT_EQ(parts.leader, "00026cam  2200025   450 ");
    EXPECT_EQ(parts.directory, "\x1E");
}

TEST(Assembly, OversizedFieldIsReportedNotFitting) {
    FieldList list = listOf({kLeaderLine, "330000000, ,0 "});
    list.add("330000010,a," + std::string(9996, 'x'));  // body 2 + 2 + 9996 = 10000 bytes
    const RecordParts parts = assembled(list);
    // The body of 10000 bytes plus the field terminator gives 10001.
    EXPECT_EQ(parts.longestField, 10001);
    EXPECT_FALSE(parts.fitsIso2709());
    // The directory's length slot has four digits, so 10001 shows as "0001".
    EXPECT_EQ(parts.directory.substr(3, 4), "0001");  // only the last four digits are kept
}

TEST(Assembly, RecordsPassTheRealReaders) {
    const FieldList list = listOf({
        kLeaderLine,
        "001000000, ,012023234567",
        "010000000, ,  ",
        "010000010,a,978-7-101-00001-1",
        "010000020,d," + gb("￥25.00"),
        "200000000, ,1 ",
        "200000010,a," + gb("三国演义"),
        "200000060,f," + gb("(明)罗贯中著"),
        "701000000, , 1",
        "701000010,a," + gb("罗贯中"),
        "701000020,c," + gb("(明)"),
        "701000992,4," + gb("著"),
        "801000000, , 0",
        "801000010,a,CN",
    });
    const RecordParts parts = assembled(list);
    // Two copies back to back, so the readers must find where the first record ends.
    const std::string records = written(parts) + written(parts);

    // Each reader is run through the support helpers; the checks are its exit code, the absence of
    // its complaint words and the decoded 200 field.
    const ReaderReport yaz = yazMarcDump(records);
    EXPECT_EQ(yaz.exitCode, 0) << yaz.output;
    EXPECT_EQ(yaz.output.find("Bad"), std::string::npos) << yaz.output;
    EXPECT_EQ(yaz.output.find("Skipping"), std::string::npos) << yaz.output;
    EXPECT_NE(yaz.output.find("200 1  $a 三国演义 $f (明)罗贯中著"), std::string::npos)
        << yaz.output;

    const ReaderReport perl = perlMarcRecord(records);
    EXPECT_EQ(perl.exitCode, 0) << perl.output;
    // The Perl reader only reports the number of records it could read.
    EXPECT_EQ(perl.output, "records: 2\n");
}

// Lines built in the room of an earlier record's lines hold their own bytes only.
TEST(FieldListAdd, LinesBuiltAfterAClearHoldOnlyTheirOwnBytes) {
    FieldList list;
    list.addHeader("200", "000", "1 ");
    list.addSubfield("200", "000", "010", "a", std::string(300, 'x'));
    list.addSubfield("210", "000", "010", "c", gb("中华书局"));
    // The lines added before clear were longer than those after it and held GBK bytes; none of
    // those bytes may show up in the new lines.
    list.clear();
    list.addSubfield("200", "000", "010", "a", "Y");
    list.addHeader("001", "000", "X");
    // A code of "\x1F" and content "\x1D\x1E" are separator bytes, so both come out as blanks:
    // "200000020, ,  ".
    list.addSubfield("200", "000", "020", "\x1F", "\x1D\x1E");
    EXPECT_EQ(list.lines(),
              (std::vector<std::string>{"001000000, ,X", "200000010,a,Y", "200000020, ,  "}));
}

TEST(FieldListAdd, KeepsOrdinalByteOrder) {
    const std::string high = "200000990,a," + gb("啊");  // B0 A1: sorts after every ASCII byte
    const FieldList list = listOf({high, "200000990,a,z", "200000000, ,1 ", "200000990,A,z"});
    // The header's "000" key sorts before "990", uppercase 'A' (0x41) before 'a' (0x61), and 'z'
    // before the GBK byte 0xB0.
    EXPECT_EQ(linesOf(list),
              (std::vector<std::string>{"200000000, ,1 ", "200000990,A,z", "200000990,a,z", high}));
}

// Lines of any length, high bytes within the first eight and beyond, prefixes of each other.
TEST(FieldListAdd, OrdinalByteOrderWhateverTheLength) {
    // std::sort on std::string compares bytes as unsigned and puts a prefix before its longer
    // lines, the empty line first; the list must give the same order.
    std::vector<std::string> lines = {"2000000\xB0x", "20000000z",    "2",        "",
                                      "200",          "20\xB0",       "20000000", "200000000, ,1 ",
                                      "200000000",    "20000000\xB0", "2000000"};
    FieldList list;
    for (const std::string& line : lines)
        list.add(line);
    std::sort(lines.begin(), lines.end());
    EXPECT_EQ(linesOf(list), lines);
}

TEST(FieldListAdd, BinarySearchOverAnOutOfOrderList) {
    FieldList list = listOf({"701000000, , 0", "701000010,a,A", "701001000, , 0", "701001010,a,B"});
    // The merge renumbers the 000 lines of tag 701 to 101 and replaces the header's content, so
    // the 701101 lines now stand ahead of the 701001 lines.
    UpdateOneListItemValue(list, "701101000, , 1", true, true);
    ASSERT_EQ(linesOf(list), (std::vector<std::string>{"701101000, , 1", "701101010,a,A",
                                                       "701001000, , 0", "701001010,a,B"}));
    // Sorted order would put it third; the search over the list as it stands ends at the end.
    list.add("701101020,c,X");
    // The search meets middles 1, 2 and 3, all smaller than the new line, so it inserts at index
    // 4.
    EXPECT_EQ(list.at(4), "701101020,c,X");
    list.add("701000500,b,Y");  // I=2 "701001000" sorts after it, I=0 too: goes first
    // Middle 2 ("701001000") and then middle 0 ("701101000") are both larger, so the search ends
    // at 0.
    EXPECT_EQ(list.at(0), "701000500,b,Y");
}

// The list as it was first written: one binary-search insertion per line, and a merge that
// looks for the tag from the first line on.
struct ReferenceList {
    std::vector<std::string> lines;

    // The first index whose line is not smaller than the new one; a line equal to others goes
    // before them.
    void add(std::string line) {
        std::ptrdiff_t low = 0;
        std::ptrdiff_t high = static_cast<std::ptrdiff_t>(lines.size()) - 1;
        while (low <= high) {
            const std::ptrdiff_t middle = (low + high) / 2;
            if (lines[middle] < line)
                low = middle + 1;
            else
                high = middle - 1;
        }
        lines.insert(lines.begin() + low, std::move(line));
    }

    // Scans from the first line, stops at the first larger tag, and on the first line with the
    // same subfield code replaces or leaves it and returns; with no match it adds the line if
    // addIfMissing is set.
    void merge(std::string_view line, bool addIfMissing, bool replace) {
        const auto tagOf = [](std::string_view l) { return l.substr(0, 3); };
        const auto occurrenceOf = [](std::string_view l) {
            // A line of three bytes or fewer has no occurrence and takes the empty view.
            return l.size() > 3 ? l.substr(3, 3) : std::string_view();
        };
        const auto codeOf = [](std::string_view l) {
            // The code byte is at index 10, after "TTTOOOKKK,"; a line too short for it gets -1
            // and can then never match.
            return l.size() > 10 ? static_cast<unsigned char>(l[10]) : -1;
        };
        const std::string_view tag = tagOf(line);
        const std::string_view occurrence = occurrenceOf(line);
        const int code = codeOf(line);
        for (std::size_t i = 0; i < lines.size(); ++i) {
            if (tagOf(lines[i]) > tag)
                break;
            if (tagOf(lines[i]) != tag)
                continue;
            // A numbered occurrence meeting an unnumbered line gives the new number to every 000
            // line of this tag up to the next larger tag, keeping each line from byte 6 on.
            if (occurrence != "000" && occurrenceOf(lines[i]) == "000") {
                for (std::size_t j = i; j < lines.size() && tagOf(lines[j]) <= tag; ++j) {
                    if (tagOf(lines[j]) == tag && occurrenceOf(lines[j]) == "000")
                        lines[j] = std::string(tag) + std::string(occurrence) + lines[j].substr(6);
                }
            }
            if (code < 0 || codeOf(lines[i]) != code)
                continue;
            // Header lines, whose code is a blank, also need the same occurrence; subfields match
            // on the code alone.
            if (code == ' ' && occurrenceOf(lines[i]) != occurrence)
                continue;
            // Bytes 0-11 (tag, occurrence, key, code and the commas) stay, and only the content
            // after byte 12 is taken from the new line.
            if (replace)
                lines[i] = lines[i].substr(0, 12) +
                           std::string(line.substr(std::min<std::size_t>(12, line.size())));
            return;
        }
        if (addIfMissing)
            add(std::string(line));
    }
};

TEST(FieldListAdd, SameAsOneInsertionPerLineWhateverIsMerged) {
    // A fixed seed, so every run makes the same 40×900 steps.
    std::mt19937 random(15);
    const auto pick = [&random](std::initializer_list<const char*> choices) {
        // Picks one choice uniformly; a value listed twice, as "200" and "701", comes up twice as
        // often, and "9" gives lines with a short tag.
        return std::string(choices.begin()[random() % choices.size()]);
    };
    // Long enough that the lists pass the length up to which lines go in at once.
    for (int round = 0; round < 40; ++round) {
        FieldList list;
        ReferenceList reference;
        for (int step = 0; step < 900; ++step) {
            const std::string tag = pick({"010", "200", "200", "701", "701", "702", "905", "9"});
            const std::string occurrence = pick({"000", "000", "001", "101", "102"});
            const std::string code = pick({" ", "a", "a", "b", "4"});
            const std::string content = pick({"", "x", "y", "zz", "0 ", " 1"});
            const std::string line =
                code == " "
                    ? headerLine(tag, occurrence, content)
                    : subfieldLine(tag, occurrence, pick({"010", "020", "990"}), code, content);
            // One step in three is a merge, each of its flags set three times out of four; the
            // rest are plain additions.
            if (random() % 3 == 0) {
                const bool addIfMissing = random() % 4 != 0;
                const bool replace = random() % 4 != 0;
                UpdateOneListItemValue(list, line, addIfMissing, replace);
                reference.merge(line, addIfMissing, replace);
            } else {
                list.add(line);
                reference.add(line);
            }
            if (step % 50 == 49) {
                // Compared every 50 steps, so a difference is reported near the step that made it.
                ASSERT_EQ(linesOf(list), reference.lines) << "round " << round << " step " << step;
            }
        }
    }
}

TEST(Merge, RenumbersReplacesAndMatchesSubfieldsByCode) {
    FieldList list = listOf({kLeaderLine, "200000000, ,0 ", "200000010,a,X", "210000000, ,  "});

    // The occurrence 101 renumbers the 200 lines from 000, after which the header matches on its
    // occurrence and takes the new indicators "1 ".
    UpdateOneListItemValue(list, "200101000, ,1 ", true, true);
    EXPECT_EQ(linesOf(list), (std::vector<std::string>{kLeaderLine, "200101000, ,1 ",
                                                       "200101010,a,X", "210000000, ,  "}));

    UpdateOneListItemValue(list, "200101010,a,Y", true, true);
    EXPECT_EQ(list.at(2), "200101010,a,Y");

    // Subfields match on code alone, so the 102 $a line replaces the content of the 101 $a line
    // rather than being added.
    UpdateOneListItemValue(list, "200102010,a,Z", true, true);
    EXPECT_EQ(linesOf(list), (std::vector<std::string>{kLeaderLine, "200101000, ,1 ",
                                                       "200101010,a,Z", "210000000, ,  "}));
}

TEST(Merge, ReplaceKeepsTheOldKeyAndCode) {
    FieldList list = listOf({"200101000, ,1 ", "200101010,a,X"});
    // The key 990 differs from the stored 010, yet the line is found by its code and keeps 010.
    UpdateOneListItemValue(list, "200101990,a,Y", true, true);  // other order key
    EXPECT_EQ(list.at(1), "200101010,a,Y");
}

TEST(Merge, HeaderLineMatchesOnlyItsOccurrence) {
    FieldList list = listOf({"701101000, , 0", "701101010,a,A"});
    // No 000 line is left to renumber, and headers of 101 and 102 do not match, so the new header
    // is added after the 701101 lines.
    UpdateOneListItemValue(list, "701102000, , 1", true, true);
    EXPECT_EQ(linesOf(list),
              (std::vector<std::string>{"701101000, , 0", "701101010,a,A", "701102000, , 1"}));
}

TEST(Merge, ReplaceClearedAddsOnlyWhatIsMissing) {
    FieldList list = listOf({"020000000, ,  ", "020000010,h,old"});
    // With replace off a matching $h is left as it was; the unmatched $i below is still added.
    UpdateOneListItemValue(list, "020000010,h,new", true, false);
    EXPECT_EQ(linesOf(list), (std::vector<std::string>{"020000000, ,  ", "020000010,h,old"}));

    UpdateOneListItemValue(list, "020000020,i,new", true, false);
    EXPECT_EQ(linesOf(list),
              (std::vector<std::string>{"020000000, ,  ", "020000010,h,old", "020000020,i,new"}));
}

TEST(Merge, NothingAddedWithoutAddIfMissing) {
    FieldList list = listOf({"200000000, ,1 "});
    // No 330 line matches and adding is off, so the list keeps its one line.
    UpdateOneListItemValue(list, "330000010,a,S", false, true);
    EXPECT_EQ(list.count(), 1u);
}

TEST(Merge, RenumberingStopsAtTheNextTag) {
    FieldList list = listOf({"701000000, , 0", "701000010,a,A", "702000000, , 0"});
    // The 701 lines are renumbered to 101 and $a is replaced by B; the scan ends at 702, whose
    // header keeps 000.
    UpdateOneListItemValue(list, "701101010,a,B", true, true);
    EXPECT_EQ(linesOf(list),
              (std::vector<std::string>{"701101000, , 0", "701101010,a,B", "702000000, , 0"}));
}

TEST(FieldLines, SeparatorBytesBecomeBlanks) {
    // Separator bytes in tag, code and content all become blanks, as "01\x1D2" gives "01 2".
    EXPECT_EQ(headerLine("001", "000",
                         "01\x1D"
                         "2"),
              "001000000, ,01 2");
    EXPECT_EQ(subfieldLine("2\x1E"
                           "0",
                           "000", "010", "\x1F", "a\x1Fz\x1E"),
              "2 0000010, ,a z ");
    EXPECT_EQ(occurrenceNumber(0), "000");
    EXPECT_EQ(occurrenceNumber(17), "017");
    // 1000 has no three-digit form and gives "000".
    EXPECT_EQ(occurrenceNumber(1000), "000");
}

}  // namespace
