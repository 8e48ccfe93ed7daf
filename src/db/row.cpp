#include "db/row.h"

#include <algorithm>

#include "db/database.h"

namespace {

bool hasDateTime(dbvalue::Value::Type type) {
    return type == dbvalue::Value::Type::DateTime || type == dbvalue::Value::Type::Date;
}

bool hasBytes(dbvalue::Value::Type type) {
    return type == dbvalue::Value::Type::Text || type == dbvalue::Value::Type::Bytes;
}

std::string lowerCase(std::string_view name) {
    std::string lower(name);
    for (char& c : lower) {
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    }
    return lower;
}

}  // namespace

ColumnNames::ColumnNames(std::vector<std::string> names) : names_(std::move(names)) {
    for (const std::string& name : names_)
        lowerCase_.push_back(lowerCase(name));
}

int ColumnNames::find(std::string_view name) const {
    // A row is read column by column by name: a plain walk over a few dozen names, most of
    // them told apart by their length, is the quickest.
    const bool lower =
        std::none_of(name.begin(), name.end(), [](char c) { return c >= 'A' && c <= 'Z'; });
    const std::string lowered = lower ? std::string() : lowerCase(name);
    const std::string_view wanted = lower ? name : std::string_view(lowered);
    for (std::size_t i = 0; i < lowerCase_.size(); ++i) {
        if (lowerCase_[i] == wanted)
            return int(i);
    }
    return -1;
}

Row::Row(std::shared_ptr<const ColumnNames> columns, std::size_t bytes)
    : columns_(std::move(columns)) {
    cells_.reserve(columns_->names().size());
    bytes_.reserve(bytes);
}

void Row::append(const dbvalue::Value& value) {
    Cell& cell = cells_.emplace_back();
    cell.type = value.type;
    cell.integer = value.integer;
    cell.real = value.real;
    if (hasBytes(value.type)) {
        cell.offset = bytes_.size();
        cell.size = value.bytes.size();
        bytes_.append(value.bytes);
    } else if (hasDateTime(value.type)) {
        cell.offset = dateTimes_.size();
        dateTimes_.push_back(value.dateTime);
    }
}

dbvalue::Value Row::value(std::string_view name) const {
    const int column = columns_ ? columns_->find(name) : -1;
    if (column < 0 || std::size_t(column) >= cells_.size())
        throw DbError("Field '" + std::string(name) + "' not found");
    const Cell& cell = cells_[std::size_t(column)];
    dbvalue::Value value;
    value.type = cell.type;
    value.integer = cell.integer;
    value.real = cell.real;
    if (hasBytes(cell.type))
        value.bytes = std::string_view(bytes_).substr(cell.offset, cell.size);
    else if (hasDateTime(cell.type))
        value.dateTime = dateTimes_[cell.offset];
    return value;
}

const std::vector<std::string>& Row::columns() const {
    static const std::vector<std::string> kNone;
    return columns_ ? columns_->names() : kNone;
}

bool Row::hasColumn(std::string_view name) const {
    return columns_ && columns_->find(name) >= 0;
}

std::string Row::text(std::string_view name) const {
    return dbvalue::text(value(name));
}

long long Row::integer(std::string_view name) const {
    return dbvalue::integer(value(name), name);
}

double Row::number(std::string_view name) const {
    return dbvalue::number(value(name), name);
}

QDateTime Row::dateTime(std::string_view name) const {
    return dbvalue::dateTime(value(name));
}

bool Row::isNull(std::string_view name) const {
    return value(name).type == dbvalue::Value::Type::Null;
}
