#pragma once

// SQLite catalogues with the suite's tables and SQL Server-like column types (dates as text
// "YYYY-MM-DD HH:MM:SS"), for the tests, the demo and the benchmarks.

#include <initializer_list>
#include <string>

struct sqlite3;

struct SchemaOptions {
    bool tmPrice = true;     // lib_tiaoma has tm_price
    bool tmCengjia = true;   // lib_tiaoma has tm_cengjia
    bool tmDianziId = true;  // lib_tiaoma has tm_dianzi_id
    bool fieldRules = true;  // lib_marc_field_rule exists
};

class Catalogue {
  public:
    // Creates a new catalogue file at `path` (an existing file is replaced) with every table.
    explicit Catalogue(const std::string& path, const SchemaOptions& options = {});
    ~Catalogue();
    Catalogue(const Catalogue&) = delete;
    Catalogue& operator=(const Catalogue&) = delete;

    // Runs SQL (UTF-8 text, several statements allowed); throws std::runtime_error on failure.
    void exec(const std::string& sql);
    // Runs one statement with UTF-8 values bound as text parameters ?1, ?2 ... (values with
    // quotes, separators or control bytes need no escaping this way).
    void execBound(const std::string& sql, const std::initializer_list<std::string>& values);

    const std::string& path() const { return path_; }
    sqlite3* handle() const { return db_; }

  private:
    std::string path_;
    sqlite3* db_ = nullptr;
};

// The SQL that creates the suite's tables.
std::string catalogueSchema(const SchemaOptions& options);
