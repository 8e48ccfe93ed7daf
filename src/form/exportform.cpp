/*
 * Holds the export window's controls as plain data and applies the rules that tie them together.
 * Each Control carries a caption, visibility, enabled and ticked state. The click handlers
 * recompute the dependent controls from the current ticks. The file-type helpers keep the file
 * name's extension, the save dialog's filter and the chosen output form in agreement; they rely on
 * the first OutputForm values matching RecordForm and the order of kRecordFileTypes. setRunning
 * saves the enabled state of the option controls when a run starts and restores it when the run
 * ends, and while a run is on FormKeyUp ignores F10 and F11.
 */
#include "form/exportform.h"

#include <QDir>
#include <QFileInfo>
#include <algorithm>
#include <iterator>

#include "common/gbk.h"

namespace {

// Indexed by letter - 'A'. The entries that hold only a letter belong to L, M, W and Y, the
// letters isHiddenCategory hides.
const char* const kCategoryCaptions[26] = {
    "A.马列毛邓",   "B.哲学、宗教", "C.社会科学",   "D.政治、法律", "E.军 事",      "F.经 济",
    "G.文化、科学", "H.语言文字",   "I.文 学",      "J.艺术",       "K.历史、地理", "L.",
    "M.",           "N.自然科学",   "O.数理、化学", "P.天文、地理", "Q.生物科学",   "R.医药、卫生",
    "S.农业科学",   "T.工业技术",   "U.交通运输",   "V.航空、航天", "W.",           "X.环境科学",
    "Y.",           "Z.综合性图书"};

// Controls are shown, enabled and unticked unless the caller says otherwise.
Control make(const char* caption, bool shown = true, bool enabled = true, bool ticked = false) {
    Control c;
    c.caption = QString::fromUtf8(caption);
    c.shown = shown;
    c.enabled = enabled;
    c.ticked = ticked;
    return c;
}

struct FileType {
    const char* name;      // as the save dialog lists it
    const char* formName;  // as messages and the summary name the form
    const char* patterns;  // the first one's extension is what a new name gets
};

// The save dialog's file types in MARC mode, one per record form, in the order of RecordForm.
const FileType kRecordFileTypes[] = {
    {"CNMARC ISO 2709 (GBK)", "CNMARC ISO 2709 (GBK)", "*.txt;*.iso"},
    {"CNMARC ISO 2709 (UTF-8)", "CNMARC ISO 2709 (UTF-8)", "*.iso;*.mrc"},
    {"MARCXML (UTF-8)", "MARCXML", "*.xml"},
};
const FileType kSheetFileType = {"Excel数据", "Excel数据 (CSV)", "*.csv"};

// Gives "description (patterns)|patterns", for example "MARCXML (UTF-8) (*.xml)|*.xml". Joined
// with '|', the filter alternates descriptions and patterns.
QString filterEntry(const FileType& type) {
    const QString patterns = QString::fromUtf8(type.patterns);
    return QString::fromUtf8(type.name) + QStringLiteral(" (") + patterns + QStringLiteral(")|") +
           patterns;
}

// "*.txt" of "*.txt;*.iso".
QString firstPattern(const FileType& type) {
    // A pattern list without ';' is returned whole.
    return QString::fromUtf8(type.patterns).section(QLatin1Char(';'), 0, 0);
}

// Any value other than Sheet is used as an index into kRecordFileTypes, so the record forms must
// keep its order.
const FileType& fileType(OutputForm form) {
    return form == OutputForm::Sheet ? kSheetFileType : kRecordFileTypes[std::size_t(form)];
}

const FileType& recordFileType(RecordForm form) {
    return kRecordFileTypes[std::size_t(form)];
}

// Where the file's own name begins, after the folders (either separator).
qsizetype baseNameStart(const QString& path) {
    // lastIndexOf gives -1 for a missing separator, so a bare name starts at 0, and "C:\Book"
    // starts at 3.
    return std::max(path.lastIndexOf(QLatin1Char('/')), path.lastIndexOf(QLatin1Char('\\'))) + 1;
}

// "xml" of "/out/gui.20k.xml"; empty for a name without one.
QString extensionOf(const QString& path) {
    // The dot must lie after the start of the base name. ".profile" and "a.b/c" therefore have no
    // extension, while "out." has an empty one.
    const qsizetype dot = path.lastIndexOf(QLatin1Char('.'));
    return dot > baseNameStart(path) ? path.mid(dot + 1) : QString();
}

bool isIso2709(OutputForm form) {
    return form == OutputForm::Iso2709Gbk || form == OutputForm::Iso2709Utf8;
}

}  // namespace

const QString ExportForm::kDesignCaption =
    QStringLiteral("导出标准CNMARC格式 [2024.6]                          F10-Excel F11-左补");
const QString ExportForm::kMarcMode = QStringLiteral("导出MARC数据");
const QString ExportForm::kSheetMode = QStringLiteral("导出Excel数据");
const QString ExportForm::kStopCaption = QStringLiteral("停止导出");
const QString ExportForm::kPassword = QStringLiteral("wq");
const QString ExportForm::kPasswordPrompt = QStringLiteral("输入密码      ");

// The initial state is the main catalogue, all dates, all barcodes, all categories and all stores.
// The date editors, barcode bounds, letter boxes and store list start disabled because their "all"
// boxes are ticked. applyFileTypes runs last so the dialog matches the mode.
ExportForm::ExportForm() {
    caption = kDesignCaption;
    sdFileName.initialDir = QStringLiteral("D:\\");

    Label1 = make("文件名：");
    edFileName = make("C:\\Book");
    btFileName = make("浏览");

    Label2 = make("时间段：");
    Label3 = make("到");
    dtBegin.enabled = false;
    dtEnd.enabled = false;
    ckAll = make("全部时间段", true, true, true);

    GroupBox3 = make("导出数据库");
    cbBianMa = make("编目主库", true, true, true);
    cbFreeBM = make("共享编目库");

    palBar = make("");
    Label5 = make("条码段：");
    edBarBegin = make("", true, false);
    Label6 = make("到");
    edBarEnd = make("", true, false);
    cbBarAll = make("全部", true, true, true);
    cbBarLen = make("等长", false, true, true);

    GroupBox1 = make("类别");
    cbBookAll = make("全部类别的图书", true, true, true);
    btNot = make("反选", false);
    // Visible letters start ticked but disabled. Hidden letters start unticked, and the category
    // rules never touch them.
    for (char letter = 'A'; letter <= 'Z'; ++letter) {
        const bool hidden = isHiddenCategory(letter);
        category(letter) = make(kCategoryCaptions[letter - 'A'], !hidden, false, !hidden);
    }

    grpShuKu.caption = QStringLiteral("图书书库");
    cbShuKuAll = make("全部书库", true, true, true);
    lstShuKu.enabled = false;

    cbGuan = make("图书推荐数据");
    cbGuan.hint = QStringLiteral("借阅量、预约量、推荐次数");
    cbISBN = make("只导出非空ISBN");
    Label4 = make("号的编目数据");
    cbTiaoma = make("并导出馆藏信息", true, true, true);
    rbInitDate = make("条码登记日期", false, true, true);
    rbBMDate = make("书目编目日期", false);
    cbOkBook = make("仅正常图书", true, true, true);
    cbTmPrice = make("导出采购价", false);
    cbTmPrice.hint = QStringLiteral("不打勾表示导出图书定价");
    cb905e = make("905e含分类号/种次号", false);
    cb905e.hint = QStringLiteral("打勾是Ormeld图书管理系统用的格式，是不标准的。");

    grpBar = make("", false);
    cb905 = make("重复905，增加906", true, true, true);
    cbLen = make("");
    cbOnlyLen.items << QStringLiteral("全部条码长度");
    for (int n = 1; n <= 12; ++n)
        cbOnlyLen.items << QStringLiteral("条码长度 %1").arg(n);
    // Index 12 is the item for length 12. It has no effect until cbLen is ticked, which also
    // enables the combo.
    cbOnlyLen.selectedIndex = 12;
    cbOnlyLen.enabled = false;

    Label7 = make("条码左补字符");
    edBarLeft = make("");

    Panel1 = make("");
    Label8 = make("801字段");
    rbR801A = make("默认", true, true, true);
    rbR801A.hint = QStringLiteral("Tarnvik");
    rbR801B = make("单位");
    rbR801C = make("指定");
    edR801 = make("");

    pgBar.shown = false;
    lbNum = make("lbNum", false);
    bbtExport = make("导出MARC数据");
    btPreview = make("预览");
    btCheck = make("检查");
    BitBtn2 = make("退出(&C)");
    applyFileTypes();
}

bool ExportForm::isHiddenCategory(char letter) {
    return letter == 'L' || letter == 'M' || letter == 'W' || letter == 'Y';
}

// Only the visible letters are enabled or disabled. The invert button is offered only while single
// letters can be chosen.
void ExportForm::cbBookAllClick() {
    const bool all = cbBookAll.ticked;
    for (char letter = 'A'; letter <= 'Z'; ++letter) {
        if (!isHiddenCategory(letter))
            category(letter).enabled = !all;
    }
    btNot.shown = !all;
}

// Only the visible letters are inverted, so the hidden ones stay unticked.
void ExportForm::btNotClick() {
    for (char letter = 'A'; letter <= 'Z'; ++letter) {
        if (!isHiddenCategory(letter))
            category(letter).ticked = !category(letter).ticked;
    }
}

// Everything is recomputed from the current ticks, so the order of earlier clicks does not matter.
// cbTiaoma.shown is set first, which makes the later "holdings && cbTiaoma.shown" the same as
// holdings on the main catalogue. The purchase-price box also needs hasTmPrice.
void ExportForm::cbBianMaClick() {
    const bool main = cbBianMa.ticked;
    const bool allDates = ckAll.ticked;
    const bool holdings = cbTiaoma.ticked;
    cbTiaoma.shown = main;
    dtBegin.enabled = !allDates;
    dtEnd.enabled = !allDates;
    rbInitDate.shown = main && !allDates && holdings && cbTiaoma.shown;
    rbBMDate.shown = rbInitDate.shown;
    cbOkBook.shown = main && holdings && cbTiaoma.shown;
    grpShuKu.shown = main;
    palBar.shown = main;
    cbTmPrice.shown = hasTmPrice && main;
}

void ExportForm::cbShuKuAllClick() {
    lstShuKu.enabled = !cbShuKuAll.ticked;
}

void ExportForm::cbBarAllClick() {
    edBarBegin.enabled = !cbBarAll.ticked;
    edBarEnd.enabled = !cbBarAll.ticked;
    cbBarLen.shown = !cbBarAll.ticked;
}

void ExportForm::cbLenClick() {
    cbOnlyLen.enabled = cbLen.ticked;
}

// Does nothing when the ticks already match. Otherwise both boxes are set as a pair, so exactly
// one is ticked, and the dependent controls are recomputed.
void ExportForm::selectCatalogue(bool main) {
    if (cbBianMa.ticked == main && cbFreeBM.ticked == !main)
        return;
    cbBianMa.ticked = main;
    cbFreeBM.ticked = !main;
    cbBianMaClick();
}

void ExportForm::selectDateBasis(bool copies) {
    rbInitDate.ticked = copies;
    rbBMDate.ticked = !copies;
}

// Exactly one 801 choice is ticked for 0, 1 or 2; any other value unticks all three.
void ExportForm::select801(int which) {
    rbR801A.ticked = which == 0;
    rbR801B.ticked = which == 1;
    rbR801C.ticked = which == 2;
}

// The return value says whether the key is F10 or F11, whatever happens after it. For F11, cb905e
// and the store heights are reapplied even when the password is wrong, but the group toggles only
// on a match. F10 asks for the password separately.
bool ExportForm::FormKeyUp(int key, const std::function<QString()>& askPassword, int dpi) {
    // A run reads the options it started with; the keys wait until it has ended.
    if (running_)
        return key == kF10 || key == kF11;
    if (key == kF11) {
        if (askPassword() == kPassword)
            toggleBarcodeLengthGroup(dpi);
        cb905e.shown = grpBar.shown;
        applyStoreGroupHeights(dpi);
    }
    if (key == kF10 && askPassword() == kPassword)
        switchExportMode();
    return key == kF10 || key == kF11;
}

void ExportForm::toggleBarcodeLengthGroup(int dpi) {
    grpBar.shown = !grpBar.shown;
    cb905e.shown = grpBar.shown;
    applyStoreGroupHeights(dpi);
}

// Scales design heights given at 96 dpi. With r = 144 and the group hidden, the store group is 144
// * 233 / 96 = 349 pixels, since integer division drops the half.
void ExportForm::applyStoreGroupHeights(int dpi) {
    const int r = effectiveDpi(dpi);
    grpShuKu.height = r * (grpBar.shown ? 177 : 233) / 96;
    lstShuKu.height = r * (grpBar.shown ? 139 : 193) / 96;
}

// The last three characters of the trimmed name are taken as the old extension, so "Book.txt"
// becomes "Book.csv". Spreadsheet mode forces the main catalogue and disables the other one.
void ExportForm::switchExportMode() {
    const QString name = gbk::trimmed(edFileName.caption);
    const QString shortened = name.left(std::max<qsizetype>(0, name.size() - 3));
    if (marcMode()) {
        bbtExport.caption = kSheetMode;
        edFileName.caption = shortened + QStringLiteral("csv");
        cbFreeBM.enabled = false;
        selectCatalogue(true);
    } else {
        bbtExport.caption = kMarcMode;
        // "txt" for the GBK records, the extension of the chosen form's type otherwise.
        edFileName.caption = shortened + firstPattern(recordFileType(recordForm)).mid(2);
        cbFreeBM.enabled = true;
    }
    applyFileTypes();
}

// filterIndex is zero-based and follows the order of RecordForm, which is also the order of
// kRecordFileTypes.
void ExportForm::applyFileTypes() {
    if (marcMode()) {
        QStringList entries;
        for (const FileType& type : kRecordFileTypes)
            entries << filterEntry(type);
        sdFileName.filter = entries.join(QLatin1Char('|'));
        sdFileName.filterIndex = int(recordForm);
        sdFileName.defaultExt = firstPattern(recordFileType(recordForm));
    } else {
        sdFileName.filter = filterEntry(kSheetFileType);
        sdFileName.filterIndex = 0;
        sdFileName.defaultExt = firstPattern(kSheetFileType);
    }
}

void ExportForm::selectRecordForm(RecordForm form) {
    recordForm = form;
    applyFileTypes();
}

// The folder is made absolute, cleaned and given native separators. The name keeps only its base
// name, given the form's extension.
void ExportForm::aimSaveDialog() {
    const QString name = gbk::trimmed(edFileName.caption);
    const qsizetype start = baseNameStart(name);
    // A name without a folder lies in the working folder, where the run would write it.
    const QString folder =
        QFileInfo(start > 0 ? name.left(start) : QStringLiteral(".")).absoluteFilePath();
    sdFileName.initialDir = QDir::toNativeSeparators(QDir::cleanPath(folder));
    sdFileName.fileName = withFormExtension(name.mid(start));
}

// fileType is the dialog's zero-based filter index. In MARC mode a valid index chooses the record
// form before the extension is applied; otherwise the index is ignored.
void ExportForm::chooseFile(const QString& name, int fileType) {
    if (marcMode() && fileType >= 0 && fileType < int(std::size(kRecordFileTypes)))
        selectRecordForm(RecordForm(fileType));
    edFileName.caption = withFormExtension(name);
    sdFileName.fileName = edFileName.caption;
}

OutputForm ExportForm::outputForm() const {
    return marcMode() ? OutputForm(recordForm) : OutputForm::Sheet;
}

QString ExportForm::formName(OutputForm form) {
    return QString::fromUtf8(fileType(form).formName);
}

// Returns the form the name's extension implies only when it differs from the chosen form. An
// unknown or missing extension leaves named empty, and empty never equals a form, so nullopt comes
// back. For example, in spreadsheet mode with the UTF-8 record form chosen, "a.mrc" implies
// Iso2709Utf8.
std::optional<OutputForm> ExportForm::otherFormOfName(const QString& name) const {
    const QString extension = extensionOf(gbk::trimmed(name)).toLower();
    const OutputForm chosen = outputForm();
    std::optional<OutputForm> named;
    if (extension == QLatin1String("xml")) {
        named = OutputForm::MarcXml;
    } else if (extension == QLatin1String("csv")) {
        named = OutputForm::Sheet;
    } else if (extension == QLatin1String("txt") || extension == QLatin1String("iso") ||
               extension == QLatin1String("mrc")) {
        // Either encoding fits an ISO 2709 name.
        if (isIso2709(chosen))
            return std::nullopt;
        named = recordForm == RecordForm::MarcXml ? OutputForm::Iso2709Gbk : OutputForm(recordForm);
    }
    if (named == chosen)
        return std::nullopt;
    return named;
}

// Empty when the extension agrees with the chosen form or implies none.
QString ExportForm::nameMismatch(const QString& name) const {
    if (!otherFormOfName(name))
        return {};
    return QStringLiteral("文件扩展名是.%1，但导出格式是 %2")
        .arg(extensionOf(gbk::trimmed(name)), outputFormName());
}

// An unknown extension is kept, so "out.dat" stays as it is. A conflicting, empty or missing one
// is replaced: with MARCXML chosen, "out.csv", "out." and "out" all become "out.xml".
QString ExportForm::withFormExtension(const QString& name) const {
    const QString extension = extensionOf(name);
    if (!extension.isEmpty() && !otherFormOfName(name))
        return name;
    QString base = name.left(name.size() - extension.size());
    if (base.endsWith(QLatin1Char('.')))
        base.chop(1);
    return base + firstPattern(fileType(outputForm())).mid(1);
}

// switchExportMode rewrites the file name, so the caption is saved first and restored afterwards.
// The record form is chosen before any mode switch reads it.
void ExportForm::useForm(OutputForm form) {
    const QString name = edFileName.caption;
    if (form != OutputForm::Sheet)
        selectRecordForm(RecordForm(form));
    if (changesExportMode(form))
        switchExportMode();
    edFileName.caption = name;
}

// The list must come out in the same order on every call, because setRunning restores enabled
// states by position. The letter boxes come last.
std::vector<Control*> ExportForm::optionControls() {
    // Label4 ends the caption of cbISBN and is greyed with it.
    std::vector<Control*> controls{
        &edFileName, &btFileName, &dtBegin,   &dtEnd,    &ckAll,     &cbBianMa,  &cbFreeBM,
        &edBarBegin, &edBarEnd,   &cbBarAll,  &cbBarLen, &cbBookAll, &btNot,     &grpShuKu,
        &cbShuKuAll, &lstShuKu,   &cbGuan,    &cbISBN,   &Label4,    &cbTiaoma,  &rbInitDate,
        &rbBMDate,   &cbOkBook,   &cbTmPrice, &cb905e,   &cb905,     &cbLen,     &cbOnlyLen,
        &edBarLeft,  &rbR801A,    &rbR801B,   &rbR801C,  &edR801,    &btPreview, &BitBtn2};
    controls.push_back(&btCheck);
    for (Control& letter : categories)
        controls.push_back(&letter);
    return controls;
}

// Visibility is updated on every call, but enabled states change only on a real transition. A
// second setRunning(true) therefore cannot overwrite the saved states with the disabled ones.
void ExportForm::setRunning(bool running, const QString& stopCaption) {
    pgBar.shown = running;
    lbNum.shown = running;
    btPreview.shown = !running;  // the progress takes its place
    btCheck.shown = !running;
    if (running == running_)
        return;
    running_ = running;
    const std::vector<Control*> controls = optionControls();
    if (running) {
        enabledBeforeRun_.clear();
        for (Control* control : controls) {
            enabledBeforeRun_.push_back(control->enabled);
            control->enabled = false;
        }
        modeCaption_ = bbtExport.caption;
        bbtExport.caption = stopCaption;
    } else {
        for (std::size_t i = 0; i < controls.size(); ++i)
            controls[i]->enabled = enabledBeforeRun_[i];
        bbtExport.caption = modeCaption_;
    }
}
