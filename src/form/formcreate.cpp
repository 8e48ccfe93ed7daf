/*
 * Fills the freshly built window from the database through one query object, so each step opens,
 * reads and closes it before the next one starts. In order, it sets the dates to now, disables the
 * shown category boxes and lists the stores. It then reads the MARC-edit setting, puts the
 * institution name in the caption, builds the default file name, sizes the store group, probes
 * three columns of lib_tiaoma and picks the 801 agency. A throwing step leaves the earlier ones in
 * place.
 */
#include "common/gbk.h"
#include "common/textdate.h"
#include "db/database.h"
#include "form/exportform.h"

namespace {

// Same order as the probes array in FormCreate, which pairs each name with its flag by index.
const char* const kProbeColumns[3] = {"tm_price", "tm_cengjia", "tm_dianzi_id"};

bool probeColumn(Query& q, const char* column) {
    q.open(std::string("select name from syscolumns where name='") + column +
           "' and id in (select id from sysobjects where name = 'lib_tiaoma')");
    const bool found = q.next();
    q.close();
    return found;
}

}  // namespace

void ExportForm::FormCreate(Database& db, const QDateTime& now, const QString& folder, int dpi) {
    auto qrTmp = db.query();

    dtBegin.value = now;
    dtEnd.value = now;
    // Only letters the window shows are disabled; hidden letters keep their start state.
    for (char letter = 'A'; letter <= 'Z'; ++letter) {
        if (!isHiddenCategory(letter))
            category(letter).enabled = false;
    }

    qrTmp->open("select * from lib_cunfang order by cf_id");
    lstShuKu.items.clear();
    while (qrTmp->next()) {
        // Item text is "id.name": cf_id 3 with place "总库" gives "3.总库", which storeIdOf reads back
        // as 3.
        lstShuKu.items.push_back({QString::number(qrTmp->integer("cf_id")) + QLatin1Char('.') +
                                      gbk::toUnicode(gbk::trimmed(qrTmp->text("cf_place"))),
                                  false});
    }
    qrTmp->close();

    // Reset first so that an empty lib_canshub leaves "0"; snapshot treats only "1" as editing
    // allowed.
    marcEditSetting = QStringLiteral("0");
    qrTmp->open("select cs_canusemarcedit from lib_canshub");
    if (qrTmp->next())
        marcEditSetting = gbk::toUnicode(qrTmp->text("cs_canusemarcedit"));
    qrTmp->close();

    qrTmp->open("select top 1 re_school from lib_regs");
    if (qrTmp->next()) {
        caption = QStringLiteral("导出标准CNMARC格式   [") +
                  gbk::toUnicode(gbk::trimmed(qrTmp->text("re_school"))) +
                  QStringLiteral("]     F10-Excel F11-左补");
    }
    qrTmp->close();

    // The folder is joined without a separator, so it must already end with one.
    const QString fileName =
        QStringLiteral("Book") + QString::fromStdString(textdate::ymd(now.date())) + ".txt";
    edFileName.caption = folder + fileName;
    sdFileName.fileName = fileName;
    sdFileName.initialDir = folder;

    applyStoreGroupHeights(dpi);

    bool* const probes[3] = {&hasTmPrice, &hasTmCengjia, &hasTmDianziId};
    for (int i = 0; i < 3; ++i) {
        *probes[i] = probeColumn(*qrTmp, kProbeColumns[i]);
        // Set right after the price probe because the box is only shown when the column exists and
        // the main catalogue is ticked.
        if (i == 0)
            cbTmPrice.shown = hasTmPrice && cbBianMa.ticked;
    }

    qrTmp->open("select re_school from lib_regs");
    if (qrTmp->next()) {
        // With an institution row, rbR801B is selected and its hint holds the name, which
        // cataloguingAgency writes as the agency.
        select801(1);
        rbR801B.hint = gbk::toUnicode(gbk::trimmed(qrTmp->text("re_school")));
    }
    qrTmp->close();
}
