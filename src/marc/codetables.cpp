#include "marc/codetables.h"

#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "db/database.h"

namespace {

// One table read whole, or the database's text when it could not be read.
class CodeTable {
  public:
    explicit CodeTable(std::string statement) : statement_(std::move(statement)) {}

    // Reads the table the first time. Throws DbError (every time) when it cannot be read.
    const std::vector<Row>& rows(Database& db) {
        if (!read_) {
            read_ = true;
            try {
                auto query = db.query();
                query->open(statement_);
                while (query->next())
                    rows_.push_back(query->row());
                query->close();
            } catch (const DbError& e) {
                rows_.clear();
                error_ = e.what();
                failed_ = true;
            }
        }
        if (failed_)
            throw DbError(error_);
        return rows_;
    }

  private:
    std::string statement_;
    bool read_ = false;
    bool failed_ = false;
    std::string error_;
    std::vector<Row> rows_;
};

// The text in `column` of the first row of each integer key of a table ("where id=N" with N
// the key).
class IntegerIndex {
  public:
    IntegerIndex(std::string statement, std::string keyColumn, std::string column)
        : table_(std::move(statement)),
          keyColumn_(std::move(keyColumn)),
          column_(std::move(column)) {}

    std::optional<std::string> find(Database& db, std::string_view digits) {
        const std::vector<Row>& rows = index(db);
        const std::optional<long long> key = digitsValue(digits);
        const auto found = key ? first_.find(*key) : first_.end();
        if (found == first_.end())
            return std::nullopt;
        std::optional<std::string>& answer = answers_[found->second];
        if (!answer)
            answer = rows[found->second].text(column_);
        return answer;
    }

    // The table's rows, indexed by key the first time. Throws DbError as rows() does.
    const std::vector<Row>& index(Database& db) {
        const std::vector<Row>& rows = table_.rows(db);
        if (!indexed_) {
            const KeyRules& rules = db.keyRules();
            for (std::size_t i = 0; i < rows.size(); ++i) {
                if (const std::optional<long long> key =
                        rules.integerKey(rows[i].value(keyColumn_)))
                    first_.emplace(*key, i);  // keeps the first row of a key
            }
            answers_.resize(rows.size());
            indexed_ = true;
        }
        return rows;
    }

  private:
    CodeTable table_;
    std::string keyColumn_;
    std::string column_;
    bool indexed_ = false;
    std::unordered_map<long long, std::size_t> first_;
    std::vector<std::optional<std::string>> answers_;  // by row, once read
};

class TableLookups : public Lookups {
  public:
    explicit TableLookups(Database& db) : db_(db) {}

    std::optional<long long> fieldOrder(std::string_view tag, std::string_view code) override {
        const KeyRules& keys = db_.keyRules();
        if (!rulesIndexed_)
            indexRules(keys);
        const auto found = orders_.find(ruleKey(keys, tag, code));
        if (found == orders_.end())
            return std::nullopt;
        // An order that is no number gives no order, as if the rule were not there.
        if (found->second.notANumber)
            nonNumericOrder_ = true;
        return found->second.order;
    }

    bool sawNonNumericOrder() const override { return nonNumericOrder_; }

    std::unique_ptr<Lookups> readAhead() override {
        // A table that cannot be read keeps the database's text for its questions.
        const KeyRules& keys = db_.keyRules();
        const auto tryTo = [](const auto& read) {
            try {
                read();
            } catch (const DbError&) {
            }
        };
        tryTo([&] {
            if (!rulesIndexed_)
                indexRules(keys);
        });
        tryTo([&] { bindings_.index(db_); });
        tryTo([&] { currencies_.index(db_); });
        // The copy's rows share their values with these rows, which are only read from now on.
        return std::make_unique<TableLookups>(*this);
    }

    std::optional<std::string> bindingName(std::string_view id) override {
        return bindings_.find(db_, id);
    }

    std::optional<std::string> currency(std::string_view id) override {
        return currencies_.find(db_, id);
    }

  private:
    struct Order {
        std::optional<long long> order;
        bool notANumber = false;
    };

    // The order of the first rule of each tag and code.
    void indexRules(const KeyRules& keys) {
        for (const Row& row : rules_.rows(db_)) {
            // A NULL equals nothing.
            if (row.isNull("mf_code") || row.isNull("mf_subcode"))
                continue;
            const auto [entry, first] =
                orders_.try_emplace(ruleKey(keys, row.text("mf_code"), row.text("mf_subcode")));
            if (!first)
                continue;
            try {
                entry->second.order = row.integer("mf_order");
            } catch (const ValueError&) {
                entry->second.notANumber = true;
            }
        }
        rulesIndexed_ = true;
    }

    // Tag and code as one key; the tag's length keeps "2001" + "" apart from "200" + "1".
    const std::string& ruleKey(const KeyRules& keys, std::string_view tag, std::string_view code) {
        key_.clear();
        keys.appendTextKey(key_, tag);
        const std::size_t tagLength = key_.size();
        keys.appendTextKey(key_, code);
        key_.append(reinterpret_cast<const char*>(&tagLength), sizeof tagLength);
        return key_;
    }

    Database& db_;
    // The columns a question per value would read come first, so that a missing one fails
    // with the same text.
    CodeTable rules_{"select mf_order, mf_code, mf_subcode from lib_marc_field_rule"};
    bool rulesIndexed_ = false;
    std::unordered_map<std::string, Order> orders_;
    std::string key_;  // the last key looked for
    bool nonNumericOrder_ = false;
    IntegerIndex bindings_{"select * from lib_zhuangdinglx", "zd_id", "zd_zhd"};
    IntegerIndex currencies_{"select bb_char, bb_id from lib_bibie", "bb_id", "bb_char"};
};

}  // namespace

std::unique_ptr<Lookups> makeTableLookups(Database& db) {
    return std::make_unique<TableLookups>(db);
}
