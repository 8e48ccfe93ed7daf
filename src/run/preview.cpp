/*
 * Builds the preview text the way a run builds its output. The selection statement is sent and
 * every title code is counted. Only the first `count` titles are then built through the same
 * TitleUnits and TitleReader path. Each built title adds its readable form, and each title the
 * export would skip adds a line with its reason.
 */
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
    const SelectedCodes selected = selectTitleCodes(db, selectionStatement(options));
    preview.selected = long(selected.size());
    // A negative count gives 0 and a count above the selection gives the whole selection: with 25
    // selected, 20 shows 20 and 30 shows 25.
    preview.shown = std::clamp(count, 0L, preview.selected);

    TableLookups lookups(readCodeTables(db));
    TitleUnits units(options, lookups);
    const bool sheet = options.mode == ExportMode::Sheet;
    if (sheet)
        preview.text = spreadsheetHeader() + "\n";
    const auto notWritten = [&](const QString& title, const QString& reason) {
        preview.text += QStringLiteral("书目 %1 未导出：%2").arg(title, reason).toStdString();
        // A record in the line form ends with an empty line.
        preview.text += sheet ? "\n" : "\n\n";
    };
    // As the run does, the titles whose key is no integer come first.
    const auto unreadable = std::min(std::size_t(preview.shown), selected.unreadable.size());
    for (std::size_t i = 0; i < unreadable; ++i)
        notWritten(selected.unreadable[i], kUnreadableKeyReason);
    // The titles shown are read as the run reads them.
    const auto readable = std::size_t(preview.shown) - unreadable;
    TitleReader titles(db, titleSources(options),
                       std::vector<long long>(selected.codes.begin(),
                                              selected.codes.begin() + std::ptrdiff_t(readable)));
    while (const std::optional<SelectedTitle> title = titles.next()) {
        QString reason;
        // No unit means the export would not write this title, and `reason` then holds why.
        if (const std::optional<std::string> shown = units.shown(*title, reason))
            preview.text += *shown;
        else
            notWritten(QString::number(title->code), reason);
    }
    return preview;
}
