// ISO 2709 in UTF-8: the record converted field by field, every length and the directory
// counting UTF-8 bytes. Records follow each other with nothing between them, as ISO 2709 readers
// expect (the CR LF of the GBK form is a habit of the older systems that read it).

#include "marc/assembly.h"
#include "marc/recordtext.h"
#include "marc/recordwriter.h"

namespace {

void appendDigits(std::string& out, long value, std::size_t width) {
    const std::string digits = std::to_string(value);
    out.append(width - digits.size(), '0').append(digits);
}

class Iso2709Utf8Writer : public RecordWriter {
  public:
    std::optional<std::string> record(const RecordParts& parts,
                                      std::string& reason) const override {
        const TextRecord text = recordText(parts, CharsetMark::Unicode);
        const Iso2709Size size = iso2709Size(text);
        if (!size.fits()) {
            reason = tooLongForIso2709(size.recordLength, size.longestField);
            return std::nullopt;
        }
        std::string directory;
        std::string data;
        directory.reserve(std::size_t(size.baseAddress) - 24);
        data.reserve(std::size_t(size.recordLength - size.baseAddress));
        for (const TextField& field : text.fields) {
            const std::string body = fieldBody(field);
            directory += field.tag;
            appendDigits(directory, long(body.size()) + 1, 4);
            appendDigits(directory, long(data.size()), 5);
            data += body;
            data += kFieldTerminator;
        }
        directory += kFieldTerminator;
        std::string unit = leaderFor(text, size);
        unit.reserve(std::size_t(size.recordLength));
        unit.append(directory).append(data);
        unit += kRecordTerminator;
        return unit;
    }
};

}  // namespace

std::unique_ptr<RecordWriter> makeIso2709Utf8Writer() {
    return std::make_unique<Iso2709Utf8Writer>();
}
