#include "db/row.h"

#include "db/database.h"

Row::Row(std::shared_ptr<const std::vector<std::string>> columns) : columns_(std::move(columns)) {
    cells_.reserve(columns_->size());
}

void Row::append(const dbvalue::Value& value) {
    Cell& cell = cells_.emplace_back();
    cell.type = value.type;
    cell.integer = value.integer;
    cell.real = value.real;
    cell.bytes = value.bytes;
    cell.dateTime = value.dateTime;
}

dbvalue::Value Row::value(std::string_view name) const {
    const int column = columns_ ? dbvalue::findColumn(*columns_, name) : -1;
    if (column < 0 || size_t(column) >= cells_.size())
        throw DbError("Field '" + std::string(name) + "' not found");
    const Cell& cell = cells_[size_t(column)];
    dbvalue::Value value;
    value.type = cell.type;
    value.integer = cell.integer;
    value.real = cell.real;
    value.bytes = cell.bytes;
    value.dateTime = cell.dateTime;
    return value;
}

const std::vector<std::string>& Row::columns() const {
    static const std::vector<std::string> kNone;
    return columns_ ? *columns_ : kNone;
}

bool Row::hasColumn(std::string_view name) const {
    return columns_ && dbvalue::findColumn(*columns_, name) >= 0;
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
