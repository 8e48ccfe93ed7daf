#include "run/preview.h"

#include <algorithm>
#include <optional>

#include "marc/codetables.h"
#include "marc/titlereader.h"
#include "run/selection.h"
#include "run/titleunits.h"
#include "sheet/sheetline.h"

QString previewCaption(const Preview& preview, const QString& formName) {
    return QStringLiteral("所选范围共%1种图书，预览前%2种，导出格式：%3。预览不写出文件。")
        .arg(preview.selected)
        .arg(preview.shown)
        .arg(formName);
}

Preview previewTitles(const ExportOptions& options, Database& db, long count) {
    Preview preview;
    const std::vector<long long> codes = selectTitleCodes(db, selectionStatement(options));
    preview.selected = long(codes.size());
    preview.shown = std::clamp(count, 0L, preview.selected);

    TableLookups lookups(readCodeTables(db));
    TitleUnits units(options, lookups);
    const bool sheet = options.mode == ExportMode::Sheet;
    if (sheet)
        preview.text = spreadsheetHeader() + "\n";
    // The titles shown are read as the run reads them.
    TitleReader titles(db, titleSources(options),
                       std::vector<long long>(codes.begin(), codes.begin() + preview.shown));
    while (const std::optional<SelectedTitle> title = titles.next()) {
        QString reason;
        if (const std::optional<std::string> shown = units.shown(*title, reason)) {
            preview.text += *shown;
        } else {
            preview.text +=
                QStringLiteral("书目 %1 未导出：%2").arg(title->code).arg(reason).toStdString();
            // A record in the line form ends with an empty line.
            preview.text += sheet ? "\n" : "\n\n";
        }
    }
    return preview;
}
