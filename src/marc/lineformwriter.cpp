// The readable line form of the preview, as the MARC tools print records: the leader the file
// holds, then "200 1  $a title $f author" per field, an empty line after the record.

#include "marc/recordtext.h"
#include "marc/recordwriter.h"

namespace {

class LineFormWriter : public RecordWriter {
  public:
    explicit LineFormWriter(RecordForm form) : form_(form) {}

    std::optional<std::string> record(const RecordParts& parts, std::string&) const override {
        const TextRecord text = recordText(
            parts, form_ == RecordForm::Iso2709Gbk ? CharsetMark::AsBuilt : CharsetMark::Unicode);
        std::string out = leaderInForm(text, form_);
        out += '\n';
        for (const TextField& field : text.fields) {
            out += field.tag;
            out += ' ';
            if (field.isControl()) {
                out += visibleText(field.data);
            } else {
                out += field.indicators;
                for (const TextSubfield& subfield : field.subfields) {
                    out += " $";
                    out += subfield.code;
                    out += ' ';
                    out += visibleText(subfield.value);
                }
            }
            out += '\n';
        }
        out += '\n';
        return out;
    }

  private:
    RecordForm form_;
};

}  // namespace

std::unique_ptr<RecordWriter> makeLineFormWriter(RecordForm form) {
    return std::make_unique<LineFormWriter>(form);
}
