#include "marc/codetables.h"

#include <utility>

#include "db/database.h"

namespace {

// Sends the statement and hands each row to `take`; the database's text when it fails.
template <typename Take>
std::string readRows(Database& db, std::string_view statement, Take take) {
    try {
        auto query = db.query();
        query->open(statement);
        while (query->next())
            take(*query);
        query->close();
    } catch (const DbError& e) {
        return e.what();
    }
    return {};
}

// The text in `column` of the first row of each integer key in `keyColumn`, as "where
// keyColumn=N" finds it.
CodeTables::Index readIndex(Database& db, const KeyRules& keys, std::string_view statement,
                            std::string_view keyColumn, std::string_view column) {
    CodeTables::Index index;
    std::unordered_map<long long, std::string> texts;
    std::string failureIfKey;
    index.failure = readRows(db, statement, [&](const Query& row) {
        // Without the key column no question can be answered; with a key but without the
        // column, only the questions of keys that are there fail, as their statements would.
        const std::optional<long long> key = keys.integerKey(row.value(keyColumn));
        if (!key || texts.contains(*key))
            return;
        if (!row.hasColumn(column)) {
            failureIfKey = "Field '" + std::string(column) + "' not found";
            texts.emplace(*key, std::string());
            return;
        }
        texts.emplace(*key, row.text(column));
    });
    if (index.failure.empty()) {
        index.texts = std::move(texts);
        index.failureIfKey = std::move(failureIfKey);
    }
    return index;
}

std::optional<std::string> answer(const CodeTables::Index& index, std::string_view digits) {
    if (!index.failure.empty())
        throw DbError(index.failure);
    const std::optional<long long> key = digitsValue(digits);
    const auto found = key ? index.texts.find(*key) : index.texts.end();
    if (found == index.texts.end())
        return std::nullopt;
    if (!index.failureIfKey.empty())
        throw DbError(index.failureIfKey);
    return found->second;
}

}  // namespace

void CodeTables::ruleKey(std::string& key, std::string_view tag, std::string_view code) const {
    key.clear();
    keys.appendTextKey(key, tag);
    const std::size_t tagLength = key.size();
    keys.appendTextKey(key, code);
    key.append(reinterpret_cast<const char*>(&tagLength), sizeof tagLength);
}

std::shared_ptr<const CodeTables> readCodeTables(Database& db) {
    auto tables = std::make_shared<CodeTables>();
    tables->keys = db.keyRules();
    // The columns a question per value would read come first, so that a missing one fails with
    // the same text.
    std::unordered_map<std::string, CodeTables::Order> orders;
    std::string key;
    tables->ordersFailure = readRows(
        db, "select mf_order, mf_code, mf_subcode from lib_marc_field_rule", [&](const Query& row) {
            // A NULL equals nothing.
            if (row.isNull("mf_code") || row.isNull("mf_subcode"))
                return;
            tables->ruleKey(key, row.text("mf_code"), row.text("mf_subcode"));
            const auto [entry, first] = orders.try_emplace(key);
            if (!first)
                return;
            try {
                entry->second.order = row.integer("mf_order");
            } catch (const ValueError&) {
                entry->second.notANumber = true;
            }
        });
    if (tables->ordersFailure.empty())
        tables->orders = std::move(orders);
    tables->bindings =
        readIndex(db, tables->keys, "select * from lib_zhuangdinglx", "zd_id", "zd_zhd");
    tables->currencies =
        readIndex(db, tables->keys, "select bb_char, bb_id from lib_bibie", "bb_id", "bb_char");
    return tables;
}

TableLookups::TableLookups(std::shared_ptr<const CodeTables> tables) : tables_(std::move(tables)) {}

std::optional<long long> TableLookups::fieldOrder(std::string_view tag, std::string_view code) {
    if (!tables_->ordersFailure.empty())
        throw DbError(tables_->ordersFailure);
    tables_->ruleKey(key_, tag, code);
    const auto found = tables_->orders.find(key_);
    if (found == tables_->orders.end())
        return std::nullopt;
    // An order that is no number gives no order, as if the rule were not there.
    if (found->second.notANumber)
        nonNumericOrder_ = true;
    return found->second.order;
}

std::optional<std::string> TableLookups::bindingName(std::string_view id) {
    return answer(tables_->bindings, id);
}

std::optional<std::string> TableLookups::currency(std::string_view id) {
    return answer(tables_->currencies, id);
}
