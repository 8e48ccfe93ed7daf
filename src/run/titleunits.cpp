#include "run/titleunits.h"

#include "common/gbk.h"
#include "db/database.h"
#include "db/dberror.h"
#include "marc/codetables.h"
#include "marc/lookups.h"
#include "marc/recordtext.h"

namespace {

// The look-ups the record building uses during a run; the one place that chooses them.
std::unique_ptr<Lookups> runLookups(Database& db, LookupMode mode) {
    if (mode == LookupMode::PerCall)
        return makeQueryLookups(db);
    return makeTableLookups(db);
}

}  // namespace

TitleUnits::TitleUnits(const ExportOptions& options, Database& db, RunState& run,
                       LookupMode lookups)
    : TitleUnits(options, run, runLookups(db, lookups)) {}

TitleUnits::TitleUnits(const ExportOptions& options, RunState& run,
                       std::unique_ptr<Lookups> lookups)
    : options_(options),
      lookups_(std::move(lookups)),
      records_(options, run, *lookups_),
      lines_(options, run, *lookups_),
      writer_(makeRecordWriter(options.recordForm)),
      lineForm_(makeLineFormWriter(options.recordForm)) {}

TitleUnits::~TitleUnits() = default;

std::string TitleUnits::header() const {
    return options_.mode == ExportMode::Marc ? writer_->header() : spreadsheetHeader() + "\r\n";
}

std::string TitleUnits::footer() const {
    return options_.mode == ExportMode::Marc ? writer_->footer() : std::string();
}

std::optional<std::string> TitleUnits::unit(const SelectedTitle& title, QString& reason) {
    if (options_.mode == ExportMode::Sheet) {
        std::optional<std::string> unit = line(title, reason);
        if (unit)
            *unit += "\r\n";
        return unit;
    }
    const RecordParts* parts = record(title, reason);
    return parts ? written(*parts, reason) : std::nullopt;
}

std::optional<std::string> TitleUnits::shown(const SelectedTitle& title, QString& reason) {
    if (options_.mode == ExportMode::Sheet) {
        const std::optional<std::string> unit = line(title, reason);
        if (!unit)
            return std::nullopt;
        return visibleText(gbk::toUnicode(*unit).toUtf8().toStdString()) + "\n";
    }
    const RecordParts* parts = record(title, reason);
    if (!parts || !written(*parts, reason))
        return std::nullopt;
    std::string unused;  // the line form takes every record
    return lineForm_->record(*parts, unused);
}

bool TitleUnits::sawNonNumericOrder() const {
    return lookups_->sawNonNumericOrder();
}

std::unique_ptr<TitleUnits> TitleUnits::readAhead(RunState& run) {
    std::unique_ptr<Lookups> twin = lookups_->readAhead();
    if (!twin)
        return nullptr;
    return std::unique_ptr<TitleUnits>(new TitleUnits(options_, run, std::move(twin)));
}

const RecordParts* TitleUnits::record(const SelectedTitle& title, QString& reason) {
    records_.CopyFindBianMaData(options_.mainCatalogue ? 1 : 2, title.code, *title.data);
    const RecordParts& parts = records_.parts();
    if (parts.failed()) {
        reason = records_.failureReason().empty() ? QStringLiteral("记录生成失败")
                                                  : QString::fromUtf8(records_.failureReason());
        return nullptr;
    }
    return &parts;
}

std::optional<std::string> TitleUnits::written(const RecordParts& parts, QString& reason) const {
    std::string refusal;
    std::optional<std::string> unit = writer_->record(parts, refusal);
    if (!unit)
        reason = QString::fromStdString(refusal);
    return unit;
}

std::optional<std::string> TitleUnits::line(const SelectedTitle& title, QString& reason) {
    try {
        if (std::optional<std::string> unit = lines_.GetOneRecordForExcel(*title.data))
            return unit;
        reason = QStringLiteral("书目记录已不存在");
    } catch (const ValueError& e) {
        reason = QString::fromUtf8(e.what());
    }
    return std::nullopt;
}
