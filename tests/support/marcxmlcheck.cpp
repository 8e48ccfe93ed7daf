/*
 * Judges MARCXML text on its own terms. isSchemaLeader matches a leader against the slim schema's
 * pattern. marcXmlProblems streams through the text with QXmlStreamReader, counting record
 * elements so that every problem carries the current record number. It also remembers the tag and
 * subfield count of the data field being read. Problems accumulate, and a parse error ends the
 * loop with one final message.
 */
#include "marcxmlcheck.h"

#include <QByteArray>
#include <QXmlStreamReader>
#include <regex>

bool isSchemaLeader(std::string_view leader) {
    // The leader pattern of the MARC XML slim schema.
    static const std::regex pattern(
        R"([\d ]{5}[\dA-Za-z ]{1}[\dA-Za-z]{1}[\dA-Za-z ]{3}(2| )(2| )[\d ]{5}[\dA-Za-z ]{3}(4500|    ))");
    // regex_match needs the whole leader to match, and the pattern's parts add up to exactly 24
    // characters.
    return std::regex_match(leader.begin(), leader.end(), pattern);
}

std::vector<std::string> marcXmlProblems(std::string_view text) {
    std::vector<std::string> problems;
    long record = 0;
    // record is captured by reference, so each message carries the count at that moment; anything
    // before the first record element carries 0.
    const auto problem = [&](const std::string& what) {
        problems.push_back("record " + std::to_string(record) + ": " + what);
    };
    QXmlStreamReader xml(QByteArray(text.data(), qsizetype(text.size())));
    std::string tag;  // of the data field being read
    int subfields = 0;
    while (!xml.atEnd()) {
        const QXmlStreamReader::TokenType token = xml.readNext();
        const QStringView name = xml.name();
        // Only a datafield's end element reaches this point, because it reads no text. The leader,
        // control field and subfield consume their own end tags through readElementText.
        if (token == QXmlStreamReader::EndElement && name == u"datafield" && subfields == 0)
            problem("field " + tag + ": no subfield");
        if (token != QXmlStreamReader::StartElement)
            continue;
        // The attributes are read before readElementText moves the reader past the start element.
        const std::string tagOrCode =
            xml.attributes()
                .value(name == u"subfield" ? QLatin1String("code") : QLatin1String("tag"))
                .toString()
                .toStdString();
        if (name == u"record") {
            ++record;
        } else if (name == u"leader") {
            const std::string leader = xml.readElementText().toStdString();
            if (!isSchemaLeader(leader))
                problem("leader \"" + leader + "\" does not match the schema's pattern");
        } else if (name == u"controlfield") {
            if (xml.readElementText().isEmpty())
                problem("field " + tagOrCode + ": no data");
        } else if (name == u"datafield") {
            tag = tagOrCode;
            subfields = 0;
        } else if (name == u"subfield") {
            ++subfields;
            if (xml.readElementText().isEmpty())
                problem("field " + tag + ": $" + tagOrCode + " has no data");
        }
    }
    // QXmlStreamReader reports atEnd once an error stops reading, so a broken file ends the loop
    // and is reported here.
    if (xml.hasError())
        problems.push_back("not well-formed XML: " + xml.errorString().toStdString());
    return problems;
}
