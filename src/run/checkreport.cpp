#include "run/checkreport.h"

#include "marc/recordtext.h"
#include "run/checkrun.h"

namespace {

QString severityText(const CheckFinding& finding) {
    return QString::fromUtf8(severityName(findingKind(finding.kind).severity));
}

QString problemText(const CheckFinding& finding) {
    return QString::fromUtf8(findingKind(finding.kind).problem);
}

// One line: tabs and line breaks become blanks, other control characters show as symbols.
QString oneLine(QString text) {
    for (QChar& c : text) {
        if (c == QLatin1Char('\t') || c == QLatin1Char('\r') || c == QLatin1Char('\n'))
            c = QLatin1Char(' ');
    }
    return QString::fromStdString(visibleText(text.toStdString()));
}

// A plain decimal number, which a spreadsheet takes as a number whatever its sign.
bool isPlainNumber(const QString& text) {
    bool ok = false;
    text.toDouble(&ok);
    return ok;
}

QString csvField(QString text) {
    // A cell that starts like a formula would be run as one (a field's "-" alone is none).
    static const QString kFormulaStarts = QStringLiteral("=+-@\t\r");
    if (text.size() > 1 && kFormulaStarts.contains(text.front()) && !isPlainNumber(text))
        text.prepend(QLatin1Char('\''));
    if (text.contains(QLatin1Char(',')) || text.contains(QLatin1Char('"')) ||
        text.contains(QLatin1Char('\n')) || text.contains(QLatin1Char('\r'))) {
        text.replace(QStringLiteral("\""), QStringLiteral("\"\""));
        text = QLatin1Char('"') + text + QLatin1Char('"');
    }
    return text;
}

QString csvRow(const QStringList& cells) {
    QStringList fields;
    for (const QString& cell : cells)
        fields << csvField(cell);
    return fields.join(QLatin1Char(',')) + QStringLiteral("\r\n");
}

}  // namespace

QString findingLine(const CheckFinding& finding) {
    return QStringList{QString::number(finding.code), finding.tag, severityText(finding),
                       problemText(finding), oneLine(finding.value)}
        .join(QLatin1Char('\t'));
}

QStringList countLines(const CheckResult& result) {
    long errors = 0;
    long hints = 0;
    QStringList lines;
    for (const auto& [kind, count] : result.counts()) {
        const FindingKindInfo& info = findingKind(kind);
        (info.severity == Severity::Error ? errors : hints) += count;
        // The field, when the kind has one of its own.
        const QString tag = QString::fromLatin1(info.tag);
        const bool field = !tag.isEmpty() && tag != QLatin1String("-");
        lines << QStringLiteral("%1（%2%3）：%4")
                     .arg(QString::fromUtf8(info.problem),
                          field ? tag + QStringLiteral("，") : QString(),
                          QString::fromUtf8(severityName(info.severity)))
                     .arg(count);
    }
    lines.prepend(QStringLiteral("检查了%1种图书：错误%2条，提示%3条")
                      .arg(result.titles)
                      .arg(errors)
                      .arg(hints));
    return lines;
}

QStringList reportColumns() {
    return {QStringLiteral("代码"),     QStringLiteral("题名"), QStringLiteral("字段"),
            QStringLiteral("严重程度"), QStringLiteral("问题"), QStringLiteral("内容")};
}

QStringList reportCells(const CheckFinding& finding) {
    return {QString::number(finding.code), finding.title,        finding.tag,
            severityText(finding),         problemText(finding), finding.value};
}

std::string csvReport(const CheckResult& result) {
    QString text = csvRow(reportColumns());
    for (const CheckFinding& finding : result.findings)
        text += csvRow(reportCells(finding));
    return "\xEF\xBB\xBF" + text.toUtf8().toStdString();
}
