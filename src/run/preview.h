#pragma once

// The preview: the first titles of the selection built as the export builds them, through the
// same record path and with the same options, shown in a readable form. Nothing is written.

#include <QString>
#include <string>

#include "marc/exportoptions.h"

class Database;

struct Preview {
    long selected = 0;  // titles the selection holds
    long shown = 0;     // titles built for the preview
    // UTF-8: each record in the readable line form (in spreadsheet mode the header and the
    // lines); a title the export would not write gives its reason instead.
    std::string text;
};

// How many titles the window's preview builds.
inline constexpr long kPreviewTitles = 20;

// "所选范围共25种图书，预览前20种，导出格式：MARCXML。预览不写出文件。"
QString previewCaption(const Preview& preview, const QString& formName);

// Sends the selection statement of `options` and builds its first `count` titles. A failure of
// the database throws.
Preview previewTitles(const ExportOptions& options, Database& db, long count);
