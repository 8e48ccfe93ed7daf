#include "cli/cliargs.h"

#include <QCommandLineParser>

#include "form/exportform.h"

namespace {

struct Flag {
    const char* name;
    const char* valueName;  // nullptr for a switch
    const char* help;       // what it does, and the window state it stands for
};

const Flag kFlags[] = {
    {"source", "NAME",
     "data source for this run: sqlite:PATH, an ODBC data-source name or an ODBC connection "
     "string (default: the stored connection parameters, as the window uses)"},
    {"user", "U", "database user for this run (default: the stored one)"},
    {"password", "P", "database password for this run (default: the stored one)"},
    {"login-timeout", "SECONDS",
     "连接数据库时最多等待的秒数 (默认 15)。 数据库服务器在这段时间内没有应答， "
     "就停止并报告连接超时"},
    {"timeout", "SECONDS",
     "导出时数据库服务器最多可以多少秒不送来数据 (默认 300)。 超过就停止并报告超时， "
     "不写任何文件"},
    {"output", "FILE", "output file, 文件名 (edFileName); required unless --dry-run"},
    {"format", "marc|marcxml|csv",
     "marc: 导出MARC数据, ISO 2709 records; marcxml: the same records as MARCXML (UTF-8), the "
     "save dialog's type MARCXML (UTF-8); csv: 导出Excel数据, one line per title (caption of "
     "bbtExport, as F10 switches it; csv selects the main catalogue)"},
    {"encoding", "gbk|utf-8",
     "the ISO 2709 records' encoding, the save dialog's type CNMARC ISO 2709 (GBK) or (UTF-8); "
     "default gbk"},
    {"catalogue", "main|shared", "main: 编目主库 (cbBianMa); shared: 共享编目库 (cbFreeBM)"},
    {"from", "DATE", "first day yyyy-mm-dd: 全部时间段 (ckAll) unticked, dtBegin; needs --to"},
    {"to", "DATE", "last day yyyy-mm-dd: dtEnd; needs --from"},
    {"date-basis", "copies|catalogue",
     "copies: 条码登记日期 (rbInitDate); catalogue: 书目编目日期 (rbBMDate)"},
    {"classes", "LETTERS",
     "全部类别的图书 (cbBookAll) unticked, the boxes cbA..cbZ of these letters ticked and the "
     "others unticked; L, M, W and Y cannot be ticked"},
    {"stores", "ID,ID",
     "全部书库 (cbShuKuAll) unticked, these stores of 图书书库 (lstShuKu) ticked"},
    {"barcodes", "FROM:TO", "条码段 全部 (cbBarAll) unticked, edBarBegin FROM, edBarEnd TO"},
    {"any-length-range", nullptr,
     "等长 (cbBarLen) unticked: the range bounds may differ in length"},
    {"barcode-length", "N",
     "only barcodes of length N (1-12): cbLen ticked, cbOnlyLen 条码长度 N; shows grpBar (F11)"},
    {"per-copy", nullptr,
     "重复905，增加906 (cb905) ticked: one 905 per copy and a 906; shows grpBar (F11)"},
    {"905e", nullptr,
     "905e含分类号/种次号 (cb905e) ticked, together with cb905; shows grpBar (F11)"},
    {"no-holdings", nullptr, "并导出馆藏信息 (cbTiaoma) unticked"},
    {"all-copies", nullptr, "仅正常图书 (cbOkBook) unticked"},
    {"purchase-price", nullptr, "导出采购价 (cbTmPrice) ticked"},
    {"isbn-only", nullptr, "只导出非空ISBN (cbISBN) ticked"},
    {"usage-counts", nullptr, "图书推荐数据 (cbGuan) ticked"},
    {"barcode-prefix", "TEXT", "条码左补字符 (edBarLeft)"},
    {"agency", "default|institution|NAME",
     "801字段: default 默认 (rbR801A), institution 单位 (rbR801B), or 指定 (rbR801C) with "
     "edR801 NAME"},
    {"dry-run", nullptr,
     "print the selection statement and the number of titles it selects; "
     "write nothing"},
    {"preview", "N",
     "print the first N titles of the selection on stdout as the window's 预览 shows them "
     "(records in line form, the reason for a title that would not be written); write nothing"},
    {"stats", nullptr,
     "after the run, one line on stderr: titles, copies, written, not written, "
     "statements executed, seconds"},
    {"quiet", nullptr, "no progress on stderr"},
    {"help", nullptr, "this text"},
};

const char* const kDescription =
    "Exports the catalogue as the export window does, without a window. Every flag sets one "
    "state of the window; everything else keeps the window's default.\n"
    "Exit codes: 0 every selected title was written (or previewed); 3 the run finished but some "
    "titles were not written (listed on stderr); 1 the run stopped with a message, no selected "
    "title could be written (listed on stderr), or it could not connect; 2 usage error; 130, "
    "143, 129 stopped by Ctrl-C, SIGTERM or SIGHUP (nothing is written; an earlier file stays as "
    "it was).";

void defineFlags(QCommandLineParser& parser) {
    parser.setApplicationDescription(QString::fromUtf8(kDescription));
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    for (const Flag& flag : kFlags) {
        parser.addOption(
            flag.valueName
                ? QCommandLineOption(QString::fromLatin1(flag.name), QString::fromUtf8(flag.help),
                                     QString::fromLatin1(flag.valueName))
                : QCommandLineOption(QString::fromLatin1(flag.name), QString::fromUtf8(flag.help)));
    }
}

std::optional<QDate> isoDate(const QString& text) {
    const QDate date = QDate::fromString(text, QStringLiteral("yyyy-MM-dd"));
    return date.isValid() ? std::optional<QDate>(date) : std::nullopt;
}

// The usage error of the flags' values, empty when they are fine.
QString readValues(const QCommandLineParser& parser, CliOptions& o) {
    const auto value = [&](const char* name) -> std::optional<QString> {
        const QString key = QString::fromLatin1(name);
        return parser.isSet(key) ? std::optional<QString>(parser.value(key)) : std::nullopt;
    };
    const auto isSet = [&](const char* name) { return parser.isSet(QString::fromLatin1(name)); };

    o.source = value("source");
    o.user = value("user");
    o.password = value("password");
    for (const auto& [flag, seconds] : {std::pair{"login-timeout", &o.limits.loginSeconds},
                                        std::pair{"timeout", &o.limits.statementSeconds}}) {
        if (const auto given = value(flag)) {
            bool ok = false;
            *seconds = given->toInt(&ok);
            if (!ok || *seconds < 1 || *seconds > 86400)
                return QStringLiteral("--%1 需要 1 到 86400 之间的秒数").arg(QLatin1String(flag));
        }
    }
    o.output = value("output").value_or(QString());
    if (const auto format = value("format")) {
        if (*format != QLatin1String("marc") && *format != QLatin1String("marcxml") &&
            *format != QLatin1String("csv"))
            return QStringLiteral("--format takes marc, marcxml or csv");
        o.csv = *format == QLatin1String("csv");
        if (*format == QLatin1String("marcxml"))
            o.recordForm = RecordForm::MarcXml;
    }
    if (const auto encoding = value("encoding")) {
        const QString name = encoding->toLower();
        if (name != QLatin1String("gbk") && name != QLatin1String("utf-8"))
            return QStringLiteral("--encoding takes gbk or utf-8");
        if (o.csv)
            return QStringLiteral("--encoding is for the MARC records; --format csv is GBK");
        if (o.recordForm == RecordForm::MarcXml) {
            if (name == QLatin1String("gbk"))
                return QStringLiteral("--format marcxml is UTF-8");
        } else if (name == QLatin1String("utf-8")) {
            o.recordForm = RecordForm::Iso2709Utf8;
        }
    }
    if (const auto catalogue = value("catalogue")) {
        if (*catalogue != QLatin1String("main") && *catalogue != QLatin1String("shared"))
            return QStringLiteral("--catalogue takes main or shared");
        o.mainCatalogue = *catalogue == QLatin1String("main");
    }
    if (o.csv && o.mainCatalogue == false)
        return QStringLiteral("--format csv exports the main catalogue only");
    if (isSet("from") != isSet("to"))
        return QStringLiteral("--from and --to go together");
    if (isSet("from")) {
        o.from = isoDate(*value("from"));
        o.to = isoDate(*value("to"));
        if (!o.from || !o.to)
            return QStringLiteral("--from and --to take dates as yyyy-mm-dd");
    }
    if (const auto basis = value("date-basis")) {
        if (*basis != QLatin1String("copies") && *basis != QLatin1String("catalogue"))
            return QStringLiteral("--date-basis takes copies or catalogue");
        o.copyDates = *basis == QLatin1String("copies");
    }
    if (const auto classes = value("classes")) {
        const QString letters = classes->toUpper();
        for (QChar c : letters) {
            if (c < QLatin1Char('A') || c > QLatin1Char('Z'))
                return QStringLiteral("--classes takes letters A to Z");
            if (ExportForm::isHiddenCategory(char(c.unicode())))
                return QStringLiteral("--classes: the window cannot tick L, M, W or Y");
        }
        o.classes = letters;
    }
    if (const auto stores = value("stores")) {
        QStringList ids;
        for (const QString& id : stores->split(QLatin1Char(','), Qt::SkipEmptyParts))
            ids << id.trimmed();
        o.stores = ids;
    }
    if (const auto barcodes = value("barcodes")) {
        const qsizetype colon = barcodes->indexOf(QLatin1Char(':'));
        if (colon < 0)
            return QStringLiteral("--barcodes takes FROM:TO");
        o.barcodeFrom = barcodes->left(colon);
        o.barcodeTo = barcodes->mid(colon + 1);
    }
    o.anyLengthRange = isSet("any-length-range");
    if (const auto length = value("barcode-length")) {
        bool ok = false;
        const int n = length->toInt(&ok);
        if (!ok || n < 1 || n > 12)
            return QStringLiteral("--barcode-length takes a number from 1 to 12");
        o.barcodeLength = n;
    }
    o.perCopy = isSet("per-copy");
    o.with905e = isSet("905e");
    o.noHoldings = isSet("no-holdings");
    o.allCopies = isSet("all-copies");
    o.purchasePrice = isSet("purchase-price");
    o.isbnOnly = isSet("isbn-only");
    o.usageCounts = isSet("usage-counts");
    o.barcodePrefix = value("barcode-prefix");
    if (const auto agency = value("agency")) {
        if (*agency == QLatin1String("default")) {
            o.agency = 0;
        } else if (*agency == QLatin1String("institution")) {
            o.agency = 1;
        } else {
            o.agency = 2;
            o.agencyName = *agency;
        }
    }
    o.dryRun = isSet("dry-run");
    if (const auto preview = value("preview")) {
        bool ok = false;
        o.preview = preview->toLong(&ok);
        if (!ok || *o.preview < 1)
            return QStringLiteral("--preview takes a number of titles, 1 or more");
        if (o.dryRun)
            return QStringLiteral("--preview and --dry-run do not go together");
    }
    // The shared catalogue has no copies: a flag about copies would be ignored without a word.
    if (o.mainCatalogue == false) {
        for (const char* copyFlag :
             {"stores", "barcodes", "barcode-length", "per-copy", "905e", "purchase-price"}) {
            if (isSet(copyFlag))
                return QStringLiteral("--catalogue shared 不能与 --%1 同时使用：共享编目库没有复本")
                    .arg(QLatin1StringView(copyFlag));
        }
    }
    o.stats = isSet("stats");
    o.quiet = isSet("quiet");
    if (o.output.trimmed().isEmpty() && !o.dryRun && !o.preview)
        return QStringLiteral("--output FILE is required (or --dry-run, --preview)");
    return {};
}

}  // namespace

ParsedArguments parseArguments(const QStringList& arguments) {
    ParsedArguments parsed;
    QCommandLineParser parser;
    defineFlags(parser);
    if (!parser.parse(arguments)) {
        parsed.error = parser.errorText();
        return parsed;
    }
    if (parser.isSet(QStringLiteral("help"))) {
        parsed.options.help = true;
        return parsed;
    }
    if (!parser.positionalArguments().isEmpty()) {
        parsed.error = QStringLiteral("unexpected argument: ") + parser.positionalArguments()[0];
        return parsed;
    }
    parsed.error = readValues(parser, parsed.options);
    return parsed;
}

QString helpText() {
    QCommandLineParser parser;
    defineFlags(parser);
    return parser.helpText();
}

QString applyOptions(const CliOptions& o, ExportForm& form) {
    if (o.csv) {
        // What F10 does, apart from the file name, which --output gives.
        form.bbtExport.caption = ExportForm::kSheetMode;
        form.cbFreeBM.enabled = false;
        form.selectCatalogue(true);
    } else
        form.selectRecordForm(o.recordForm);
    if (o.mainCatalogue)
        form.selectCatalogue(*o.mainCatalogue);
    if (o.from) {
        form.ckAll.ticked = false;
        form.dtBegin.value.setDate(*o.from);
        form.dtEnd.value.setDate(*o.to);
    }
    if (o.copyDates)
        form.selectDateBasis(*o.copyDates);
    if (o.classes) {
        form.cbBookAll.ticked = false;
        for (char letter = 'A'; letter <= 'Z'; ++letter)
            form.category(letter).ticked = o.classes->contains(QLatin1Char(letter));
    }
    if (o.stores) {
        form.cbShuKuAll.ticked = false;
        for (StoreItem& item : form.lstShuKu.items)
            item.ticked = false;
        for (const QString& id : *o.stores) {
            bool found = false;
            for (StoreItem& item : form.lstShuKu.items) {
                if (QString::number(ExportForm::storeIdOf(item.text)) == id)
                    item.ticked = found = true;
            }
            if (!found)
                return QStringLiteral("--stores: no store with the id ") + id;
        }
    }
    if (o.barcodeFrom) {
        form.cbBarAll.ticked = false;
        form.edBarBegin.caption = *o.barcodeFrom;
        form.edBarEnd.caption = *o.barcodeTo;
    }
    if (o.anyLengthRange)
        form.cbBarLen.ticked = false;
    if (o.barcodeLength) {
        form.cbLen.ticked = true;
        form.cbOnlyLen.selectedIndex = *o.barcodeLength;
    }
    if ((o.barcodeLength || o.perCopy || o.with905e) && !form.grpBar.shown)
        form.toggleBarcodeLengthGroup(96);
    form.cb905.ticked = o.perCopy || o.with905e;
    form.cb905e.ticked = o.with905e;
    if (o.noHoldings)
        form.cbTiaoma.ticked = false;
    if (o.allCopies)
        form.cbOkBook.ticked = false;
    if (o.purchasePrice)
        form.cbTmPrice.ticked = true;
    form.cbISBN.ticked = o.isbnOnly;
    form.cbGuan.ticked = o.usageCounts;
    if (o.barcodePrefix)
        form.edBarLeft.caption = *o.barcodePrefix;
    if (o.agency) {
        form.select801(*o.agency);
        if (*o.agency == 2)
            form.edR801.caption = o.agencyName;
    }
    if (!o.output.isEmpty())
        form.edFileName.caption = o.output;

    // The shown and enabled states follow from the values, as the window's rules give them.
    form.cbBianMaClick();
    form.cbBookAllClick();
    form.cbShuKuAllClick();
    form.cbBarAllClick();
    form.cbLenClick();
    return {};
}
