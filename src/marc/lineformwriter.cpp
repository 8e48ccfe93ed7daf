// The readable line form of the preview, as the MARC tools print records: the leader, then
// "200 1  $a title $f author" per field, an empty line after the record. Control characters are
// shown as their visible symbols (U+2400 on), so a tab or an escape byte in the data can neither
// hide nor reach a terminal.

#include "marc/recordtext.h"
#include "marc/recordwriter.h"

namespace {

void appendVisible(std::string& out, std::string_view text) {
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 0x20 && byte != 0x7F) {
            out += c;
            continue;
        }
        // U+2400 + the byte, U+2421 for DEL: three UTF-8 bytes E2 90 xx.
        const unsigned symbol = byte == 0x7F ? 0x21 : byte;
        out += '\xE2';
        out += static_cast<char>(0x90 + (symbol >> 6));
        out += static_cast<char>(0x80 + (symbol & 0x3F));
    }
}

class LineFormWriter : public RecordWriter {
  public:
    explicit LineFormWriter(CharsetMark mark) : mark_(mark) {}

    std::optional<std::string> record(const RecordParts& parts, std::string&) const override {
        const TextRecord text = recordText(parts, mark_);
        std::string out = text.leader;
        out += '\n';
        for (const TextField& field : text.fields) {
            out += field.tag;
            out += ' ';
            if (field.isControl()) {
                appendVisible(out, field.data);
            } else {
                out += field.indicators;
                for (const TextSubfield& subfield : field.subfields) {
                    out += " $";
                    out += subfield.code;
                    out += ' ';
                    appendVisible(out, subfield.value);
                }
            }
            out += '\n';
        }
        out += '\n';
        return out;
    }

  private:
    CharsetMark mark_;
};

}  // namespace

std::unique_ptr<RecordWriter> makeLineFormWriter(RecordForm form) {
    return std::make_unique<LineFormWriter>(form == RecordForm::Iso2709Gbk ? CharsetMark::AsBuilt
                                                                           : CharsetMark::Unicode);
}
