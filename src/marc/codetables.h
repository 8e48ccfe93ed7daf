#pragma once

// The code tables a run looks values up in (subfield order rules, binding types, currencies),
// read whole by one statement each before the first title and kept as a plain value that holds
// no database: both builder threads answer from it, and neither can send a statement through
// it. The answers are the ones a statement per question would give: the first row of a key in
// the order the engine returns the table, keys compared by the engine's own rules (KeyRules:
// trailing blanks, case, numbers kept as text), and a table that cannot be read fails every
// question with the database's text.

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "db/keyrules.h"
#include "marc/lookups.h"

class Database;

struct CodeTables {
    struct Order {
        std::optional<long long> order;
        bool notANumber = false;  // the rule's mf_order is no number: it counts as no rule
    };
    // The text of one column of the first row of each integer key.
    struct Index {
        std::unordered_map<long long, std::string> texts;
        std::string failure;       // the table could not be read: every question fails
        std::string failureIfKey;  // the column is missing: a question whose key is there fails
    };

    KeyRules keys;
    // By ruleKey() of tag and code.
    std::unordered_map<std::string, Order> orders;
    std::string ordersFailure;
    Index bindings;    // zd_zhd by zd_id
    Index currencies;  // bb_char by bb_id

    // Tag and code as one key under the engine's rules; the tag's length keeps "2001" + ""
    // apart from "200" + "1". Appended to `key`, which is cleared first.
    void ruleKey(std::string& key, std::string_view tag, std::string_view code) const;
};

// Reads the three tables, one statement each. A table that cannot be read keeps the database's
// text for its questions; throws DbError only when the connection cannot tell how it compares
// keys.
std::shared_ptr<const CodeTables> readCodeTables(Database& db);

// Answers the look-ups from the tables; any thread may ask, each through look-ups of its own.
class TableLookups final : public Lookups {
  public:
    explicit TableLookups(std::shared_ptr<const CodeTables> tables);

    std::optional<long long> fieldOrder(std::string_view tag, std::string_view code) override;
    std::optional<std::string> bindingName(std::string_view id) override;
    std::optional<std::string> currency(std::string_view id) override;
    bool sawNonNumericOrder() const override { return nonNumericOrder_; }

  private:
    std::shared_ptr<const CodeTables> tables_;
    std::string key_;  // the last rule key looked for
    bool nonNumericOrder_ = false;
};
