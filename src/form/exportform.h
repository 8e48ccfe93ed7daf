#pragma once

// The export window as plain values: every control with its caption, tick, shown and enabled
// state, plus the values loaded when the window is created. The rules between the controls are
// methods here, so the Qt window only draws this model and the batch command sets it from flags.

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <array>
#include <functional>
#include <optional>
#include <vector>

#include "marc/exportoptions.h"

class Database;

struct Control {
    QString caption;  // caption of a label, button, box or group; text of an edit box
    QString hint;
    bool shown = true;
    bool enabled = true;
    bool ticked = false;  // check box ticked, radio button selected
};

struct StoreItem {
    QString text;  // store id, ".", store name
    bool ticked = false;
};

struct ListControl : Control {
    std::vector<StoreItem> items;
    int height = 193;
};

struct ComboControl : Control {
    QStringList items;
    int selectedIndex = 0;
};

struct DateControl : Control {
    QDateTime value;
};

struct ProgressControl : Control {
    int position = 0;
};

struct GroupControl : Control {
    int height = 233;
};

struct SaveDialogState {
    QString filter;       // file types as "text|patterns" pairs joined by "|"
    int filterIndex = 0;  // the file type the dialog starts with
    QString defaultExt;
    QString initialDir;
    QString fileName;
};

// The forms of the output file: the three record forms of MARC mode, in the order of
// RecordForm, and the spreadsheet.
enum class OutputForm { Iso2709Gbk, Iso2709Utf8, MarcXml, Sheet };

class ExportForm {
  public:
    static const QString kDesignCaption;
    static const QString kMarcMode;     // "导出MARC数据"
    static const QString kSheetMode;    // "导出Excel数据"
    static const QString kStopCaption;  // the export button's caption while a run goes
    static const QString kPassword;     // what F10 and F11 ask for
    static const QString kPasswordPrompt;
    static constexpr int kF10 = 121;
    static constexpr int kF11 = 122;

    ExportForm();  // the start states of a freshly opened window, before the database is read

    QString caption;
    SaveDialogState sdFileName;

    Control Label1, edFileName, btFileName;
    Control Label2, Label3;
    DateControl dtBegin, dtEnd;
    Control ckAll;
    Control GroupBox3, cbBianMa, cbFreeBM;
    Control palBar, Label5, edBarBegin, Label6, edBarEnd, cbBarAll, cbBarLen;
    Control GroupBox1, cbBookAll, btNot;
    std::array<Control, 26> categories;  // cbA .. cbZ
    GroupControl grpShuKu;
    Control cbShuKuAll;
    ListControl lstShuKu;
    Control cbGuan, cbISBN, Label4, cbTiaoma, rbInitDate, rbBMDate, cbOkBook, cbTmPrice, cb905e;
    Control grpBar, cb905, cbLen;
    ComboControl cbOnlyLen;
    Control Label7, edBarLeft;
    Control Panel1, Label8, rbR801A, rbR801B, rbR801C, edR801;
    ProgressControl pgBar;
    Control lbNum, bbtExport, btPreview, BitBtn2;
    Control btCheck;  // the check of the selection's records, beside the preview

    // The form MARC mode writes the records in, chosen as the save dialog's file type.
    RecordForm recordForm = RecordForm::Iso2709Gbk;

    // Loaded at creation.
    QString marcEditSetting = QStringLiteral("0");
    bool hasTmPrice = false;
    bool hasTmCengjia = false;
    bool hasTmDianziId = false;

    Control& category(char letter) { return categories[letter - 'A']; }
    const Control& category(char letter) const { return categories[letter - 'A']; }
    // The four letters the window never shows: L, M, W, Y.
    static bool isHiddenCategory(char letter);

    // The export mode; while a run goes, the mode it started in.
    bool marcMode() const { return (running_ ? modeCaption_ : bbtExport.caption) == kMarcMode; }

    // The save dialog opens in the folder of the file name, with its name and the extension of
    // the chosen form (sdFileName.initialDir and fileName).
    void aimSaveDialog();
    // The user chose the file `name` in the save dialog with the file type at `fileType` (an
    // index into the types of sdFileName.filter): in MARC mode the type is the record form, and
    // the name gets its extension (withFormExtension).
    void chooseFile(const QString& name, int fileType);
    void selectRecordForm(RecordForm form);

    OutputForm outputForm() const;
    // The name of a form as messages and the summary give it: "CNMARC ISO 2709 (GBK)",
    // "CNMARC ISO 2709 (UTF-8)", "MARCXML", "Excel数据 (CSV)".
    static QString formName(OutputForm form);
    QString outputFormName() const { return formName(outputForm()); }
    // The form the extension of `name` stands for when that is not the chosen form: .xml
    // MARCXML, .csv the spreadsheet, .txt, .iso and .mrc ISO 2709 (in the encoding chosen
    // before, GBK after MARCXML). Nothing when it fits the chosen form or stands for no form.
    std::optional<OutputForm> otherFormOfName(const QString& name) const;
    // "文件扩展名是.xml，但导出格式是 CNMARC ISO 2709 (GBK)" when otherFormOfName gives a form,
    // empty otherwise.
    QString nameMismatch(const QString& name) const;
    // `name` with the extension of the chosen form in place of one that stands for another
    // form, or added when it has none; an extension of no form is the user's and stays.
    QString withFormExtension(const QString& name) const;
    // Changes to `form` and keeps the file name. Between the records and the spreadsheet that
    // is what F10 does (changesExportMode): the caller asks for the password first.
    void useForm(OutputForm form);
    bool changesExportMode(OutputForm form) const {
        return (form == OutputForm::Sheet) == marcMode();
    }

    // The options a run reads, as the controls hold them now (after checkOptions has passed).
    ExportOptions snapshot() const;
    // The ids of the ticked stores while the store group is in force; empty means every store.
    std::vector<long long> tickedStoreIds() const;
    // The store id of an item of lstShuKu: its text up to the first ".".
    static long long storeIdOf(const QString& itemText);

    // Creation: loads stores, settings, institution name and column probes through `db`. A
    // failing step throws; the steps done so far stay. `folder` stands in for the default
    // output folder, `dpi` is the screen's horizontal resolution.
    void FormCreate(Database& db, const QDateTime& now, const QString& folder, int dpi);

    // Rules between controls.
    void cbBookAllClick();
    void btNotClick();
    void cbBianMaClick();
    void cbShuKuAllClick();
    void cbBarAllClick();
    void cbLenClick();

    // Radio groups: selecting one clears the others and raises the handler the window raises.
    void selectCatalogue(bool main);
    void selectDateBasis(bool copies);
    void select801(int which);  // 0: rbR801A, 1: rbR801B, 2: rbR801C

    // F10/F11 on key release. `askPassword` shows the prompt and returns the typed text (empty
    // on cancel). Returns true when the key was F10 or F11.
    bool FormKeyUp(int key, const std::function<QString()>& askPassword, int dpi);
    void switchExportMode();                 // F10 after the right password
    void toggleBarcodeLengthGroup(int dpi);  // F11 after the right password
    void applyStoreGroupHeights(int dpi);
    static int effectiveDpi(int dpi) { return dpi > 0 ? dpi : 96; }

    // The window's running state while an export runs: every control that holds an option is
    // disabled, and the export button stops the run (its caption `stopCaption` meanwhile).
    // Leaving it restores what was enabled.
    void setRunning(bool running, const QString& stopCaption = kStopCaption);
    bool running() const { return running_; }

  private:
    std::vector<Control*> optionControls();
    // The save dialog's file types for the export mode.
    void applyFileTypes();

    bool running_ = false;
    std::vector<bool> enabledBeforeRun_;
    QString modeCaption_;
};
