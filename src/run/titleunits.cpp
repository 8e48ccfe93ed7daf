/*
 * Builds what the export writes for one title: a spreadsheet line from SheetLineBuilder in Sheet
 * mode, otherwise a record assembled by RecordBuilder and passed to the writer that the options'
 * record form picks. unit() gives the run's bytes. checked() builds the same record and hands it,
 * with the reason and the texts that lost characters, to the checker. shown() renders it for the
 * preview in the line form. All three go through record() and written(), or through line(), and
 * each of these sets the reason whenever a title is not written.
 */
#include "run/titleunits.h"

#include "common/gbk.h"
#include "db/dberror.h"
#include "marc/recordtext.h"

TitleUnits::TitleUnits(const ExportOptions& options, Lookups& lookups)
    : options_(options),
      records_(options, lookups),
      lines_(options, lookups),
      writer_(makeRecordWriter(options.recordForm)),
      lineForm_(makeLineFormWriter(options.recordForm)) {}

TitleUnits::~TitleUnits() = default;

std::string TitleUnits::header() const {
    // In Marc mode the writer supplies the header. In any other mode it is the spreadsheet header,
    // which comes without a line end, so CR LF is added here.
    return options_.mode == ExportMode::Marc ? writer_->header() : spreadsheetHeader() + "\r\n";
}

std::string TitleUnits::footer() const {
    return options_.mode == ExportMode::Marc ? writer_->footer() : std::string();
}

TitleUnit TitleUnits::unit(const SelectedTitle& title) {
    TitleUnit unit;
    if (options_.mode == ExportMode::Sheet) {
        // When line() returns nothing it has already set unit.reason, so bytes stay empty and
        // copies stay 0.
        if (std::optional<SheetLine> line = this->line(title, unit.reason)) {
            unit.bytes = std::move(line->text) + "\r\n";
            unit.copies = line->copies;
        }
        return unit;
    }
    const RecordParts* parts = record(title, unit.reason);
    // The copies are read from the builder even when the record failed, so a title that is left
    // out still counts the copies its building found.
    unit.copies = records_.copies();
    if (parts)
        unit.bytes = written(*parts, unit.reason);
    return unit;
}

TitleUnit TitleUnits::checked(const SelectedTitle& title, int latestYear, TitleCheck& check) {
    TitleUnit unit;
    const RecordParts* parts = nullptr;
    std::vector<gbk::LostText> losses;
    {
        // The texts that lose characters while this record is built, and only those.
        const gbk::LossRecorder recorder;
        parts = record(title, unit.reason);
        if (parts)
            written(*parts, unit.reason);
        losses = recorder.losses();
    }
    unit.copies = records_.copies();
    const std::string leftOut = unit.reason.toStdString();
    // `parts` may be null here. leftOut is empty exactly when the title would be written.
    check = checker_.check({options_, *title.data, parts, leftOut, losses, latestYear});
    return unit;
}

std::optional<std::string> TitleUnits::shown(const SelectedTitle& title, QString& reason) {
    if (options_.mode == ExportMode::Sheet) {
        const std::optional<SheetLine> line = this->line(title, reason);
        if (!line)
            return std::nullopt;
        // The GBK line is converted to UTF-8 through Unicode for display, and it ends with "\n"
        // rather than the file's CR LF.
        return visibleText(gbk::toUnicode(line->text).toUtf8().toStdString()) + "\n";
    }
    const RecordParts* parts = record(title, reason);
    // A record the export writer refuses is not shown either, so the preview leaves out the same
    // titles the run does.
    if (!parts || !written(*parts, reason))
        return std::nullopt;
    std::string unused;  // the line form takes every record
    return lineForm_->record(*parts, unused);
}

const RecordParts* TitleUnits::record(const SelectedTitle& title, QString& reason) {
    // The first argument is 1 for the main catalogue and 2 otherwise.
    records_.CopyFindBianMaData(options_.mainCatalogue ? 1 : 2, title.code, *title.data);
    const RecordParts& parts = records_.parts();
    if (parts.failed()) {
        // A fixed fallback text is used when the builder fails without giving a reason.
        reason = records_.failureReason().empty() ? QStringLiteral("记录生成失败")
                                                  : QString::fromUtf8(records_.failureReason());
        return nullptr;
    }
    return &parts;
}

std::optional<std::string> TitleUnits::written(const RecordParts& parts, QString& reason) const {
    std::string refusal;
    // The writer fills `refusal` only when it returns nothing.
    std::optional<std::string> unit = writer_->record(parts, refusal);
    if (!unit)
        reason = QString::fromStdString(refusal);
    return unit;
}

std::optional<SheetLine> TitleUnits::line(const SelectedTitle& title, QString& reason) {
    // Only ValueError is turned into a reason; any other exception, such as a database failure,
    // propagates to the caller.
    try {
        if (std::optional<SheetLine> line = lines_.GetOneRecordForExcel(*title.data))
            return line;
        // An empty result means the title's row no longer exists.
        reason = QStringLiteral("书目记录已不存在");
    } catch (const ValueError& e) {
        reason = QString::fromUtf8(e.what());
    }
    return std::nullopt;
}
