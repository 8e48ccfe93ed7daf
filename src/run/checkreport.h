#pragma once

// The check's findings as the batch command prints them and as the window saves them: one line
// per finding with its fields separated by tabs, the number of findings of each kind, and a CSV
// file that Excel and WPS open as it is (UTF-8 with a byte-order mark, CR LF line ends).

#include <QString>
#include <QStringList>
#include <string>

#include "run/outputfile.h"

struct CheckFinding;
struct CheckResult;

// Title code, field (or "-"), severity, problem, value, separated by tabs; a tab or a line
// break in the value becomes a blank, another control character its visible symbol.
QString findingLine(const CheckFinding& finding);
// "检查了N种图书：错误X条，提示Y条", then for each kind found its problem, field, severity and
// number.
QStringList countLines(const CheckResult& result);

// The columns of the window's report and its CSV file.
QStringList reportColumns();  // 代码, 题名, 字段, 严重程度, 问题, 内容
QStringList reportCells(const CheckFinding& finding);
// The findings as a CSV file in UTF-8: the byte-order mark, the header, one row per finding,
// each line ended by CR LF; a field is quoted when it holds a comma, a quote or a line break,
// and one that a spreadsheet would take for a formula (=, +, - or @ and more, but
// no number) gets a leading apostrophe.
std::string csvReport(const CheckResult& result);

// Why the report could not be written to `target`, with the system's cause.
QString reportFileMessage(const OutputFile::Failure& failure, const QString& target);
