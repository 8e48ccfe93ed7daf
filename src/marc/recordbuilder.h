#pragma once

// Builds one CNMARC record per title: the bibliographic mapping (`CopyFindBianMaData`), the
// holdings fields (`SetBookTiaomaInfo`) and the order keys, on one field-line list and one set
// of record parts, one title at a time.

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "marc/assembly.h"
#include "marc/exportoptions.h"
#include "marc/fieldlist.h"
#include "marc/titlereader.h"

class Lookups;

// The title being mapped, read by the holdings fields.
struct CurrentTitle {
    long long code = 0;
    std::string classNumber;
    std::string bookNumber;
    std::string volume;
    std::string price;       // bm_price with two decimals
    std::string callNumber;  // bm_bookno as read
};

class RecordBuilder {
  public:
    RecordBuilder(const ExportOptions& options, Lookups& lookups);

    // Maps one title (catalogue 1: lib_bianma, otherwise lib_freebm) from what the run read of
    // it and assembles its record into parts(). A title without a catalogue row or with a value
    // that cannot be read gets the leader "ERROR", and failureReason() says why (UTF-8); a
    // failure of the database (a code table it cannot read) throws DbError.
    void CopyFindBianMaData(int catalogue, long long code, const TitleData& title);
    // The holdings fields of the current title's copies.
    void SetBookTiaomaInfo(const std::vector<Row>& copies);
    // The copies the last title's holdings fields listed (the run's copy counter adds them up),
    // also when its mapping failed after them.
    long copies() const { return copies_; }
    std::string GetMarcSubFieldOrder(std::string_view tag, std::string_view code);

    const RecordParts& parts() const { return parts_; }
    const std::string& failureReason() const { return failure_; }
    FieldList& lstTmp() { return lstTmp_; }
    CurrentTitle& current() { return current_; }

  private:
    // The mapping steps; false when the title has no catalogue row.
    bool mapTitle(bool mainCatalogue, long long code, const TitleData& title);
    void readCurrentTitle(bool mainCatalogue, const Row& row);
    void addBibliographicLines(long long code, const Row& row, const std::string& isbnOrId);
    void addResponsibility(std::string_view column, std::string_view subfield,
                           std::string_view nameTag);
    void addUsageCounts(const std::string& counts);
    void mergeStoredMarc(std::string_view text);
    // One subfield line with occurrence "000" (or `occurrence`) and its order key.
    void addSubfield(std::string_view tag, std::string_view code, std::string_view value,
                     std::string_view occurrence = "000");

    const ExportOptions& options_;
    Lookups& lookups_;
    // The order keys given so far, by tag and code as one number: a record asks for the same
    // few dozen keys as the last one did, for every subfield. An open-addressed table.
    struct KnownOrderKey {
        std::uint64_t index = 0;  // 0: an empty slot
        std::array<char, 3> key{};
    };
    std::vector<KnownOrderKey> orderKeys_;
    std::size_t orderKeyCount_ = 0;
    FieldList lstTmp_;
    RecordParts parts_;
    CurrentTitle current_;
    std::string failure_;
    long copies_ = 0;
};
