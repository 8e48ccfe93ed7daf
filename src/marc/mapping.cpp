// The bibliographic mapping: one catalogue row becomes the field lines of one record.

#include <algorithm>
#include <cstdlib>

#include "common/gbk.h"
#include "common/money.h"
#include "common/namehelpers.h"
#include "common/textdate.h"
#include "db/database.h"
#include "marc/fieldline.h"
#include "marc/lookups.h"
#include "marc/recordbuilder.h"

namespace {

// GBK texts the mapping writes or looks for.
constexpr std::string_view kPage = "\xD2\xB3";           // 页
constexpr std::string_view kMiddleDot = "\xA1\xA4";      // ·
constexpr std::string_view kWideComma = "\xA3\xAC";      // ，
constexpr std::string_view kWideSemicolon = "\xA3\xBB";  // ；
constexpr std::string_view kWideBlank = "\xA1\xA1";      // the full-width blank
constexpr std::string_view kFixedDataTail = "d        ekmy0chiy0120    ea  ";

constexpr std::string_view kRowNotFound = "书目记录已不存在";
constexpr std::string_view kAssemblyFailed = "记录组装失败";

// The summary on one line; nothing from a field terminator on.
std::string summaryLine(std::string text) {
    for (char& c : text) {
        if (c == '\n' || c == '\r')
            c = ' ';
    }
    const std::size_t terminator = gbk::find(text, "\x1E");
    if (terminator != std::string::npos)
        text.resize(terminator);
    return text;
}

// "01", the year, the title code's last six digits.
std::string recordIdentifier(const std::string& dateYmd, long long code) {
    std::string digits = std::to_string(std::llabs(code % 1000000));
    digits.insert(0, 6 - digits.size(), '0');
    return "01" + dateYmd.substr(0, 4) + digits;
}

bool isAsciiLetterOrDigit(char c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// A stored item the record can take: long enough to hold a code; a tag of three ASCII letters or
// digits, but not "00" and a letter, which one reader takes for a control field and the other
// for a data field; a code that is one printable ASCII character but the comma that ends it in
// a field line, or the blank of a header item. Anything else would put a broken tag into the
// directory or half a character into a field.
bool isMergeableItem(std::string_view item) {
    if (item.size() < 4 || !std::all_of(item.begin(), item.begin() + 3, isAsciiLetterOrDigit))
        return false;
    if (item.substr(0, 2) == "00" && (item[2] < '0' || item[2] > '9'))
        return false;
    const char code = item[3];
    return code >= ' ' && code <= '~' && code != ',';
}

}  // namespace

void RecordBuilder::CopyFindBianMaData(int catalogue, long long code, const TitleData& title) {
    failure_.clear();
    copies_ = 0;
    // A value of this title that cannot be read costs this title only; a failure of the
    // database itself goes to the run, which stops.
    try {
        if (mapTitle(catalogue == 1, code, title)) {
            DoAllFieldsValue(lstTmp_, parts_);
            if (parts_.failed())
                failure_ = kAssemblyFailed;
            return;
        }
        failure_ = kRowNotFound;
    } catch (const ValueError& e) {
        failure_ = e.what();
    }
    // No earlier record may stand for this title.
    parts_ = RecordParts();
    parts_.leader = "ERROR";
}

bool RecordBuilder::mapTitle(bool mainCatalogue, long long code, const TitleData& title) {
    current_.code = code;
    if (!title.row)
        return false;
    const Row& row = *title.row;

    readCurrentTitle(mainCatalogue, row);
    const std::string bookId = row.text("bm_bookid");
    const std::string isbnOrId = mainCatalogue ? row.text("bm_isbn") : bookId;
    const bool usageCounts = mainCatalogue && options_.holdings && options_.usageCounts;
    // Loans / reservations / recommendations.
    const std::string counts = usageCounts ? std::to_string(title.usage.loans) + "/" +
                                                 std::to_string(title.usage.reservations) + "/" +
                                                 std::to_string(title.usage.recommendations())
                                           : std::string();

    lstTmp_.clear();
    addBibliographicLines(code, row, isbnOrId);

    if (mainCatalogue && options_.holdings) {
        SetBookTiaomaInfo(title.copies);
        if (usageCounts)
            addUsageCounts(counts);
    }
    if (options_.marcEditing) {
        if (!mainCatalogue)
            mergeStoredMarc(row.text("bm_othermarc"));
        else if (title.storedMarc)
            mergeStoredMarc(title.storedMarc->text("md_data"));
    }
    return true;
}

void RecordBuilder::readCurrentTitle(bool mainCatalogue, const Row& row) {
    current_.callNumber = row.text("bm_bookno");
    current_.bookNumber.clear();
    current_.volume.clear();
    const std::string_view callNumber = current_.callNumber;
    const std::size_t slash = gbk::find(callNumber, "/");
    current_.classNumber = callNumber.substr(0, slash);
    if (mainCatalogue && slash != std::string_view::npos) {
        const std::string_view rest = callNumber.substr(slash + 1);
        const std::size_t second = gbk::find(rest, "/");
        current_.bookNumber = rest.substr(0, second);
        if (second != std::string_view::npos)
            current_.volume = rest.substr(second + 1);
    }
    current_.price = formatMoney(row.number("bm_price"));
}

void RecordBuilder::addSubfield(std::string_view tag, std::string_view code, std::string_view value,
                                std::string_view occurrence) {
    lstTmp_.addSubfield(tag, occurrence, GetMarcSubFieldOrder(tag, code), code, value);
}

void RecordBuilder::addBibliographicLines(long long code, const Row& row,
                                          const std::string& isbnOrId) {
    const std::string dateYmd = textdate::ymd(row.date("bm_date"));

    lstTmp_.add("000000000, ,nam0 ");
    lstTmp_.addHeader("001", "000", recordIdentifier(dateYmd, code));

    lstTmp_.addHeader("010", "000", "  ");
    addSubfield("010", "a", isbnOrId);
    addSubfield("010", "b", bindingNameOrDefault(lookups_, row.text("bm_zhd")));
    addSubfield("010", "d", currencyOrDefault(lookups_, row.text("bm_bibie")) + current_.price);

    lstTmp_.addHeader("100", "000", "  ");
    addSubfield("100", "a", dateYmd + std::string(kFixedDataTail));

    lstTmp_.addHeader("101", "000", "0 ");
    addSubfield("101", "a", row.text("bm_country"));

    lstTmp_.addHeader("200", "000", "1 ");
    const std::string title = row.text("bm_name");
    const std::size_t dot = options_.marcEditing ? gbk::find(title, kMiddleDot) : std::string::npos;
    if (dot != std::string::npos) {
        addSubfield("200", "a", std::string_view(title).substr(0, dot));
        addSubfield("200", "h", std::string_view(title).substr(dot + kMiddleDot.size()));
    } else {
        addSubfield("200", "a", title);
    }
    for (const auto& [column, subfield] : {std::pair{"bm_namesec", "d"}, {"bm_namefu", "e"}}) {
        const std::string text = row.text(column);
        const std::string_view value = gbk::trimmedView(text);
        if (!value.empty())
            addSubfield("200", subfield, value);
    }
    const std::string author = row.text("bm_author");
    const std::string authorSecond = row.text("bm_authorsec");

    lstTmp_.addHeader("210", "000", "  ");
    // The texts read live until each line is built: trimmed views of them need no copies.
    addSubfield("210", "a", gbk::trimmedView(row.text("bm_paddress")));
    addSubfield("210", "c", gbk::trimmedView(row.text("bm_publish")));
    addSubfield("210", "d", gbk::trimmedView(row.text("bm_pdate")));

    lstTmp_.addHeader("215", "000", "  ");
    addSubfield(
        "215", "a",
        gbk::replaceAll(gbk::trimmed(row.text("bm_pages")), kPage, "") + std::string(kPage));
    for (const auto& [column, subfield] :
         {std::pair{"bm_chart", "c"}, {"bm_kaiben", "d"}, {"bm_appendix", "e"}}) {
        const std::string text = row.text(column);
        const std::string_view value = gbk::trimmedView(text);
        if (!value.empty())
            addSubfield("215", subfield, value);
    }

    const std::string seriesText = row.text("bm_serious");
    const std::string seriesAuthorText = row.text("bm_sauthor");
    const std::string_view series = gbk::trimmedView(seriesText);
    const std::string_view seriesAuthor = gbk::trimmedView(seriesAuthorText);
    if (!series.empty() || !seriesAuthor.empty()) {
        lstTmp_.addHeader("225", "000", "1 ");
        if (!series.empty())
            addSubfield("225", "a", series);
        if (!seriesAuthor.empty())
            addSubfield("225", "f", seriesAuthor);
    }

    lstTmp_.addHeader("330", "000", "0 ");
    addSubfield("330", "a", summaryLine(row.text("bm_summaary")));

    std::string subjectText = row.text("bm_subject");
    gbk::replaceAllIn(subjectText, "-", " ");
    const std::string_view subject = gbk::trimmedView(subjectText);
    if (!subject.empty()) {
        lstTmp_.addHeader("606", "000", "0 ");
        addSubfield("606", "a", subject);
    }

    lstTmp_.addHeader("690", "000", "  ");
    addSubfield("690", "a", current_.classNumber);

    // The list keeps its lines sorted whatever the order they come in: the statements come
    // here, where their name fields sort, so that those lines are appended, not inserted.
    addResponsibility(author, "f", "701");
    addResponsibility(authorSecond, "g", "702");

    lstTmp_.addHeader("801", "000", " 0");
    addSubfield("801", "a", "CN");
    addSubfield("801", "b", options_.agency);
    addSubfield("801", "c", textdate::todayYmd());
}

// 200 $f or $g with the whole statement, and one name field per name in it.
void RecordBuilder::addResponsibility(std::string_view column, std::string_view subfield,
                                      std::string_view nameTag) {
    const std::string statement = gbk::trimmed(column);
    if (statement.empty())
        return;
    addSubfield("200", subfield, statement);

    const std::string kept = StripBracketParts(statement);
    const std::string remainder =
        gbk::trimmed(kept.empty() ? statement : gbk::replaceAll(statement, kept, ""));
    const std::string split = SplitAuthorRole(kept);
    const std::size_t bar = gbk::find(split, "|");
    std::string names = split.substr(0, bar);
    const std::string role = bar == std::string::npos ? std::string() : split.substr(bar + 1);
    for (const std::string_view separator :
         {std::string_view(","), kWideComma, std::string_view(";"), kWideSemicolon, kWideBlank})
        gbk::replaceAllIn(names, separator, " ");

    const std::string_view indicators = remainder.empty() ? " 0" : " 1";
    long index = 0;
    // The names are walked, not cut off one by one: a statement of many names stays linear.
    std::string_view rest = names;
    while (!rest.empty()) {
        std::string_view name;
        const std::size_t blank = gbk::find(rest, " ");
        if (blank != std::string_view::npos) {
            name = gbk::trimmedView(rest.substr(0, blank));
            rest = gbk::trimmedView(rest.substr(blank + 1));
        } else {
            name = rest;
            rest = {};
        }
        if (name.empty())
            continue;
        const std::string occurrence = occurrenceNumber(index++);
        lstTmp_.addHeader(nameTag, occurrence, indicators);
        addSubfield(nameTag, "a", name, occurrence);
        if (!remainder.empty())
            addSubfield(nameTag, "c", remainder, occurrence);
        if (!role.empty())
            addSubfield(nameTag, "4", role, occurrence);
    }
}

// The counts belong to the first holdings field; a title without one gets a 905 of its own, so
// the counts never end up inside the field before it.
void RecordBuilder::addUsageCounts(const std::string& counts) {
    bool hasHoldings = false;
    for (const std::string& line : lstTmp_.lines()) {
        if (line.size() > 10 && line.compare(0, 3, "905") == 0 && line[10] == ' ') {
            hasHoldings = true;
            break;
        }
    }
    if (!hasHoldings)
        lstTmp_.addHeader("905", "000", "  ");
    UpdateOneListItemValue(
        lstTmp_, subfieldLine("905", "000", GetMarcSubFieldOrder("905", "z"), "z", counts), true,
        true);
}

// Stored items end with 0x1F: tag (3), code or blank (1), content. Each stored field gets its
// own occurrence number from 101 on, so it takes over the field the mapping built.
void RecordBuilder::mergeStoredMarc(std::string_view text) {
    long field = 100;
    std::string_view previousTag;
    for (std::size_t start = 0, end;
         (end = gbk::find(text, "\x1F", start)) != std::string_view::npos; start = end + 1) {
        const std::string_view item = text.substr(start, end - start);
        if (!isMergeableItem(item))
            continue;
        const std::string_view tag = item.substr(0, 3);
        const bool header = item[3] == ' ';
        if (tag != previousTag || (previousTag >= "010" && header))
            ++field;
        previousTag = tag;
        // The record identifier names the title: the receiving system tells records apart by
        // it, so a stored one never replaces it. The item still counts as a stored field, so
        // the fields after it keep their numbers.
        if (tag == "001")
            continue;
        const std::string occurrence = occurrenceNumber(field);
        if (header) {
            UpdateOneListItemValue(lstTmp_, headerLine(tag, occurrence, item.substr(4)), true,
                                   true);
            continue;
        }
        const std::string_view code = item.substr(3, 1);
        const std::string key = GetMarcSubFieldOrder(tag, code);
        // 020 $h is only added, never put over one the record already has.
        const bool replace = !(tag == "020" && code == "h");
        UpdateOneListItemValue(lstTmp_, subfieldLine(tag, occurrence, key, code, item.substr(4)),
                               true, replace);
    }
}
