// The in-memory work of one title: building the field-line list of a typical record, merging a
// line, assembling the record, the name helpers and GBK conversion.

#include <benchmark/benchmark.h>

#include <QString>
#include <algorithm>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "common/gbk.h"
#include "common/namehelpers.h"
#include "marc/assembly.h"
#include "marc/fieldline.h"
#include "marc/fieldlist.h"
#include "marc/recordwriter.h"

namespace {

// Turns a UTF-8 literal into GBK bytes, the form every non-ASCII sample value takes in the lines
// below.
std::string gbkOf(const char* utf8) {
    return gbk::fromUnicode(QString::fromUtf8(utf8));
}

// A header line leaves value empty and is built by headerLine(); a subfield line uses code and
// value with subfieldLine().
struct Line {
    bool header;
    std::string tag;
    std::string occurrence;
    std::string code;  // subfield code, or the indicators / control data of a header line
    std::string value;
};

// The lines of a main-catalogue title with two authors and three copies in group mode, in the
// order the mapping adds them.
std::vector<Line> typicalTitle() {
    // The literal is split after each "\x1F" that a hex digit (a, b, c) follows, because a hex
    // escape swallows every hex digit after it: "\x1Fb" would be one out-of-range character, not a
    // separator and a 'b'.
    const std::string copies = gbkOf(
        "01\x1F"
        "bA0001234\x1F"
        "c01\x1Fn20240301\x1F"
        "a01\x1F"
        "bA0001235\x1F"
        "c01\x1Fn20240301\x1F"
        "a02\x1F"
        "bA0001236\x1F"
        "c02\x1Fn20240302");
    // 43 lines: the two authors are occurrences 000 and 001 of 701, and the lines from 210 to 905
    // follow 701, out of tag order.
    return {
        {true, "000", "000", "nam0 ", ""},
        {true, "001", "000", "012024001234", ""},
        {true, "010", "000", "  ", ""},
        {false, "010", "000", "a", "978-7-111-12345-6"},
        {false, "010", "000", "b", gbkOf("平装")},
        {false, "010", "000", "d", gbkOf("￥25.00")},
        {true, "100", "000", "  ", ""},
        {false, "100", "000", "a", "20240115d        ekmy0chiy0120    ea  "},
        {true, "101", "000", "0 ", ""},
        {false, "101", "000", "a", "chi"},
        {true, "200", "000", "1 ", ""},
        {false, "200", "000", "a", gbkOf("中国古代建筑史")},
        {false, "200", "000", "e", gbkOf("从先秦到明清")},
        {false, "200", "000", "f", gbkOf("张三，李四主编")},
        {true, "701", "000", " 0", ""},
        {false, "701", "000", "a", gbkOf("张三")},
        {false, "701", "000", "4", gbkOf("主编")},
        {true, "701", "001", " 0", ""},
        {false, "701", "001", "a", gbkOf("李四")},
        {false, "701", "001", "4", gbkOf("主编")},
        {true, "210", "000", "  ", ""},
        {false, "210", "000", "a", gbkOf("北京")},
        {false, "210", "000", "c", gbkOf("中国建筑工业出版社")},
        {false, "210", "000", "d", "2023"},
        {true, "215", "000", "  ", ""},
        {false, "215", "000", "a", gbkOf("356页")},
        {false, "215", "000", "d", "26cm"},
        {true, "330", "000", "0 ", ""},
        {false, "330", "000", "a",
         gbkOf("本书系统介绍了中国古代建筑的发展历程、结构体系与营造技术，附有大量实测图。")},
        {true, "606", "000", "0 ", ""},
        {false, "606", "000", "a", gbkOf("建筑史 中国 古代")},
        {true, "690", "000", "  ", ""},
        {false, "690", "000", "a", "TU-092"},
        {true, "801", "000", " 0", ""},
        {false, "801", "000", "a", "CN"},
        {false, "801", "000", "b", "Tarnvik"},
        {false, "801", "000", "c", "20240501"},
        {true, "905", "000", " ", ""},
        {false, "905", "000", "a", copies},
        {false, "905", "000", "f", "3"},
        {false, "905", "000", "d", "TU-092"},
        {false, "905", "000", "e", "12"},
        {false, "905", "000", "w", "TU-092/12"},
    };
}

// The line texts; every subfield gets the order key of a table without rules ("990").
std::vector<std::string> lineTexts(const std::vector<Line>& lines) {
    std::vector<std::string> texts;
    for (const Line& line : lines) {
        texts.push_back(
            line.header ? headerLine(line.tag, line.occurrence, line.code)
                        : subfieldLine(line.tag, line.occurrence, "990", line.code, line.value));
    }
    return texts;
}

// Built once outside the timed loops, so the benchmarks that start from a finished list time only
// their own step.
FieldList typicalList() {
    FieldList list;
    for (const std::string& text : lineTexts(typicalTitle()))
        list.add(text);
    return list;
}

void BM_FieldLines(benchmark::State& state) {
    const std::vector<Line> lines = typicalTitle();
    FieldList list;
    for (auto _ : state) {
        // The same list is cleared and refilled each pass, and the 43 line texts are built inside
        // the timed loop, unlike lineTexts().
        list.clear();
        for (const Line& line : lines) {
            list.add(line.header
                         ? headerLine(line.tag, line.occurrence, line.code)
                         : subfieldLine(line.tag, line.occurrence, "990", line.code, line.value));
        }
        benchmark::DoNotOptimize(list.count());
    }
}
BENCHMARK(BM_FieldLines);

void BM_MergeStoredLine(benchmark::State& state) {
    const FieldList typical = typicalList();
    // A 200 $a line with occurrence "101", which none of the typical lines has.
    const std::string stored = subfieldLine("200", "101", "990", "a", gbkOf("中国建筑史"));
    for (auto _ : state) {
        // A fresh copy each pass, since the merge changes the list; copying all 43 lines is part
        // of the measured time.
        FieldList list = typical;
        UpdateOneListItemValue(list, stored, true, true);
        benchmark::DoNotOptimize(list.count());
    }
}
BENCHMARK(BM_MergeStoredLine);

void BM_Assembly(benchmark::State& state) {
    const FieldList list = typicalList();
    // Declared once, so each pass assembles into the same parts object.
    RecordParts parts;
    for (auto _ : state) {
        DoAllFieldsValue(list, parts);
        benchmark::DoNotOptimize(parts.leader.data());
    }
}
BENCHMARK(BM_Assembly);

// One typical record in each output form: 0 ISO 2709 GBK, 1 ISO 2709 UTF-8, 2 MARCXML, and 3 the
// preview's line form.
void BM_RecordWriter(benchmark::State& state) {
    RecordParts parts;
    DoAllFieldsValue(typicalList(), parts);
    // Argument 3 reuses form 2: min(3, 2) gives the RecordForm with value 2, which the line-form
    // writer receives; arguments 0 to 2 pass unchanged to makeRecordWriter.
    const auto form = static_cast<RecordForm>(std::min<long>(state.range(0), 2));
    const std::unique_ptr<RecordWriter> writer =
        state.range(0) == 3 ? makeLineFormWriter(form) : makeRecordWriter(form);
    // Receives the writer's message; one string serves every pass.
    std::string reason;
    for (auto _ : state)
        benchmark::DoNotOptimize(writer->record(parts, reason));
}
// DenseRange registers four runs, with arguments 0, 1, 2 and 3.
BENCHMARK(BM_RecordWriter)->DenseRange(0, 3);

void BM_StripBracketParts(benchmark::State& state) {
    // Names with full-width bracketed parts, so the stripping has work at several places.
    const std::string statement = gbkOf("（美）约翰·史密斯，（英）玛丽·琼斯著；王五译");
    for (auto _ : state)
        benchmark::DoNotOptimize(StripBracketParts(statement));
}
BENCHMARK(BM_StripBracketParts);

void BM_SplitAuthorRole(benchmark::State& state) {
    // The same names without brackets, with two roles: 著 after the first group and 译 after the
    // last.
    const std::string statement = gbkOf("约翰·史密斯，玛丽·琼斯著；王五译");
    for (auto _ : state)
        benchmark::DoNotOptimize(SplitAuthorRole(statement));
}
BENCHMARK(BM_SplitAuthorRole);

void BM_GbkFromUnicode(benchmark::State& state) {
    // Chinese text with an ASCII tail, so the conversion meets both the two-byte and the one-byte
    // characters of GBK.
    const QString text = QString::fromUtf8(
        "本书系统介绍了中国古代建筑的发展历程、结构体系与营造技术，附有大量实测图。ISBN "
        "978-7-111-12345-6");
    for (auto _ : state)
        benchmark::DoNotOptimize(gbk::fromUnicode(text));
}
BENCHMARK(BM_GbkFromUnicode);

void BM_GbkToUnicode(benchmark::State& state) {
    // Converted once outside the loop, so only the decoding is timed.
    const std::string text = gbkOf(
        "本书系统介绍了中国古代建筑的发展历程、结构体系与营造技术，附有大量实测图。ISBN "
        "978-7-111-12345-6");
    for (auto _ : state)
        benchmark::DoNotOptimize(gbk::toUnicode(text));
}
BENCHMARK(BM_GbkToUnicode);

}  // namespace
