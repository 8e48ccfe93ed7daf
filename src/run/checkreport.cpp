/*
 * Turns a check's findings into text: a tab-separated line per finding for the batch command, a
 * summary with counts by kind, cells for the window's table, and a CSV file with a byte-order
 * mark. It also words the message shown when the report file cannot be written. The helpers look
 * up severity and problem through findingKind, and they clean up stored text before it is printed
 * or put in a cell.
 */
#include "run/checkreport.h"

#include <QDir>

#include "marc/recordtext.h"
#include "run/checkrun.h"

namespace {

QString severityText(const CheckFinding& finding) {
    return QString::fromUtf8(severityName(findingKind(finding.kind).severity));
}

// The title code, or the key as stored when it is no integer.
QString codeText(const CheckFinding& finding) {
    // A non-empty key marks a title whose stored key is no integer, so the key is shown in place
    // of the code.
    return finding.key.isEmpty() ? QString::number(finding.code) : finding.key;
}

QString problemText(const CheckFinding& finding) {
    return QString::fromUtf8(findingKind(finding.kind).problem);
}

// One line: tabs and line breaks become blanks, other control characters show as symbols.
QString oneLine(QString text) {
    // Tabs and line breaks become blanks here, before visibleText would turn them into symbols;
    // the text passes through std::string as UTF-8.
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
    // "-5" is a number and stays as it is, while "-abc" gets an apostrophe. The size check keeps a
    // lone "-" as it is. The apostrophe is added before quoting, so the quotes wrap it.
    if (text.size() > 1 && kFormulaStarts.contains(text.front()) && !isPlainNumber(text))
        text.prepend(QLatin1Char('\''));
    if (text.contains(QLatin1Char(',')) || text.contains(QLatin1Char('"')) ||
        text.contains(QLatin1Char('\n')) || text.contains(QLatin1Char('\r'))) {
        // A quote inside a field is doubled, as CSV requires, before the field is put in quotes.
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
    return QStringList{oneLine(codeText(finding)), finding.tag, severityText(finding),
                       problemText(finding), oneLine(finding.value)}
        .join(QLatin1Char('\t'));
}

QStringList countLines(const CheckResult& result) {
    long errors = 0;
    long hints = 0;
    QStringList lines;
    // Kinds come in the order findingKinds gives them, and a kind with no findings gets no line.
    for (const auto& [kind, count] : result.counts()) {
        const FindingKindInfo& info = findingKind(kind);
        (info.severity == Severity::Error ? errors : hints) += count;
        // The field, when the kind has one of its own.
        const QString tag = QString::fromLatin1(info.tag);
        // An empty tag or "-" means the kind has no field of its own, so the parenthesis holds
        // only the severity.
        const bool field = !tag.isEmpty() && tag != QLatin1String("-");
        // The first arg fills %1 to %3 and the second fills %4. For example, a kind with tag "200"
        // found 3 times gives "problem（200，severity）：3".
        lines << QStringLiteral("%1（%2%3）：%4")
                     .arg(QString::fromUtf8(info.problem),
                          field ? tag + QStringLiteral("，") : QString(),
                          QString::fromUtf8(severityName(info.severity)))
                     .arg(count);
    }
    // The totals are known only after the loop has summed them, so their line is put in front
    // afterwards.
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
    return {codeText(finding),     finding.title,        finding.tag,
            severityText(finding), problemText(finding), finding.value};
}

std::string csvReport(const CheckResult& result) {
    QString text = csvRow(reportColumns());
    for (const CheckFinding& finding : result.findings)
        text += csvRow(reportCells(finding));
    // The UTF-8 byte-order mark goes before the header so that spreadsheets read the file as
    // UTF-8.
    return "\xEF\xBB\xBF" + text.toUtf8().toStdString();
}

QString reportFileMessage(const OutputFile::Failure& failure, const QString& target) {
    const QString file = QDir::toNativeSeparators(target);
    QString text;
    switch (failure.problem) {
        // Catalogue and Folder return their own full text at once, without the system's cause; the
        // other problems fill %1 below and then add the cause on a new line.
        case OutputFile::Problem::Catalogue:
            return QStringLiteral("检查报告不能写到正在读取的数据库文件 %1，请另选文件名！")
                .arg(file);
        case OutputFile::Problem::Folder:
            return QStringLiteral("%1 是文件夹，请在它后面加上文件名。").arg(file);
        case OutputFile::Problem::FolderNotWritable:
            text = QStringLiteral("检查报告没有写出：%1 所在的目录不允许写入，请另选目录！");
            break;
        case OutputFile::Problem::DiskFull:
            text = QStringLiteral("检查报告没有写出：磁盘空间已满（%1）！");
            break;
        case OutputFile::Problem::None:
        case OutputFile::Problem::Other:
            text = QStringLiteral("检查报告没有写出到 %1。");
            break;
    }
    text = text.arg(file);
    if (!failure.cause.isEmpty())
        text += QLatin1Char('\n') + failure.cause;
    return text;
}
