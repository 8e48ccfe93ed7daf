/*
 * Turns the batch command's arguments into CliOptions and then applies them to an ExportForm.
 * parseArguments runs QCommandLineParser with the flags from defineFlags, and stops early on a
 * parse error, --help, --version or stray positional arguments. Otherwise readValues checks each
 * value and the combinations between them, and returns the first usage error it finds.
 * applyOptions takes a created form, sets only the controls the options name, and then runs the
 * form's click handlers so the shown and enabled states follow the new values.
 */
#include "cli/cliargs.h"

#include <QCommandLineParser>
#include <QRegularExpression>

#include "cli/cliflags.h"
#include "form/exportform.h"

namespace {

// The usage error of arguments the parser did not take, in the words of this command.
QString parseError(const QCommandLineParser& parser) {
    // Only the first unknown option is named, even when several were given.
    if (!parser.unknownOptionNames().isEmpty())
        return QStringLiteral("没有 --%1 这个选项").arg(parser.unknownOptionNames().constFirst());
    // Qt's text names the flag between quotes: "Missing value after '--output'.",
    // "Unexpected value after '--quiet=1'."
    const QString text = parser.errorText();
    // When the text has no quoted part, flag is empty and the message names no flag.
    const QString flag = QRegularExpression(QStringLiteral("'([^']*)'")).match(text).captured(1);
    if (text.startsWith(QLatin1String("Missing value")))
        return QStringLiteral("%1 后面缺少它的值").arg(flag);
    if (text.startsWith(QLatin1String("Unexpected value")))
        return QStringLiteral("%1 不带值").arg(flag.section(QLatin1Char('='), 0, 0));
    // Any other parser error is passed through in Qt's own words.
    return text;
}

std::optional<QDate> isoDate(const QString& text) {
    const QDate date = QDate::fromString(text, QStringLiteral("yyyy-MM-dd"));
    // With this format, a date that does not exist, such as 2024-02-30, is invalid and gives
    // nullopt.
    return date.isValid() ? std::optional<QDate>(date) : std::nullopt;
}

// The usage error of the flags' values, empty when they are fine.
QString readValues(const QCommandLineParser& parser, CliOptions& o) {
    // Gives nullopt when the flag is absent, which keeps an absent flag apart from a flag given
    // with an empty value.
    const auto value = [&](const char* name) -> std::optional<QString> {
        const QString key = QString::fromLatin1(name);
        return parser.isSet(key) ? std::optional<QString>(parser.value(key)) : std::nullopt;
    };
    const auto isSet = [&](const char* name) { return parser.isSet(QString::fromLatin1(name)); };

    o.source = value("source");
    o.user = value("user");
    o.password = value("password");
    // Both limits pass the same check and are written straight into o.limits; a rejected value
    // stays there, but the error is returned.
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
            return QStringLiteral("--format 只能是 marc、marcxml 或 csv");
        // marc leaves recordForm at its default, marcxml sets it, and csv only sets o.csv.
        o.csv = *format == QLatin1String("csv");
        if (*format == QLatin1String("marcxml"))
            o.recordForm = RecordForm::MarcXml;
    }
    // Checked after --format because the allowed encoding depends on it. The name is lower-cased
    // first, so UTF-8 is accepted. utf-8 with marc selects Iso2709Utf8; gbk with marc and utf-8
    // with marcxml change nothing.
    if (const auto encoding = value("encoding")) {
        const QString name = encoding->toLower();
        if (name != QLatin1String("gbk") && name != QLatin1String("utf-8"))
            return QStringLiteral("--encoding 只能是 gbk 或 utf-8");
        if (o.csv)
            return QStringLiteral("--encoding 只用于MARC记录，--format csv 的文件总是GBK编码");
        if (o.recordForm == RecordForm::MarcXml) {
            if (name == QLatin1String("gbk"))
                return QStringLiteral("--format marcxml 总是UTF-8编码，不能用 --encoding gbk");
        } else if (name == QLatin1String("utf-8")) {
            o.recordForm = RecordForm::Iso2709Utf8;
        }
    }
    if (const auto catalogue = value("catalogue")) {
        if (*catalogue != QLatin1String("main") && *catalogue != QLatin1String("shared"))
            return QStringLiteral("--catalogue 只能是 main（编目主库）或 shared（共享编目库）");
        o.mainCatalogue = *catalogue == QLatin1String("main");
    }
    // An unset --catalogue is nullopt and passes this check; only an explicit shared is refused
    // with csv.
    if (o.csv && o.mainCatalogue == false)
        return QStringLiteral("--format csv 只能导出编目主库");
    if (isSet("from") != isSet("to"))
        return QStringLiteral("--from 和 --to 要一起给出");
    if (isSet("from")) {
        // Dereferencing is sound here because both --from and --to are known to be set.
        o.from = isoDate(*value("from"));
        o.to = isoDate(*value("to"));
        if (!o.from || !o.to)
            return QStringLiteral("--from 和 --to 的日期要写成 yyyy-mm-dd，例如 2024-06-30");
    }
    if (const auto basis = value("date-basis")) {
        if (*basis != QLatin1String("copies") && *basis != QLatin1String("catalogue"))
            return QStringLiteral(
                "--date-basis 只能是 copies（条码登记日期）或 catalogue（书目编目日期）");
        o.copyDates = *basis == QLatin1String("copies");
    }
    if (const auto classes = value("classes")) {
        const QString letters = classes->toUpper();
        // Letters are upper-cased first, so --classes abc selects A, B and C.
        for (QChar c : letters) {
            if (c < QLatin1Char('A') || c > QLatin1Char('Z'))
                return QStringLiteral("--classes 只能是字母 A 到 Z");
            if (ExportForm::isHiddenCategory(char(c.unicode())))
                return QStringLiteral("--classes 不能选 L、M、W、Y，窗口里也没有这几类");
        }
        o.classes = letters;
    }
    if (const auto stores = value("stores")) {
        QStringList ids;
        // Empty pieces from ',,' or a trailing comma are dropped. The ids are only trimmed here;
        // applyOptions matches them against the form's stores.
        for (const QString& id : stores->split(QLatin1Char(','), Qt::SkipEmptyParts))
            ids << id.trimmed();
        o.stores = ids;
    }
    if (const auto barcodes = value("barcodes")) {
        // Splits at the first colon; either side may be empty, so '100:' gives an empty end
        // barcode.
        const qsizetype colon = barcodes->indexOf(QLatin1Char(':'));
        if (colon < 0)
            return QStringLiteral("--barcodes 要写成 起始条码:终止条码");
        o.barcodeFrom = barcodes->left(colon);
        o.barcodeTo = barcodes->mid(colon + 1);
    }
    o.anyLengthRange = isSet("any-length-range");
    if (const auto length = value("barcode-length")) {
        bool ok = false;
        const int n = length->toInt(&ok);
        if (!ok || n < 1 || n > 12)
            return QStringLiteral("--barcode-length 只能是 1 到 12 的数字");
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
    // Any text other than default or institution is taken as the agency's name, with code 2.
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
        // Text that is not a number fails through ok; a number below 1 is refused.
        if (!ok || *o.preview < 1)
            return QStringLiteral("--preview 要给出预览的种数，至少为 1");
        if (o.dryRun)
            return QStringLiteral("--preview 和 --dry-run 不能一起用");
    }
    o.check = isSet("check");
    if (o.check) {
        if (o.dryRun || o.preview)
            return QStringLiteral("--check 和 --dry-run、--preview 不能一起用");
        if (o.csv)
            return QStringLiteral("--check 检查的是MARC记录，和 --format csv 不能一起用");
    }
    // The shared catalogue has no copies: a flag about copies would be ignored without a word.
    if (o.mainCatalogue == false) {
        for (const char* copyFlag :
             {"stores", "barcodes", "barcode-length", "per-copy", "905e", "purchase-price"}) {
            if (isSet(copyFlag))
                return QStringLiteral("--catalogue shared 和 --%1 不能一起用：共享编目库没有复本")
                    .arg(QLatin1StringView(copyFlag));
        }
    }
    o.stats = isSet("stats");
    o.quiet = isSet("quiet");
    // An output of only spaces counts as missing; --dry-run, --preview and --check need no file.
    if (o.output.trimmed().isEmpty() && !o.dryRun && !o.preview && !o.check)
        return QStringLiteral(
            "要用 --output 给出导出文件名（只看不写时用 --dry-run 或 --preview）");
    return {};
}

}  // namespace

ParsedArguments parseArguments(const QStringList& arguments) {
    ParsedArguments parsed;
    QCommandLineParser parser;
    defineFlags(parser);
    if (!parser.parse(arguments)) {
        parsed.error = parseError(parser);
        return parsed;
    }
    if (parser.isSet(QStringLiteral("help"))) {
        parsed.options.help = true;
        return parsed;
    }
    if (parser.isSet(QStringLiteral("version"))) {
        parsed.options.version = true;
        return parsed;
    }
    if (!parser.positionalArguments().isEmpty()) {
        parsed.error = QStringLiteral("多余的参数：%1（文件名要跟在 --output 后面）")
                           .arg(parser.positionalArguments().constFirst());
        return parsed;
    }
    // The options may be partly filled when an error is returned, because readValues writes them
    // as it checks.
    parsed.error = readValues(parser, parsed.options);
    return parsed;
}

QString applyOptions(const CliOptions& o, ExportForm& form) {
    // CSV selects the main catalogue. readValues already refuses csv with an explicit shared, so
    // the catalogue step below can only select main again.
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
        // ckAll is unticked so the date range takes effect.
        form.dtBegin.value.setDate(*o.from);
        form.dtEnd.value.setDate(*o.to);
    }
    if (o.copyDates)
        form.selectDateBasis(*o.copyDates);
    if (o.classes) {
        form.cbBookAll.ticked = false;
        // Each of the 26 letters is ticked only when it is in the list, so any class not named
        // ends up unticked.
        for (char letter = 'A'; letter <= 'Z'; ++letter)
            form.category(letter).ticked = o.classes->contains(QLatin1Char(letter));
    }
    if (o.stores) {
        form.cbShuKuAll.ticked = false;
        for (StoreItem& item : form.lstShuKu.items)
            item.ticked = false;
        // Each id must match at least one store's storeIdOf as decimal text, so '07' never matches
        // store 7. Every store with a matching id is ticked.
        for (const QString& id : *o.stores) {
            bool found = false;
            for (StoreItem& item : form.lstShuKu.items) {
                if (QString::number(ExportForm::storeIdOf(item.text)) == id)
                    item.ticked = found = true;
            }
            if (!found)
                return QStringLiteral("--stores：没有编号为 %1 的书库").arg(id);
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
        // The selected index is set to the length itself.
        form.cbOnlyLen.selectedIndex = *o.barcodeLength;
    }
    // The group is opened only when it is hidden and one of its options is wanted.
    if ((o.barcodeLength || o.perCopy || o.with905e) && !form.grpBar.shown)
        form.toggleBarcodeLengthGroup(96);
    // Either --per-copy or --905e ticks cb905, and --905e also ticks cb905e.
    form.cb905.ticked = o.perCopy || o.with905e;
    form.cb905e.ticked = o.with905e;
    if (o.noHoldings)
        form.cbTiaoma.ticked = false;
    if (o.allCopies)
        form.cbOkBook.ticked = false;
    if (o.purchasePrice)
        form.cbTmPrice.ticked = true;
    // These two are always written, so without their flags they are set to false whatever the
    // form's default.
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
