#pragma once

// The selected titles of a run, read in batches: for 1,500 titles at a time, one statement per
// source brings what they need (catalogue rows with their usage counts, copies, stored MARC
// texts), each read to its end before the next starts, since SQL Server through FreeTDS runs
// one statement at a time on a connection. The titles are then handed out from memory in the
// order of the selection, one by one or a batch at a time. Each statement is prepared once per
// run and run per batch with the batch's codes bound to its parameters.

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "db/row.h"
#include "marc/exportoptions.h"

class Database;
class Query;

// What the run needs of each title.
struct TitleSources {
    bool sharedCatalogue = false;  // lib_freebm instead of lib_bianma
    // The copies (lib_tiaoma), with these columns besides tm_code, under these conditions
    // (statement lines, each starting with " and"), in barcode order.
    bool copies = false;
    std::vector<std::string> copyColumns;
    std::vector<std::string> copyConditions;
    bool storedMarc = false;   // the first lib_marc_data row of each title
    bool otherMarc = false;    // lib_freebm's own stored MARC text, bm_othermarc
    bool usageCounts = false;  // loans, reservations, recommendations (main catalogue)
};

// What a run reads of each selected title: its catalogue row (the spreadsheet always lists the
// main catalogue); the copies the holdings fields or the spreadsheet line list, with the
// columns they read (barcode, store, registration date, and the purchase price, shelf and
// electronic id where the options and the copy table have them), under the copy filter, in
// barcode order; the stored MARC text that MARC editing merges; the usage counts that the
// holdings fields carry.
TitleSources titleSources(const ExportOptions& options);

struct UsageCounts {
    // Loans of the title's copies (any copy, whatever the copy conditions).
    long long loans = 0;
    long long reservations = 0;
    long long saved = 0;  // saved recommendations
    // The prices of the refunded purchases of the title's book id, summed.
    double refunds = 0;

    // Saved recommendations plus the refunds rounded half to even, as refunded purchases count
    // as recommendations. Throws ValueError when the sum is no 64-bit integer.
    long long recommendations() const;
};

struct TitleData {
    std::optional<Row> row;  // the first catalogue row; none when the title is gone
    std::vector<Row> copies;
    std::optional<Row> storedMarc;
    UsageCounts usage;
};

struct SelectedTitle {
    long long code = 0;
    const TitleData* data = nullptr;  // valid as long as the batch it came from
};

// Consecutive titles of the selection with what was read of them, handed out in the order of
// the selection; it owns what it read, so that a batch can be used while the next one is read.
class TitleBatch {
  public:
    std::size_t size() const { return codes_.size(); }
    SelectedTitle at(std::size_t i) const { return {codes_[i], &titles_.at(codes_[i])}; }

  private:
    friend class TitleReader;
    std::vector<long long> codes_;  // a code selected twice comes twice
    std::unordered_map<long long, TitleData> titles_;
};

class TitleReader {
  public:
    // At most three statements per batch, so one per 500 titles; 1,500 parameters a statement,
    // well below the 2,100 SQL Server takes.
    static constexpr std::size_t kBatchSize = 1500;

    // `codes` in the order of the selection; a code selected twice comes twice.
    TitleReader(Database& db, TitleSources sources, std::vector<long long> codes,
                std::size_t batchSize = kBatchSize);
    ~TitleReader();
    TitleReader(const TitleReader&) = delete;
    TitleReader& operator=(const TitleReader&) = delete;

    std::size_t size() const { return codes_.size(); }
    // The next title of the selection, reading the next batch when the last one is used up;
    // none after the last. Throws DbError when a statement fails.
    std::optional<SelectedTitle> next();
    // The next batch of titles; none after the last. Throws DbError when a statement fails.
    std::optional<TitleBatch> nextBatch();

  private:
    void readCatalogue(TitleBatch& batch);
    void readCopies(TitleBatch& batch);
    void readStoredMarc(TitleBatch& batch);
    // Runs the source's statement (prepared at its first run, with `in` in its text standing
    // for the list of parameters) with `values` and hands each row to `take`.
    template <typename Take>
    void run(std::unique_ptr<Query>& statement, const std::vector<std::string>& lines,
             const std::vector<dbvalue::Parameter>& values, Take take);
    // The title of a stored key, or null when the key is none of the batch's titles.
    TitleData* titleOf(TitleBatch& batch, const Row& row, std::string_view keyColumn);

    Database& db_;
    TitleSources sources_;
    std::vector<long long> codes_;
    std::size_t parameters_;    // per statement: the batch size, or fewer for a short selection
    std::size_t position_ = 0;  // of the next batch in codes_
    std::vector<dbvalue::Parameter> batchCodes_;  // the distinct codes of the batch being read
    std::optional<TitleBatch> current_;           // the batch next() hands out
    std::size_t nextInCurrent_ = 0;
    std::unique_ptr<Query> catalogue_, copies_, storedMarc_;
};
