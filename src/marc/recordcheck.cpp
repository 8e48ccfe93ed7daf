#include "marc/recordcheck.h"

#include <QDate>
#include <algorithm>
#include <functional>
#include <iterator>

#include "common/textdate.h"
#include "marc/assembly.h"
#include "marc/isbn.h"

namespace {

using Field = RecordChecker::Field;

// Tags are three bytes: compared in place, as this runs for every field of every record.
bool sameTag(std::string_view tag, std::string_view wanted) {
    return tag.size() == 3 && wanted.size() == 3 && tag[0] == wanted[0] && tag[1] == wanted[1] &&
           tag[2] == wanted[2];
}

long digitsAt(std::string_view text, std::size_t at, std::size_t width) {
    long n = 0;
    for (const char c : text.substr(at, width))
        n = n * 10 + (c - '0');
    return n;
}

// The record under check with its fields, found as the writers find them: the tags in the
// directory, the bodies where the directory puts them, or by their field terminators in a
// record too long for the directory's digits. A field's subfields are split where a rule asks
// for them.
class Checked {
  public:
    Checked(const RecordUnderCheck& record, std::vector<Field>& fields)
        : record_(record), fields_(fields) {
        fields_.clear();
        if (!record.parts)
            return;
        const RecordParts& parts = *record.parts;
        const std::string_view directory = parts.directory;
        const std::string_view data = parts.data;
        const bool directoryHolds = parts.fitsIso2709();
        std::size_t start = 0;
        for (std::size_t entry = 0; entry + 12 <= directory.size(); entry += 12) {
            std::size_t end = 0;
            if (directoryHolds) {
                start = std::size_t(digitsAt(directory, entry + 7, 5));
                end = start + std::size_t(digitsAt(directory, entry + 3, 4)) - 1;
            } else {
                end = std::min(data.find(kFieldTerminator, start), data.size());
            }
            fields_.push_back({directory.substr(entry, 3),
                               start < end ? data.substr(start, end - start) : std::string_view()});
            start = end + 1;
        }
    }

    const RecordUnderCheck& record() const { return record_; }
    const ExportOptions& options() const { return record_.options; }
    bool hasRecord() const { return record_.parts != nullptr; }
    // In the record's order.
    const std::vector<Field>& fields() const { return fields_; }

    // Calls `take(code, value)` for each subfield of the field; a control field's data is one,
    // with the code blank.
    template <typename Take>
    static void forEachSubfield(const Field& field, Take take) {
        if (field.tag < "010") {
            take(' ', field.body);
            return;
        }
        const std::string_view body = field.body;
        for (std::size_t at = body.find(kSubfieldDelimiter); at != std::string_view::npos;) {
            const std::size_t next = body.find(kSubfieldDelimiter, at + 1);
            const std::string_view piece =
                body.substr(at + 1, next == std::string_view::npos ? next : next - at - 1);
            if (!piece.empty())
                take(piece[0], piece.substr(1));
            at = next;
        }
    }

    // Calls `take(value)` for subfield `code` of every field `tag`, in the record's order.
    template <typename Take>
    void forEachValue(std::string_view tag, char code, Take take) const {
        for (const Field& field : fields_) {
            if (!sameTag(field.tag, tag))
                continue;
            forEachSubfield(field, [&](char c, std::string_view value) {
                if (c == code)
                    take(value);
            });
        }
    }

    // The first value of subfield `code` in a field `tag` that is not only blanks; empty when
    // there is none.
    std::string_view firstFilled(std::string_view tag, char code) const {
        std::string_view found;
        forEachValue(tag, code, [&found](std::string_view value) {
            if (found.empty() && !gbk::trimmedView(value).empty())
                found = value;
        });
        return found;
    }

  private:
    const RecordUnderCheck& record_;
    std::vector<Field>& fields_;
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
    bool any = false;
    record.forEachValue(tag, code, [&](std::string_view value) {
        any = true;
        if (bad(value))
            add(findings, kind, tag, utf8(value));
    });
    if (!any)
        add(findings, kind, tag, std::string());
}

bool isAsciiDigit(char c) {
    return c >= '0' && c <= '9';
}

// The rules, one per kind of finding.

void isbnMalformed(const Checked& record, Findings& findings) {
    record.forEachValue("010", 'a', [&findings](std::string_view isbn) {
        if (!isbn13(isbn))
            add(findings, FindingKind::IsbnMalformed, "010", utf8(isbn));
    });
}

void titleMissing(const Checked& record, Findings& findings) {
    if (record.hasRecord() && record.firstFilled("200", 'a').empty())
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
    if (record.hasRecord() && record.firstFilled("690", 'a').empty())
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
        // Read as stored, without a conversion per copy: no conversion makes a blank of anything
        // else, nor anything else of a blank.
        const dbvalue::Value barcode = copy.value("tm_barcode");
        const bool text = barcode.type == dbvalue::Value::Type::Text ||
                          barcode.type == dbvalue::Value::Type::Bytes;
        if (!(barcode.type == dbvalue::Value::Type::Null ||
              (text && gbk::trimmedView(barcode.bytes).empty())))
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
        if (!sameTag(field.tag, "905"))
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
                    Checked::forEachSubfield(field, [&](char, std::string_view value) {
                        if (gbk::find(value, window) == std::string_view::npos)
                            return;
                        auto it = std::find_if(named.begin(), named.end(), [&](const Named& n) {
                            return n.value.data() == value.data();
                        });
                        if (it == named.end())
                            it = named.insert(named.end(), {field.tag, value, {}});
                        if (!it->characters.contains(lost.character))
                            it->characters += lost.character;
                    });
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

TitleCheck RecordChecker::check(const RecordUnderCheck& record) {
    const Checked checked(record, fields_);
    TitleCheck check;
    for (const KindRow& row : kKinds) {
        if (row.rule)
            row.rule(checked, check.findings);
    }
    check.title = checked.firstFilled("200", 'a');
    checked.forEachValue("010", 'a', [&check](std::string_view value) {
        std::optional<std::string> isbn = isbn13(value);
        if (isbn && std::find(check.isbns.begin(), check.isbns.end(), *isbn) == check.isbns.end())
            check.isbns.push_back(std::move(*isbn));
    });
    return check;
}
