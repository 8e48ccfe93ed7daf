// ISO 2709 in GBK: the record exactly as assembled, each followed by CR LF, the framing the
// importing systems have always read.

#include "marc/assembly.h"
#include "marc/recordwriter.h"

namespace {

class Iso2709GbkWriter : public RecordWriter {
  public:
    std::optional<std::string> record(const RecordParts& parts,
                                      std::string& reason) const override {
        // A record whose lengths do not fit their digits would break the importing system.
        if (!parts.fitsIso2709()) {
            reason = tooLongForIso2709(parts.recordLength(), parts.longestField);
            return std::nullopt;
        }
        std::string unit;
        unit.reserve(parts.leader.size() + parts.directory.size() + parts.data.size() + 3);
        unit.append(parts.leader).append(parts.directory).append(parts.data);
        unit += kRecordTerminator;
        // One byte for one byte, so the lengths stay right and the record stays on one line;
        // written without a branch, so that it becomes a vector loop.
        for (char& c : unit)
            c = c == '\r' || c == '\n' ? ' ' : c;
        unit += "\r\n";
        return unit;
    }
};

}  // namespace

std::unique_ptr<RecordWriter> makeIso2709GbkWriter() {
    return std::make_unique<Iso2709GbkWriter>();
}
