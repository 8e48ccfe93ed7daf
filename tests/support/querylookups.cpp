/*
 * Answers the code-table questions of Lookups by sending one SQL statement per question through a
 * single Query taken from the Database at construction. Each look-up opens that query, reads at
 * most its first row and leaves it closed through a Closing guard, even when reading throws. An
 * order that is not a number is remembered so that sawNonNumericOrder can report it afterwards.
 */
#include "support/querylookups.h"

#include <string>
#include <vector>

#include "common/sqltext.h"
#include "db/database.h"

namespace {

// Closes the query however the read ends, so the next statement starts on a closed query.
class Closing {
  public:
    explicit Closing(Query& query) : query_(query) {}
    ~Closing() { query_.close(); }
    Closing(const Closing&) = delete;
    Closing& operator=(const Closing&) = delete;

  private:
    Query& query_;
};

class QueryLookups : public Lookups {
  public:
    explicit QueryLookups(Database& db) : query_(db.query()) {}

    std::optional<long long> fieldOrder(std::string_view tag, std::string_view code) override {
        std::vector<std::string> lines{"select mf_order from lib_marc_field_rule",
                                       "where mf_code='", "  and mf_subcode='"};
        // Tag and code go in after sqlQuoted between single quotes, so tag 200 and code a ask for
        // mf_code '200' and mf_subcode 'a'.
        lines[1].append(sqlQuoted(tag)).append("'");
        lines[2].append(sqlQuoted(code)).append("'");
        const Closing closing(*query_);
        query_->open(lines);
        // Only the first matching row counts; no row gives no order and leaves the flag unset.
        if (!query_->next())
            return std::nullopt;
        try {
            return query_->integer("mf_order");
        } catch (const ValueError&) {
            // An order that is no number gives no order, as if the rule were not there.
            nonNumericOrder_ = true;
            return std::nullopt;
        }
    }

    // The flag is never reset, so it reports any non-numeric order met over this object's life.
    bool sawNonNumericOrder() const override { return nonNumericOrder_; }

    std::optional<std::string> bindingName(std::string_view id) override {
        return firstText("select * from lib_zhuangdinglx where zd_id=", id, "zd_zhd");
    }

    std::optional<std::string> currency(std::string_view id) override {
        return firstText("select bb_char from lib_bibie where bb_id=", id, "bb_char");
    }

  private:
    std::optional<std::string> firstText(std::string_view statement, std::string_view id,
                                         std::string_view column) {
        std::string sql(statement);
        sql.append(id);
        const Closing closing(*query_);
        query_->open(sql);
        // An id with no row gives no text.
        if (!query_->next())
            return std::nullopt;
        return query_->text(column);
    }

    // One query, reused by every look-up, which is why each must close it before returning.
    std::unique_ptr<Query> query_;
    bool nonNumericOrder_ = false;
};

}  // namespace

std::unique_ptr<Lookups> makeQueryLookups(Database& db) {
    return std::make_unique<QueryLookups>(db);
}
