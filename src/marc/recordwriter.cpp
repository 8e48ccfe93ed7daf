/*
 * Picks the writer for a record form and builds the leader each form writes, plus the message for
 * a record too long for ISO 2709. The UTF-8 and MARCXML leaders are recomputed from the text
 * record's UTF-8 lengths, while GBK keeps the leader as assembled.
 */
#include "marc/recordwriter.h"

#include "marc/recordtext.h"

std::unique_ptr<RecordWriter> makeRecordWriter(RecordForm form) {
    switch (form) {
        case RecordForm::Iso2709Utf8:
            return makeIso2709Utf8Writer();
        case RecordForm::MarcXml:
            return makeMarcXmlWriter();
        case RecordForm::Iso2709Gbk:
            break;
    }
    // Iso2709Gbk, and any value outside the three named cases, gets the GBK writer.
    return makeIso2709GbkWriter();
}

std::string tooLongForIso2709(long recordLength, long longestField) {
    return "记录超出ISO 2709的长度限制（记录" + std::to_string(recordLength) + "字节，最长字段" +
           std::to_string(longestField) + "字节）";
}

std::string leaderInForm(const TextRecord& record, RecordForm form) {
    if (form == RecordForm::Iso2709Gbk)
        return record.leader;
    std::string leader = leaderFor(record, iso2709Size(record));
    // The lengths are set first, so MARCXML's "4500" replaces only positions 20-23 and keeps the
    // record length and base address.
    if (form == RecordForm::MarcXml)
        leader.replace(20, 4, "4500");
    return leader;
}
