#include "marc/recordcheck.h"

#include <QDate>
#include <algorithm>
#include <functional>
#include <iterator>

#include "common/textdate.h"
#include "marc/assembly.h"

namespace {

struct Field {
    std::string_view tag;
    std::string_view body;  // indicators and subfields, or a control field's data
};

// The record under check with its fields, found as the writers find them: the tags in the
// directory, the bodies by their field terminators.
class Checked {
  public:
    explicit Checked(const RecordUnderCheck& record) : record_(record) {
        if (!record.parts)
            return;
        const std::string_view directory = record.parts->directory;
        const std::string_view data = record.parts->data;
        std::size_t start = 0;
        for (std::size_t entry = 0; entry + 12 <= directory.size(); entry += 12) {
            const std::size_t end = std::min(data.find(kFieldTerminator, start), data.size());
            fields_.push_back({directory.substr(entry, 3),
                               start < end ? data.substr(start, end - start) : std::string_view()});
            start = end + 1;
        }
    }

    const RecordUnderCheck& record() const { return record_; }
    const ExportOptions& options() const { return record_.options; }
    bool hasRecord() const { return record_.parts != nullptr; }
    const std::vector<Field>& fields() const { return fields_; }

    // The values of subfield `code` in every field `tag`, in the record's order.
    std::vector<std::string_view> values(std::string_view tag, char code) const {
        std::vector<std::string_view> found;
        for (const Field& field : fields_) {
            if (field.tag != tag)
                continue;
            forEachSubfield(field, [&](char c, std::string_view value) {
                if (c == code)
                    found.push_back(value);
            });
        }
        return found;
    }

    // Calls `take(code, value)` for each subfield of a data field.
    template <typename Take>
    static void forEachSubfield(const Field& field, Take take) {
        if (field.tag < "010")
            return;
        std::size_t start = field.body.find(kSubfieldDelimiter);
        while (start != std::string_view::npos) {
            const std::size_t end = field.body.find(kSubfieldDelimiter, start + 1);
            const std::string_view piece =
                field.body.substr(start + 1, end == std::string_view::npos ? end : end - start - 1);
            if (!piece.empty())
                take(piece[0], piece.substr(1));
            start = end;
        }
    }

  private:
    const RecordUnderCheck& record_;
    std::vector<Field> fields_;
};

std::string utf8(std::string_view gbkText) {
    return gbk::toUnicode(gbkText).toUtf8().toStdString();
}

using Findings = std::vector<Finding>;

void add(Findings& findings, FindingKind kind, std::string_view tag, std::string value) {
    findings.push_back({kind, std::string(tag), std::move(value)});
}

// Adds a finding of `kind` in its own field for every value `bad` says is wrong, and for a
// field that has no value at all.
template <typename Bad>
void checkValues(const Checked& record, FindingKind kind, std::string_view tag, char code,
                 Findings& findings, Bad bad) {
    if (!record.hasRecord())
        return;
    const std::vector<std::string_view> values = record.values(tag, code);
    if (values.empty())
        add(findings, kind, tag, std::string());
    for (const std::string_view value : values) {
        if (bad(value))
            add(findings, kind, tag, utf8(value));
    }
}

bool isAsciiDigit(char c) {
    return c >= '0' && c <= '9';
}

// The rules, one per kind of finding.

void isbnMalformed(const Checked& record, Findings& findings) {
    for (const std::string_view isbn : record.values("010", 'a')) {
        if (!isbn13(isbn))
            add(findings, FindingKind::IsbnMalformed, "010", utf8(isbn));
    }
}

void titleMissing(const Checked& record, Findings& findings) {
    if (!record.hasRecord())
        return;
    const std::vector<std::string_view> titles = record.values("200", 'a');
    if (std::none_of(titles.begin(), titles.end(),
                     [](std::string_view title) { return !gbk::trimmedView(title).empty(); }))
        add(findings, FindingKind::TitleMissing, "200", std::string());
}

// 36 positions of coded data (the two blanks the records add after them are allowed), the first
// eight the day the record was entered, a real day of the calendar and not the zero date that
// stands for none.
void fixedData(const Checked& record, Findings& findings) {
    checkValues(
        record, FindingKind::FixedDataMalformed, "100", 'a', findings, [](std::string_view data) {
            if (data.size() < 36 || data.find_first_not_of(' ', 36) != std::string_view::npos ||
                !std::all_of(data.begin(), data.begin() + 8, isAsciiDigit))
                return true;
            const auto number = [&data](std::size_t at, std::size_t length) {
                int n = 0;
                for (const char c : data.substr(at, length))
                    n = n * 10 + (c - '0');
                return n;
            };
            const QDate day(number(0, 4), number(4, 2), number(6, 2));
            return !day.isValid() || day == textdate::zeroDate();
        });
}

void languageCode(const Checked& record, Findings& findings) {
    checkValues(record, FindingKind::LanguageCode, "101", 'a', findings, [](std::string_view code) {
        return code.size() != 3 ||
               !std::all_of(code.begin(), code.end(), [](char c) { return c >= 'a' && c <= 'z'; });
    });
}

// A run of exactly four digits between 1000 and the latest year, anywhere in the text
// ("2015", "2015.03", "[2015]", "c2015", "1998-2001").
void publicationYear(const Checked& record, Findings& findings) {
    const int latest = record.record().latestYear;
    checkValues(record, FindingKind::PublicationYear, "210", 'd', findings,
                [latest](std::string_view date) {
                    for (std::size_t at = 0; at < date.size();) {
                        if (!isAsciiDigit(date[at])) {
                            ++at;
                            continue;
                        }
                        std::size_t end = at;
                        int year = 0;
                        while (end < date.size() && isAsciiDigit(date[end]))
                            year = std::min(year * 10 + (date[end++] - '0'), 100000);
                        if (end - at == 4 && year >= 1000 && year <= latest)
                            return false;
                        at = end;
                    }
                    return true;
                });
}

void classNumberMissing(const Checked& record, Findings& findings) {
    if (!record.hasRecord())
        return;
    const std::vector<std::string_view> classes = record.values("690", 'a');
    if (std::none_of(classes.begin(), classes.end(),
                     [](std::string_view value) { return !gbk::trimmedView(value).empty(); }))
        add(findings, FindingKind::ClassNumberMissing, "690", std::string());
}

bool listsCopies(const ExportOptions& options) {
    return options.mode == ExportMode::Marc && options.mainCatalogue && options.holdings;
}

// A copy whose barcode is empty: the record lists it, but the receiving system cannot lend it.
// Looked for in the copies as read, since the record drops a subfield without data.
void copyWithoutBarcode(const Checked& record, Findings& findings) {
    if (!listsCopies(record.options()))
        return;
    for (const Row& copy : record.record().title.copies) {
        const std::string barcode = copy.text("tm_barcode");
        if (!gbk::trimmedView(barcode).empty())
            continue;
        const std::string place = copy.text("tm_place");
        add(findings, FindingKind::CopyWithoutBarcode, "905",
            "书库 " + utf8(gbk::trimmedView(place)) + "，登记日期 " +
                textdate::ymd(copy.date("tm_initdate")));
    }
}

// Whether a decimal number (an optional minus, digits with at most one point among them) is
// below zero; nothing when the text is no such number.
std::optional<bool> isNegative(std::string_view text) {
    const bool negative = !text.empty() && text.front() == '-';
    const std::string_view digits = text.substr(negative ? 1 : 0);
    const std::size_t point = digits.find('.');
    const auto allDigits = [](std::string_view part) {
        return std::all_of(part.begin(), part.end(), isAsciiDigit);
    };
    const std::string_view whole = digits.substr(0, point);
    const std::string_view fraction =
        point == std::string_view::npos ? std::string_view() : digits.substr(point + 1);
    if (whole.size() + fraction.size() == 0 || !allDigits(whole) || !allDigits(fraction))
        return std::nullopt;
    return negative && (whole.find_first_not_of('0') != std::string_view::npos ||
                        fraction.find_first_not_of('0') != std::string_view::npos);
}

// The prices the holdings fields give each copy (905 $p), with the copy's barcode when the field
// names it before the price.
void copyPrice(const Checked& record, Findings& findings) {
    for (const Field& field : record.fields()) {
        if (field.tag != "905")
            continue;
        std::string_view barcode;
        Checked::forEachSubfield(field, [&](char code, std::string_view value) {
            if (code == 'b')
                barcode = value;
            if (code != 'p')
                return;
            const std::optional<bool> negative = isNegative(value);
            if (negative && !*negative)
                return;
            add(findings, FindingKind::CopyPrice, "905",
                barcode.empty() ? utf8(value) : "条码 " + utf8(barcode) + "：" + utf8(value));
        });
    }
}

void tooLong(const Checked& record, Findings& findings) {
    if (record.hasRecord() && !record.record().leftOut.empty())
        add(findings, FindingKind::TooLong, "-", std::string(record.record().leftOut));
}

void leftOut(const Checked& record, Findings& findings) {
    if (!record.hasRecord())
        add(findings, FindingKind::LeftOut, "-", std::string(record.record().leftOut));
}

// The text around a lost character, as it stands in the record: the character before it, the
// "?" and the character after it, and each side alone, for a value the record holds changed
// (trimmed, split into names, its hyphens turned into blanks). Neighbours that are control bytes
// (the delimiters of a stored MARC text) are left out; a character without neighbours is the
// "?" alone.
std::vector<std::string_view> surroundings(std::string_view text, std::size_t lost) {
    std::size_t before = lost;
    for (auto c = gbk::Chars(text).begin(); c.position() < lost; ++c)
        before = c.position();
    const std::size_t afterEnd = lost + 1 + gbk::charLength(text, lost + 1);
    const auto usable = [&text](std::size_t at) {
        return at < text.size() && static_cast<unsigned char>(text[at]) >= 0x20;
    };
    const bool left = before < lost && usable(before);
    const bool right = afterEnd > lost + 1 && usable(lost + 1);
    std::vector<std::string_view> windows;
    if (left && right)
        windows.push_back(text.substr(before, afterEnd - before));
    if (left)
        windows.push_back(text.substr(before, lost + 1 - before));
    if (right)
        windows.push_back(text.substr(lost, afterEnd - lost));
    if (!left && !right)
        windows.push_back(text.substr(lost, 1));
    return windows;
}

// The subfields that hold the characters GBK does not have, found by the text around the "?"
// each became (any of its surroundings), with the characters they lost. A text the record does not
// hold (a column no field takes) names none.
void lostCharacter(const Checked& record, Findings& findings) {
    struct Named {
        std::string_view tag;
        std::string_view value;  // GBK, as the record holds it
        QString characters;
    };
    std::vector<Named> named;
    for (const gbk::LostText& text : record.record().losses) {
        for (const gbk::LostCharacter& lost : text.lost) {
            for (const std::string_view window : surroundings(text.converted, lost.position)) {
                for (const Field& field : record.fields()) {
                    const auto take = [&](std::string_view value) {
                        if (gbk::find(value, window) == std::string_view::npos)
                            return;
                        auto it = std::find_if(named.begin(), named.end(), [&](const Named& n) {
                            return n.tag == field.tag && n.value.data() == value.data();
                        });
                        if (it == named.end())
                            it = named.insert(named.end(), {field.tag, value, {}});
                        if (!it->characters.contains(lost.character))
                            it->characters += lost.character;
                    };
                    if (field.tag < "010")
                        take(field.body);
                    else
                        Checked::forEachSubfield(field, [&](char, std::string_view v) { take(v); });
                }
            }
        }
    }
    // In the order of the record.
    std::sort(named.begin(), named.end(), [](const Named& a, const Named& b) {
        return std::less<const char*>()(a.value.data(), b.value.data());
    });
    for (const Named& n : named) {
        add(findings, FindingKind::LostCharacter, n.tag,
            utf8(n.value) + "（原字符：" + n.characters.toUtf8().toStdString() + "）");
    }
}

using Rule = void (*)(const Checked&, Findings&);

struct KindRow {
    FindingKindInfo info;
    Rule rule;  // none for the findings the run gathers over all titles
};

// Each kind of finding: its field, its severity, the problem as the report says it, and the rule
// that looks for it in one record.
const KindRow kKinds[] = {
    {{FindingKind::IsbnMalformed, "010", Severity::Error, "ISBN格式或校验位不对"}, isbnMalformed},
    {{FindingKind::IsbnShared, "010", Severity::Hint, "ISBN与其他书目相同，可能是重复记录"},
     nullptr},
    {{FindingKind::TitleMissing, "200", Severity::Error, "没有正题名（200 $a）"}, titleMissing},
    {{FindingKind::FixedDataMalformed, "100", Severity::Error,
      "通用处理数据（100 $a）不是36位，或前8位不是有效日期"},
     fixedData},
    {{FindingKind::LanguageCode, "101", Severity::Error, "语种（101 $a）不是三个小写字母的代码"},
     languageCode},
    {{FindingKind::PublicationYear, "210", Severity::Hint, "出版年（210 $d）中没有合理的年份"},
     publicationYear},
    {{FindingKind::ClassNumberMissing, "690", Severity::Hint, "没有中图分类号（690 $a）"},
     classNumberMissing},
    {{FindingKind::BarcodeShared, "905", Severity::Error, "条码与其他复本重复"}, nullptr},
    {{FindingKind::CopyWithoutBarcode, "905", Severity::Hint, "复本没有条码"}, copyWithoutBarcode},
    {{FindingKind::CopyPrice, "905", Severity::Hint, "复本价格不是数字或为负数"}, copyPrice},
    {{FindingKind::TooLong, "-", Severity::Error, "记录超出ISO 2709的长度限制，导出时会略过"},
     tooLong},
    {{FindingKind::LeftOut, "-", Severity::Error, "记录无法生成，导出时会略过"}, leftOut},
    {{FindingKind::LostCharacter, "", Severity::Hint, "有GBK中没有的字符，导出为“?”"},
     lostCharacter},
};

const std::vector<FindingKindInfo> kKindInfos = [] {
    std::vector<FindingKindInfo> infos;
    for (const KindRow& row : kKinds)
        infos.push_back(row.info);
    return infos;
}();

}  // namespace

std::span<const FindingKindInfo> findingKinds() {
    return kKindInfos;
}

const FindingKindInfo& findingKind(FindingKind kind) {
    return *std::find_if(kKindInfos.begin(), kKindInfos.end(),
                         [kind](const FindingKindInfo& info) { return info.kind == kind; });
}

const char* severityName(Severity severity) {
    return severity == Severity::Error ? "错误" : "提示";
}

TitleCheck checkRecord(const RecordUnderCheck& record) {
    const Checked checked(record);
    TitleCheck check;
    for (const KindRow& row : kKinds) {
        if (row.rule)
            row.rule(checked, check.findings);
    }
    for (const std::string_view title : checked.values("200", 'a')) {
        if (!gbk::trimmedView(title).empty()) {
            check.title = title;
            break;
        }
    }
    for (const std::string_view value : checked.values("010", 'a')) {
        std::optional<std::string> isbn = isbn13(value);
        if (isbn && std::find(check.isbns.begin(), check.isbns.end(), *isbn) == check.isbns.end())
            check.isbns.push_back(std::move(*isbn));
    }
    return check;
}

std::optional<std::string> isbn13(std::string_view isbn) {
    std::string digits;
    for (const char c : isbn) {
        if (c != '-' && c != ' ')
            digits += c;
    }
    const auto digit = [&digits](std::size_t i) { return digits[i] - '0'; };
    const auto digitsUpTo = [&digits](std::size_t end) {
        return std::all_of(digits.begin(), digits.begin() + std::ptrdiff_t(end), isAsciiDigit);
    };
    if (digits.size() == 10) {
        const char last = digits[9];
        if (!digitsUpTo(9) || !(isAsciiDigit(last) || last == 'X' || last == 'x'))
            return std::nullopt;
        int sum = isAsciiDigit(last) ? digit(9) : 10;
        for (std::size_t i = 0; i < 9; ++i)
            sum += int(10 - i) * digit(i);
        if (sum % 11 != 0)
            return std::nullopt;
        digits = "978" + digits.substr(0, 9);
        int sum13 = 0;
        for (std::size_t i = 0; i < 12; ++i)
            sum13 += digit(i) * (i % 2 ? 3 : 1);
        digits += char('0' + (10 - sum13 % 10) % 10);
        return digits;
    }
    if (digits.size() != 13 || !digitsUpTo(13) ||
        (digits.compare(0, 3, "978") != 0 && digits.compare(0, 3, "979") != 0))
        return std::nullopt;
    int sum = 0;
    for (std::size_t i = 0; i < 13; ++i)
        sum += digit(i) * (i % 2 ? 3 : 1);
    if (sum % 10 != 0)
        return std::nullopt;
    return digits;
}
