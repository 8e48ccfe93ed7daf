#include "marc/recordwriter.h"

std::unique_ptr<RecordWriter> makeRecordWriter(RecordForm form) {
    switch (form) {
        case RecordForm::Iso2709Utf8:
            return makeIso2709Utf8Writer();
        case RecordForm::MarcXml:
            return makeMarcXmlWriter();
        case RecordForm::Iso2709Gbk:
            break;
    }
    return makeIso2709GbkWriter();
}

std::string tooLongForIso2709(long recordLength, long longestField) {
    return "记录超出ISO 2709的长度限制（记录" + std::to_string(recordLength) + "字节，最长字段" +
           std::to_string(longestField) + "字节）";
}
