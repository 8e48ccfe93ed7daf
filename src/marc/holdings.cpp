// The holdings fields: the copies of one title as 905 fields, either one per copy with a 906
// summary, or packed in groups of up to 100 copies per 905.

#include <algorithm>
#include <string>

#include "common/gbk.h"
#include "common/money.h"
#include "common/textdate.h"
#include "db/row.h"
#include "marc/fieldline.h"
#include "marc/recordbuilder.h"

namespace {

constexpr long kGroupSize = 100;
// Occurrence numbers have three digits: copy 999 and every later one share the last.
constexpr long kLastOccurrence = 999;

// Adds the 905/906 lines of one title to the list.
class HoldingsWriter {
  public:
    // `copies` counts every copy listed.
    HoldingsWriter(RecordBuilder& builder, const ExportOptions& options, long& copies)
        : builder_(builder), options_(options), copies_(copies), title_(builder.current()) {}

    void perCopy(const std::vector<Row>& copies);
    void grouped(const std::vector<Row>& copies);

  private:
    void header(const char* tag, const std::string& occurrence, const char* indicators) {
        builder_.lstTmp().addHeader(tag, occurrence, indicators);
    }
    void subfield(const char* tag, const std::string& occurrence, const char* code,
                  const std::string& value) {
        builder_.lstTmp().addSubfield(tag, occurrence, builder_.GetMarcSubFieldOrder(tag, code),
                                      code, value);
    }
    std::string barcode(const Row& copy) const {
        return options_.barcodePrefix + std::string(gbk::trimmedView(copy.text("tm_barcode")));
    }
    void packCopy(const Row& copy, std::string& group);
    void closeGroup(long copiesSoFar, long groupSize, const std::string& group);

    RecordBuilder& builder_;
    const ExportOptions& options_;
    long& copies_;
    const CurrentTitle& title_;
};

void HoldingsWriter::perCopy(const std::vector<Row>& copies) {
    long index = 0;
    for (const Row& copy : copies) {
        const std::string occurrence = occurrenceNumber(std::min(index, kLastOccurrence));
        // The copies from the 1,000th on join the field of copy 999: a header line of their own
        // would sort before all of its subfields and leave empty 905 fields behind.
        if (index <= kLastOccurrence)
            header("905", occurrence, "  ");
        const std::string code = barcode(copy);
        subfield("905", occurrence, "a", code);
        subfield("905", occurrence, "b", code);
        if (options_.classIn905e) {
            if (!title_.classNumber.empty() || !title_.bookNumber.empty())
                subfield("905", occurrence, "e", title_.classNumber + "/" + title_.bookNumber);
            subfield("905", occurrence, "d", title_.price);
            subfield("905", occurrence, "t", title_.price);
        } else {
            subfield("905", occurrence, "d", title_.classNumber);
            if (!title_.bookNumber.empty())
                subfield("905", occurrence, "e", title_.bookNumber);
        }
        // One 905 per copy always carries the title's price.
        if (options_.hasTmPrice)
            subfield("905", occurrence, "p", title_.price);
        if (!title_.volume.empty())
            subfield("905", occurrence, "v", title_.volume);
        ++index;
        ++copies_;
    }

    header("906", "000", "  ");
    subfield("906", "000", "d", title_.classNumber);
    if (!title_.bookNumber.empty())
        subfield("906", "000", "e", title_.bookNumber);
    if (!title_.volume.empty())
        subfield("906", "000", "v", title_.volume);
    subfield("906", "000", "f", std::to_string(index));
    subfield("906", "000", "g", title_.price);
    if (options_.hasTmPrice)
        subfield("906", "000", "p", title_.price);
}

// Appends one copy to the packed group text. Each value loses its own control bytes; only
// the delimiters of the packing stay.
void HoldingsWriter::packCopy(const Row& copy, std::string& group) {
    const auto pack = [&group](char code, std::string_view value) {
        group += kSubfieldDelimiter;
        group += code;
        appendWithoutControls(group, value);
    };
    const std::string place = copy.text("tm_place");
    // The first copy's place is the value of the group's own subfield a.
    if (group.empty())
        appendWithoutControls(group, place);
    else
        pack('a', place);
    pack('b', barcode(copy));
    pack('c', gbk::trimmedView(options_.hasTmCengjia ? copy.text("tm_cengjia") : place));
    pack('n', textdate::ymd(copy.date("tm_initdate")));
    if (options_.hasTmDianziId)
        pack('r', gbk::trimmedView(copy.text("tm_dianzi_id")));
    if (options_.hasTmPrice)
        pack('p', options_.copyPrices ? formatMoney(copy.number("tm_price")) : title_.price);
}

void HoldingsWriter::grouped(const std::vector<Row>& copies) {
    long copiesSoFar = 0;
    long groupSize = 0;
    std::string group;
    for (const Row& copy : copies) {
        if (groupSize == kGroupSize) {
            closeGroup(copiesSoFar, groupSize, group);
            group.clear();
            groupSize = 0;
        }
        ++copiesSoFar;
        packCopy(copy, group);
        ++groupSize;
        ++copies_;
    }
    if (groupSize > 0)
        closeGroup(copiesSoFar, groupSize, group);
}

void HoldingsWriter::closeGroup(long copiesSoFar, long groupSize, const std::string& group) {
    const std::string occurrence = occurrenceNumber((copiesSoFar - 1) / kGroupSize);
    // One blank: the assembly pads the indicators to two.
    header("905", occurrence, " ");
    // The packed text keeps its own delimiters, so it goes in after the line is built.
    builder_.lstTmp().add(
        subfieldLine("905", occurrence, builder_.GetMarcSubFieldOrder("905", "a"), "a", "") +
        group);
    subfield("905", occurrence, "f", std::to_string(groupSize));
    subfield("905", occurrence, "d", title_.classNumber);
    if (!title_.bookNumber.empty())
        subfield("905", occurrence, "e", title_.bookNumber);
    if (!title_.volume.empty())
        subfield("905", occurrence, "v", title_.volume);
    subfield("905", occurrence, "w", title_.callNumber);
}

}  // namespace

void RecordBuilder::SetBookTiaomaInfo(const std::vector<Row>& copies) {
    copies_ = 0;
    HoldingsWriter writer(*this, options_, copies_);
    if (options_.perCopy)
        writer.perCopy(copies);
    else
        writer.grouped(copies);
}
