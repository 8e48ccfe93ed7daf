// The options snapshot: the one place that turns the controls' ticks, shown states and texts
// into the values a run reads.

#include "common/gbk.h"
#include "form/exportform.h"

namespace {

// The barcode range applies only while the barcode panel is shown and "all barcodes" is unticked.
bool barcodeRangeInForce(const ExportForm& form) {
    return form.palBar.shown && !form.cbBarAll.ticked;
}

// The barcode-length group's condition; the item index of cbOnlyLen is the length itself and
// index 0 means every length.
int barcodeLength(const ExportForm& form) {
    const bool inForce = form.cbTiaoma.ticked && form.grpBar.shown && form.cbLen.ticked;
    return inForce ? form.cbOnlyLen.selectedIndex : 0;
}

std::optional<CopyFilter::BarcodeRange> barcodeRange(const ExportForm& form) {
    if (!barcodeRangeInForce(form))
        return std::nullopt;
    // Both ends go to GBK bytes; a length of 0 leaves lengths open.
    CopyFilter::BarcodeRange range{gbk::fromUnicode(form.edBarBegin.caption),
                                   gbk::fromUnicode(form.edBarEnd.caption), 0};
    // The length comes from the start barcode's characters: "A00123" makes only six-character
    // barcodes match.
    if (form.cbBarLen.ticked)
        range.length = int(gbk::characterCount(range.from));
    return range;
}

std::string cataloguingAgency(const ExportForm& form) {
    // A custom agency comes from the edit box, trimmed; otherwise it is the hint of B or A, and
    // B's hint is set at creation.
    if (form.rbR801C.ticked)
        return gbk::fromUnicode(gbk::trimmed(form.edR801.caption));
    return gbk::fromUnicode(form.rbR801B.ticked ? form.rbR801B.hint : form.rbR801A.hint);
}

}  // namespace

long long ExportForm::storeIdOf(const QString& itemText) {
    // "12.书库" gives 12; a text without a dot is read whole.
    return itemText.left(itemText.indexOf(QLatin1Char('.'))).toLongLong();
}

std::vector<long long> ExportForm::tickedStoreIds() const {
    std::vector<long long> ids;
    // An empty result means every store, both when the group is hidden and when "all stores" is
    // ticked.
    if (!grpShuKu.shown || cbShuKuAll.ticked)
        return ids;
    for (const StoreItem& item : lstShuKu.items) {
        if (item.ticked)
            ids.push_back(storeIdOf(item.text));
    }
    return ids;
}

ExportOptions ExportForm::snapshot() const {
    ExportOptions o;
    o.mode = marcMode() ? ExportMode::Marc : ExportMode::Sheet;
    o.recordForm = recordForm;
    o.mainCatalogue = cbBianMa.ticked;

    o.allCategories = cbBookAll.ticked;
    // Letters are gathered only when not all categories are ticked, in alphabetical order, e.g.
    // "ABK".
    if (!o.allCategories) {
        for (char letter = 'A'; letter <= 'Z'; ++letter) {
            if (category(letter).ticked)
                o.categoryLetters += letter;
        }
    }
    // Without a range (ckAll ticked), no date condition and no per-copy date condition apply.
    if (!ckAll.ticked)
        o.dates = CopyFilter::DateRange{dtBegin.value.date(), dtEnd.value.date()};
    o.datesOnCopies =
        o.dates && cbBianMa.ticked && rbInitDate.shown && rbInitDate.ticked && cbTiaoma.ticked;
    o.nonEmptyIsbn = cbISBN.ticked;

    const std::vector<long long> stores = tickedStoreIds();
    o.selectionCopies.storeIds = stores;
    // The selection's normal-only condition needs the box shown as well as ticked; the listed
    // copies below check only the tick.
    o.selectionCopies.normalOnly = cbOkBook.shown && cbOkBook.ticked;
    o.selectionCopies.barcodes = barcodeRange(*this);
    o.selectionCopies.barcodeLength = barcodeLength(*this);

    // The copies listed for a title: the store, state, date and barcode conditions hold only for
    // the main catalogue with holdings; the length group's condition always.
    if (cbBianMa.ticked && cbTiaoma.ticked) {
        o.copies.storeIds = stores;
        o.copies.normalOnly = cbOkBook.ticked;
        if (o.dates && rbInitDate.shown && rbInitDate.ticked)
            o.copies.registered = o.dates;
        o.copies.barcodes = o.selectionCopies.barcodes;
    }
    // The length condition reaches the listed copies even without holdings or the main catalogue.
    o.copies.barcodeLength = o.selectionCopies.barcodeLength;

    o.holdings = cbTiaoma.ticked;
    o.perCopy = grpBar.shown && cb905.ticked;
    o.classIn905e = cb905e.ticked;
    // Copy prices need the probed column as well as the shown, ticked box.
    o.copyPrices = hasTmPrice && cbTmPrice.shown && cbTmPrice.ticked;
    o.usageCounts = cbGuan.ticked;
    o.marcEditing = marcEditSetting == QLatin1String("1");
    // The prefix is compared as trimmed, upper-case GBK bytes.
    o.barcodePrefix = gbk::upperAscii(gbk::trimmed(gbk::fromUnicode(edBarLeft.caption)));
    o.agency = cataloguingAgency(*this);

    o.hasTmPrice = hasTmPrice;
    o.hasTmCengjia = hasTmCengjia;
    o.hasTmDianziId = hasTmDianziId;
    return o;
}
