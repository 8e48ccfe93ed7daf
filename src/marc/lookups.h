#pragma once

// Values looked up in the small code tables while records are built: the subfield order rules,
// the binding names and the currencies. The run answers them from the tables read whole
// (codetables.h).

#include <optional>
#include <string>
#include <string_view>

class Lookups {
  public:
    virtual ~Lookups() = default;
    // `mf_order` of the first lib_marc_field_rule row for the tag and subfield code.
    virtual std::optional<long long> fieldOrder(std::string_view tag, std::string_view code) = 0;
    // `zd_zhd` of the first lib_zhuangdinglx row whose zd_id is `id` (digits only).
    virtual std::optional<std::string> bindingName(std::string_view id) = 0;
    // `bb_char` of the first lib_bibie row whose bb_id is `id` (digits only).
    virtual std::optional<std::string> currency(std::string_view id) = 0;
    // Whether a rule's `mf_order` was not a number (such a rule counts as no rule).
    virtual bool sawNonNumericOrder() const = 0;
};

// The binding name of a title's `bm_zhd`: `zd_zhd` as read, or "平装" when there is no such
// binding type. A code that is not a plain number (empty, a word, a quote) has none: it is not
// sent, since "... where zd_id=" with it would not be a valid statement.
std::string bindingNameOrDefault(Lookups& lookups, std::string_view bindingCode);
// The currency of a title's `bm_bibie`: `bb_char` trimmed, or "￥" when there is none; the same
// rule for codes that are not plain numbers.
std::string currencyOrDefault(Lookups& lookups, std::string_view currencyCode);
