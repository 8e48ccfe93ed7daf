// MARCXML: the MARC XML slim schema, one collection, in UTF-8. A record has no length limit here.
// XML 1.0 allows no control characters but tab, LF and CR, not even as references: the others
// become blanks, as line breaks already do in every form, so the file is always well-formed.

#include "marc/recordtext.h"
#include "marc/recordwriter.h"

namespace {

enum class Place { Content, Attribute };

void appendEscaped(std::string& out, std::string_view text, Place place) {
    for (const char c : text) {
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '"':
                out += place == Place::Attribute ? "&quot;" : "\"";
                break;
            case '\t':
                // A parser turns a tab in an attribute into a blank unless it is a reference.
                out += place == Place::Attribute ? "&#9;" : "\t";
                break;
            default:
                out += static_cast<unsigned char>(c) < 0x20 ? ' ' : c;
        }
    }
}

void appendAttribute(std::string& out, std::string_view name, std::string_view value) {
    out.append(" ").append(name).append("=\"");
    appendEscaped(out, value, Place::Attribute);
    out += '"';
}

class MarcXmlWriter : public RecordWriter {
  public:
    std::string header() const override {
        return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
               "<collection xmlns=\"http://www.loc.gov/MARC21/slim\""
               " xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\""
               " xsi:schemaLocation=\"http://www.loc.gov/MARC21/slim"
               " http://www.loc.gov/standards/marcxml/schema/MARC21slim.xsd\">\n";
    }

    std::string footer() const override { return "</collection>\n"; }

    std::optional<std::string> record(const RecordParts& parts, std::string&) const override {
        const TextRecord text = recordText(parts, CharsetMark::Unicode);
        std::string out = "<record>\n  <leader>";
        // The lengths a reader finds in the leader are those of the record in ISO 2709 UTF-8.
        appendEscaped(out, leaderInForm(text, RecordForm::MarcXml), Place::Content);
        out += "</leader>\n";
        for (const TextField& field : text.fields) {
            if (field.isControl()) {
                out += "  <controlfield";
                appendAttribute(out, "tag", field.tag);
                out += '>';
                appendEscaped(out, field.data, Place::Content);
                out += "</controlfield>\n";
                continue;
            }
            out += "  <datafield";
            appendAttribute(out, "tag", field.tag);
            appendAttribute(out, "ind1", field.indicators.substr(0, 1));
            appendAttribute(out, "ind2", field.indicators.substr(1, 1));
            out += ">\n";
            for (const TextSubfield& subfield : field.subfields) {
                out += "    <subfield";
                appendAttribute(out, "code", std::string_view(&subfield.code, 1));
                out += '>';
                appendEscaped(out, subfield.value, Place::Content);
                out += "</subfield>\n";
            }
            out += "  </datafield>\n";
        }
        out += "</record>\n";
        return out;
    }
};

}  // namespace

std::unique_ptr<RecordWriter> makeMarcXmlWriter() {
    return std::make_unique<MarcXmlWriter>();
}
