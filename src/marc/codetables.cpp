#include "marc/codetables.h"

#include <map>
#include <string>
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

// The first row of each integer key of a table ("where id=N" with N the key).
class IntegerIndex {
  public:
    IntegerIndex(std::string statement, std::string keyColumn)
        : table_(std::move(statement)), keyColumn_(std::move(keyColumn)) {}

    const Row* find(Database& db, std::string_view digits) {
        const std::vector<Row>& rows = table_.rows(db);
        if (!indexed_) {
            const KeyRules& rules = db.keyRules();
            for (std::size_t i = 0; i < rows.size(); ++i) {
                if (const std::optional<long long> key =
                        rules.integerKey(rows[i].value(keyColumn_)))
                    first_.emplace(*key, i);  // keeps the first row of a key
            }
            indexed_ = true;
        }
        const std::optional<long long> key = digitsValue(digits);
        if (!key)
            return nullptr;
        const auto found = first_.find(*key);
        return found == first_.end() ? nullptr : &rows[found->second];
    }

  private:
    CodeTable table_;
    std::string keyColumn_;
    bool indexed_ = false;
    std::map<long long, std::size_t> first_;
};

class TableLookups : public Lookups {
  public:
    explicit TableLookups(Database& db) : db_(db) {}

    std::optional<long long> fieldOrder(std::string_view tag, std::string_view code) override {
        const std::vector<Row>& rows = rules_.rows(db_);
        if (!rulesIndexed_) {
            const KeyRules& keys = db_.keyRules();
            for (std::size_t i = 0; i < rows.size(); ++i) {
                const Row& row = rows[i];
                // A NULL equals nothing.
                if (row.isNull("mf_code") || row.isNull("mf_subcode"))
                    continue;
                firstRule_.emplace(std::pair(keys.textKey(row.text("mf_code")),
                                             keys.textKey(row.text("mf_subcode"))),
                                   i);
            }
            rulesIndexed_ = true;
        }
        const KeyRules& keys = db_.keyRules();
        const auto found = firstRule_.find(std::pair(keys.textKey(tag), keys.textKey(code)));
        if (found == firstRule_.end())
            return std::nullopt;
        try {
            return rows[found->second].integer("mf_order");
        } catch (const ValueError&) {
            // An order that is no number gives no order, as if the rule were not there.
            nonNumericOrder_ = true;
            return std::nullopt;
        }
    }

    bool sawNonNumericOrder() const override { return nonNumericOrder_; }

    std::optional<std::string> bindingName(std::string_view id) override {
        const Row* row = bindings_.find(db_, id);
        return row ? std::optional(row->text("zd_zhd")) : std::nullopt;
    }

    std::optional<std::string> currency(std::string_view id) override {
        const Row* row = currencies_.find(db_, id);
        return row ? std::optional(row->text("bb_char")) : std::nullopt;
    }

  private:
    Database& db_;
    // The columns a question per value would read come first, so that a missing one fails
    // with the same text.
    CodeTable rules_{"select mf_order, mf_code, mf_subcode from lib_marc_field_rule"};
    bool rulesIndexed_ = false;
    std::map<std::pair<std::string, std::string>, std::size_t> firstRule_;
    bool nonNumericOrder_ = false;
    IntegerIndex bindings_{"select * from lib_zhuangdinglx", "zd_id"};
    IntegerIndex currencies_{"select bb_char, bb_id from lib_bibie", "bb_id"};
};

}  // namespace

std::unique_ptr<Lookups> makeTableLookups(Database& db) {
    return std::make_unique<TableLookups>(db);
}
