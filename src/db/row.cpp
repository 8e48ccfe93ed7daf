#include "db/row.h"

#include <algorithm>
#include <cstring>

#include "db/database.h"

namespace {

// Blocks of this size hold the texts of many rows; a longer text gets a block of its own size.
constexpr std::size_t kBlockSize = 64 * 1024;

bool hasDateTime(dbvalue::Value::Type type) {
    return type == dbvalue::Value::Type::DateTime || type == dbvalue::Value::Type::Date;
}

bool hasBytes(dbvalue::Value::Type type) {
    return type == dbvalue::Value::Type::Text || type == dbvalue::Value::Type::Bytes;
}

char lowerCase(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// The length and the last two bytes in lower case: names of one table share their prefix and
// mostly differ at the end. Any spelling of a name has the same hash.
std::size_t hashOf(std::string_view name) {
    const std::size_t size = name.size();
    std::size_t hash = size;
    if (size > 0)
        hash = hash * 31 + static_cast<unsigned char>(lowerCase(name[size - 1]));
    if (size > 1)
        hash = hash * 31 + static_cast<unsigned char>(lowerCase(name[size - 2]));
    return hash;
}

// `lower` is a name in lower case, `name` in any case; the callers mostly spell it in lower case.
bool sameName(std::string_view lower, std::string_view name) {
    return lower.size() == name.size() &&
           (lower == name || std::equal(lower.begin(), lower.end(), name.begin(),
                                        [](char x, char y) { return x == lowerCase(y); }));
}

}  // namespace

ColumnNames::ColumnNames(std::vector<std::string> names) : names_(std::move(names)) {
    // At most half full, so that a name that is not there meets an empty slot soon.
    std::size_t size = 8;
    while (size < names_.size() * 2)
        size *= 2;
    slots_.assign(size, 0);
    for (const std::string& name : names_) {
        std::string lower(name);
        std::transform(lower.begin(), lower.end(), lower.begin(), lowerCase);
        lowerCase_.push_back(std::move(lower));
    }
    for (std::size_t i = 0; i < names_.size(); ++i) {
        std::size_t slot = hashOf(names_[i]) & (size - 1);
        while (slots_[slot] != 0 && !sameName(lowerCase_[std::size_t(slots_[slot] - 1)], names_[i]))
            slot = (slot + 1) & (size - 1);
        if (slots_[slot] == 0)  // the first of two columns of one name keeps the name
            slots_[slot] = int(i) + 1;
    }
}

int ColumnNames::find(std::string_view name) const {
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t slot = hashOf(name) & mask; slots_[slot] != 0; slot = (slot + 1) & mask) {
        const int column = slots_[slot] - 1;
        if (sameName(lowerCase_[std::size_t(column)], name))
            return column;
    }
    return -1;
}

RowStore::RowStore(std::shared_ptr<const ColumnNames> columns, std::size_t expected)
    : columns_(std::move(columns)) {
    cells_.reserve(expected);
}

const char* RowStore::keep(std::string_view bytes) {
    if (bytes.empty())
        return "";
    if (bytes.size() > room_) {
        const std::size_t size = std::max(kBlockSize, bytes.size());
        blocks_.push_back(std::make_unique_for_overwrite<char[]>(size));
        free_ = blocks_.back().get();
        room_ = size;
    }
    char* kept = free_;
    std::memcpy(kept, bytes.data(), bytes.size());
    free_ += bytes.size();
    room_ -= bytes.size();
    return kept;
}

void RowStore::append(const dbvalue::Value& value) {
    Cell& cell = cells_.emplace_back();
    cell.type = value.type;
    cell.integer = value.integer;
    cell.real = value.real;
    if (hasBytes(value.type)) {
        cell.bytes = keep(value.bytes);
        cell.size = value.bytes.size();
    } else if (hasDateTime(value.type)) {
        cell.size = dateTimes_.size();
        dateTimes_.push_back(*value.dateTime);
    }
}

dbvalue::Value RowStore::value(std::size_t index) const {
    const Cell& cell = cells_[index];
    dbvalue::Value value;
    value.type = cell.type;
    value.integer = cell.integer;
    value.real = cell.real;
    if (hasBytes(cell.type))
        value.bytes = std::string_view(cell.bytes, cell.size);
    else if (hasDateTime(cell.type))
        value.dateTime = &dateTimes_[cell.size];
    return value;
}

dbvalue::Value Row::value(std::string_view name) const {
    const int column = store_ ? store_->columns().find(name) : -1;
    if (column < 0)
        throw DbError("Field '" + std::string(name) + "' not found");
    return store_->value(first_ + std::size_t(column));
}

const std::vector<std::string>& Row::columns() const {
    static const std::vector<std::string> kNone;
    return store_ ? store_->columns().names() : kNone;
}

bool Row::hasColumn(std::string_view name) const {
    return store_ && store_->columns().find(name) >= 0;
}
