// The export form model without a display: the start states, the rules between the controls,
// F10 and F11 behind the password, and the creation on real SQLite catalogues.

#include "form/exportform.h"

#include "common/gbk.h"
#include "db/database.h"
#include "support/catalogue.h"
#include "support/qtapp.h"

#include <gtest/gtest.h>
#include <QDir>
#include <QTemporaryDir>
#include <functional>
#include <memory>

namespace {

using Access = std::function<Control&(ExportForm&)>;
// Expands to two initializers, the control's name as text and a lambda returning that member of a
// given form, so one table row can both label a failure and reach its control.
#define CONTROL(name) #name, [](ExportForm & f) -> Control& { return f.name; }

// The 22 category letters shown on the form; with the four hidden ones they cover all 26, and
// tests loop over both strings to check every box.
const char kShownLetters[] = "ABCDEFGHIJKNOPQRSTUVXZ";
const char kHiddenLetters[] = "LMWY";

// Converts the UTF-8 literals used throughout, including the Chinese texts, to QString for
// comparison.
QString u(const char* utf8) {
    return QString::fromUtf8(utf8);
}

// Builds the callable FormKeyUp uses to ask for the password; each call returns the given text
// and, when asked is given, counts itself, so a test can prove a prompt did or did not happen.
std::function<QString()> typed(const char* text, int* asked = nullptr) {
    return [text, asked] {
        if (asked)
            ++*asked;
        return QString::fromUtf8(text);
    };
}

// Checks each listed control's shown, enabled and ticked flags on a form that has had no clicks
// and no FormCreate.
TEST(ExportFormStart, ControlsStartAsAFreshWindow) {
    struct Case {
        const char* name;
        Access control;
        bool shown, enabled, ticked;
    };
    const Case cases[] = {
        {CONTROL(dtBegin), true, false, false},    {CONTROL(dtEnd), true, false, false},
        {CONTROL(ckAll), true, true, true},        {CONTROL(cbBianMa), true, true, true},
        {CONTROL(cbFreeBM), true, true, false},    {CONTROL(palBar), true, true, false},
        {CONTROL(edBarBegin), true, false, false}, {CONTROL(edBarEnd), true, false, false},
        {CONTROL(cbBarAll), true, true, true},     {CONTROL(cbBarLen), false, true, true},
        {CONTROL(cbBookAll), true, true, true},    {CONTROL(btNot), false, true, false},
        {CONTROL(grpShuKu), true, true, false},    {CONTROL(cbShuKuAll), true, true, true},
        {CONTROL(lstShuKu), true, false, false},   {CONTROL(cbGuan), true, true, false},
        {CONTROL(cbISBN), true, true, false},      {CONTROL(cbTiaoma), true, true, true},
        {CONTROL(rbInitDate), false, true, true},  {CONTROL(rbBMDate), false, true, false},
        {CONTROL(cbOkBook), true, true, true},     {CONTROL(cbTmPrice), false, true, false},
        {CONTROL(cb905e), false, true, false},     {CONTROL(grpBar), false, true, false},
        {CONTROL(cb905), true, true, true},        {CONTROL(cbLen), true, true, false},
        {CONTROL(cbOnlyLen), true, false, false},  {CONTROL(edBarLeft), true, true, false},
        {CONTROL(rbR801A), true, true, true},      {CONTROL(rbR801B), true, true, false},
        {CONTROL(rbR801C), true, true, false},     {CONTROL(edR801), true, true, false},
        {CONTROL(pgBar), false, true, false},      {CONTROL(lbNum), false, true, false},
        {CONTROL(bbtExport), true, true, false},   {CONTROL(BitBtn2), true, true, false},
    };
    ExportForm form;
    for (const Case& c : cases) {
        const Control& control = c.control(form);
        EXPECT_EQ(control.shown, c.shown) << c.name;
        EXPECT_EQ(control.enabled, c.enabled) << c.name;
        EXPECT_EQ(control.ticked, c.ticked) << c.name;
    }
    for (char letter : std::string(kShownLetters)) {
        EXPECT_TRUE(form.category(letter).shown && form.category(letter).ticked) << letter;
        // Category boxes start shown and ticked but disabled, since cbBookAll starts ticked.
        EXPECT_FALSE(form.category(letter).enabled) << letter;
    }
    for (char letter : std::string(kHiddenLetters)) {
        const Control& box = form.category(letter);
        EXPECT_FALSE(box.shown || box.ticked) << letter;
        // Hidden boxes keep a caption of just the letter and a dot.
        EXPECT_EQ(box.caption, QString(QChar(letter)) + '.');
    }
    EXPECT_TRUE(form.marcMode());
    // 233 and 193 are the 96 dpi heights with the length group hidden; the F11 test expects the
    // same numbers as its full heights.
    EXPECT_EQ(form.grpShuKu.height, 233);
    EXPECT_EQ(form.lstShuKu.height, 193);
    EXPECT_TRUE(form.lstShuKu.items.empty());
}

// These texts are compared character for character, runs of spaces included, so any spacing change
// fails here.
TEST(ExportFormStart, TextsThatOtherSystemsAndUsersSeeExactly) {
    ExportForm form;
    // The caption is three parts joined by exactly 26 spaces.
    EXPECT_EQ(form.caption,
              u("导出标准CNMARC格式 [2024.6]") + QString(26, ' ') + u("F10-Excel F11-左补"));
    EXPECT_EQ(form.edFileName.caption, u("C:\\Book"));
    EXPECT_EQ(form.sdFileName.filter, u("CNMARC ISO 2709 (GBK) (*.txt;*.iso)|*.txt;*.iso|"
                                        "CNMARC ISO 2709 (UTF-8) (*.iso;*.mrc)|*.iso;*.mrc|"
                                        "MARCXML (UTF-8) (*.xml)|*.xml"));
    EXPECT_EQ(form.sdFileName.filterIndex, 0);
    EXPECT_EQ(form.sdFileName.defaultExt, u("*.txt"));
    EXPECT_EQ(form.btPreview.caption, u("预览"));
    // kPasswordPrompt is static and ends in six spaces, so it is checked without a form.
    EXPECT_EQ(ExportForm::kPasswordPrompt, u("输入密码") + QString(6, ' '));
    EXPECT_EQ(form.bbtExport.caption, u("导出MARC数据"));
    EXPECT_EQ(form.BitBtn2.caption, u("退出(&C)"));
    EXPECT_EQ(form.rbR801A.hint, u("Tarnvik"));
    EXPECT_EQ(form.cbTmPrice.hint, u("不打勾表示导出图书定价"));
    EXPECT_EQ(form.category('E').caption, u("E.军 事"));
    EXPECT_EQ(form.category('Z').caption, u("Z.综合性图书"));
    // Index 0 is the all-lengths entry and index 12 length 12, which starts selected; the snapshot
    // test shows index 7 giving a barcodeLength of 7.
    ASSERT_EQ(form.cbOnlyLen.items.size(), 13);
    EXPECT_EQ(form.cbOnlyLen.items[0], u("全部条码长度"));
    EXPECT_EQ(form.cbOnlyLen.items[12], u("条码长度 12"));
    EXPECT_EQ(form.cbOnlyLen.selectedIndex, 12);
}

TEST(ExportFormRules, AllCategoriesAndInvert) {
    ExportForm form;
    form.category('C').ticked = false;  // a user's choice that the rule must keep
    form.cbBookAll.ticked = false;
    // Clicking with "all categories" unticked enables the letters and shows the invert button, but
    // leaves each tick as it was.
    form.cbBookAllClick();
    EXPECT_TRUE(form.btNot.shown);
    for (char letter : std::string(kShownLetters)) {
        EXPECT_TRUE(form.category(letter).enabled) << letter;
        EXPECT_EQ(form.category(letter).ticked, letter != 'C') << letter;
    }

    // Inverting flips only the shown letters: C becomes the only ticked one, and hidden letters
    // stay unticked, hidden and disabled.
    form.btNotClick();
    for (char letter : std::string(kShownLetters))
        EXPECT_EQ(form.category(letter).ticked, letter == 'C') << letter;
    for (char letter : std::string(kHiddenLetters)) {
        const Control& box = form.category(letter);
        EXPECT_FALSE(box.ticked || box.shown || box.enabled) << letter;
    }

    form.cbBookAll.ticked = true;
    // Ticking "all" again disables the letters and hides the invert button without re-ticking
    // them, so C stays the only ticked letter.
    form.cbBookAllClick();
    EXPECT_FALSE(form.btNot.shown);
    for (char letter : std::string(kShownLetters)) {
        EXPECT_FALSE(form.category(letter).enabled) << letter;
        EXPECT_EQ(form.category(letter).ticked, letter == 'C') << letter;
    }
}

TEST(ExportFormRules, VisibilityFollowsCatalogueDatesAndHoldings) {
    struct Case {
        bool main, allDates, holdings, tmPrice;
        bool tiaoma, dateBasis, okBook, storesAndBarcodes, price;
    };
    // Four inputs, then the expected results. From the rows: cbTiaoma and the store and barcode
    // panels show only for the main catalogue; the date-basis radios need main, a limited date
    // range and holdings; cbOkBook needs main and holdings; the price box needs main and the price
    // column. Row three, main with holdings unticked, hides the date basis and cbOkBook but keeps
    // the stores.
    const Case cases[] = {
        {true, false, true, true, true, true, true, true, true},
        {true, true, true, true, true, false, true, true, true},
        {true, false, false, true, true, false, false, true, true},
        {true, false, true, false, true, true, true, true, false},
        {false, false, true, true, false, false, false, false, false},
        {false, true, false, true, false, false, false, false, false},
    };
    for (const Case& c : cases) {
        ExportForm form;
        form.hasTmPrice = c.tmPrice;
        form.cbBianMa.ticked = c.main;
        form.cbFreeBM.ticked = !c.main;
        form.ckAll.ticked = c.allDates;
        form.cbTiaoma.ticked = c.holdings;
        // A fresh form per row; inputs are set directly, then cbBianMaClick applies the rule once.
        form.cbBianMaClick();
        const std::string at =
            testing::PrintToString(std::vector<bool>{c.main, c.allDates, c.holdings, c.tmPrice});
        EXPECT_EQ(form.cbTiaoma.shown, c.tiaoma) << at;
        // Date pickers are enabled exactly when "all dates" is unticked, whatever the catalogue.
        EXPECT_EQ(form.dtBegin.enabled, !c.allDates) << at;
        EXPECT_EQ(form.dtEnd.enabled, !c.allDates) << at;
        EXPECT_EQ(form.rbInitDate.shown, c.dateBasis) << at;
        EXPECT_EQ(form.rbBMDate.shown, c.dateBasis) << at;
        EXPECT_EQ(form.cbOkBook.shown, c.okBook) << at;
        EXPECT_EQ(form.grpShuKu.shown, c.storesAndBarcodes) << at;
        EXPECT_EQ(form.palBar.shown, c.storesAndBarcodes) << at;
        EXPECT_EQ(form.cbTmPrice.shown, c.price) << at;
        EXPECT_TRUE(form.cbTiaoma.ticked == c.holdings) << "the rule keeps the tick " << at;
    }
}

TEST(ExportFormRules, RadioSelectionRaisesTheVisibilityRuleOnlyOnChange) {
    ExportForm form;
    form.hasTmPrice = true;
    form.ckAll.ticked = false;
    // First run with the main catalogue and a limited date range shows the date radios with the
    // first one ticked.
    form.cbBianMaClick();
    EXPECT_TRUE(form.rbInitDate.shown && form.rbInitDate.ticked);
    EXPECT_FALSE(form.rbBMDate.ticked);

    // Choosing the other catalogue unticks the main one and hides every main-only control in one
    // call.
    form.selectCatalogue(false);
    EXPECT_FALSE(form.cbBianMa.ticked);
    EXPECT_TRUE(form.cbFreeBM.ticked);
    EXPECT_FALSE(form.cbTiaoma.shown || form.rbInitDate.shown || form.cbOkBook.shown ||
                 form.grpShuKu.shown || form.palBar.shown || form.cbTmPrice.shown);

    form.selectCatalogue(true);
    EXPECT_TRUE(form.cbTiaoma.shown && form.rbInitDate.shown && form.grpShuKu.shown &&
                form.cbTmPrice.shown);

    form.selectDateBasis(false);
    EXPECT_TRUE(form.rbBMDate.ticked);
    EXPECT_FALSE(form.rbInitDate.ticked);
    for (int which = 0; which < 3; ++which) {
        // Each of the three 801 choices leaves only its own button ticked.
        form.select801(which);
        EXPECT_EQ(form.rbR801A.ticked, which == 0);
        EXPECT_EQ(form.rbR801B.ticked, which == 1);
        EXPECT_EQ(form.rbR801C.ticked, which == 2);
    }
}

// The store list is enabled only while "all stores" is unticked, the barcode range and cbBarLen
// only while "all barcodes" is unticked, and cbOnlyLen only while cbLen is ticked.
TEST(ExportFormRules, StoresBarcodesAndLength) {
    ExportForm form;
    form.cbShuKuAll.ticked = false;
    form.cbShuKuAllClick();
    EXPECT_TRUE(form.lstShuKu.enabled);
    form.cbShuKuAll.ticked = true;
    form.cbShuKuAllClick();
    EXPECT_FALSE(form.lstShuKu.enabled);

    form.cbBarAll.ticked = false;
    form.cbBarAllClick();
    EXPECT_TRUE(form.edBarBegin.enabled && form.edBarEnd.enabled && form.cbBarLen.shown);
    // cbBarLen keeps its starting tick when it appears.
    EXPECT_TRUE(form.cbBarLen.ticked);
    form.cbBarAll.ticked = true;
    form.cbBarAllClick();
    EXPECT_FALSE(form.edBarBegin.enabled || form.edBarEnd.enabled || form.cbBarLen.shown);

    form.cbLen.ticked = true;
    form.cbLenClick();
    EXPECT_TRUE(form.cbOnlyLen.enabled);
    form.cbLen.ticked = false;
    form.cbLenClick();
    EXPECT_FALSE(form.cbOnlyLen.enabled);
}

TEST(ExportFormKeys, F10SwitchesModeAndFileNameBothWays) {
    ExportForm form;
    form.hasTmPrice = true;
    form.edFileName.caption = u("D:\\Book20240607.txt");
    form.selectCatalogue(false);  // the shared catalogue: F10 must bring the main one back
    int asked = 0;

    // With the accepted password F10 asks exactly once, reports the key handled and switches to
    // spreadsheet mode; the 96 is the dpi.
    EXPECT_TRUE(form.FormKeyUp(ExportForm::kF10, typed("wq", &asked), 96));
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(form.bbtExport.caption, u("导出Excel数据"));
    EXPECT_FALSE(form.marcMode());
    // The name's last three characters are replaced, so .txt becomes .csv.
    EXPECT_EQ(form.edFileName.caption, u("D:\\Book20240607.csv"));
    // Spreadsheet mode forces the main catalogue and disables the other one.
    EXPECT_FALSE(form.cbFreeBM.enabled);
    EXPECT_TRUE(form.cbBianMa.ticked);
    EXPECT_FALSE(form.cbFreeBM.ticked);
    EXPECT_TRUE(form.grpShuKu.shown && form.palBar.shown && form.cbTiaoma.shown &&
                form.cbTmPrice.shown)
        << "the visibility rule ran for the main catalogue";

    // A second F10 goes back: the name returns to .txt and the other catalogue is enabled again,
    // while the main one stays selected.
    EXPECT_TRUE(form.FormKeyUp(ExportForm::kF10, typed("wq", &asked), 96));
    EXPECT_EQ(form.bbtExport.caption, u("导出MARC数据"));
    EXPECT_EQ(form.edFileName.caption, u("D:\\Book20240607.txt"));
    EXPECT_TRUE(form.cbFreeBM.enabled);
    EXPECT_TRUE(form.cbBianMa.ticked);
    EXPECT_FALSE(form.cbFreeBM.ticked);
}

// The save dialog's file type chooses the form of the records and the name's extension; in
// spreadsheet mode (F10) the dialog offers the spreadsheet alone, and back in MARC mode the
// chosen form is kept.
TEST(ExportFormFileTypes, ChooseTheRecordForm) {
    struct Case {
        int fileType;
        RecordForm form;
        const char* name;  // as the summary names the form
        const char* defaultExt;
        const char* fileName;  // "/lib/Book.iso" chosen with this type
        const char* afterF10Twice;
    };
    // Rows share one form and run in order; the row with type -1 chooses no form, so it keeps
    // MarcXml from the row before, and reordering rows would change its result.
    const Case cases[] = {
        {0, RecordForm::Iso2709Gbk, "CNMARC ISO 2709 (GBK)", "*.txt", "/lib/Book.iso",
         "/lib/Book.txt"},
        {1, RecordForm::Iso2709Utf8, "CNMARC ISO 2709 (UTF-8)", "*.iso", "/lib/Book.iso",
         "/lib/Book.iso"},
        {2, RecordForm::MarcXml, "MARCXML", "*.xml", "/lib/Book.xml", "/lib/Book.xml"},
        {-1, RecordForm::MarcXml, "MARCXML", "*.xml", "/lib/Book.xml", "/lib/Book.xml"},  // kept
    };
    ExportForm form;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fileType);
        // Choosing a file with a type sets both form and name: .iso suits either ISO 2709 encoding
        // and is kept, while MARCXML turns it into .xml.
        form.chooseFile(u("/lib/Book.iso"), c.fileType);
        EXPECT_EQ(form.edFileName.caption, u(c.fileName));
        EXPECT_EQ(form.sdFileName.fileName, u(c.fileName));
        EXPECT_EQ(form.recordForm, c.form);
        EXPECT_EQ(form.snapshot().recordForm, c.form);
        EXPECT_EQ(form.outputFormName(), u(c.name));
        // The filter index equals the enum value, so GBK, UTF-8 and MARCXML are 0, 1 and 2 in
        // both.
        EXPECT_EQ(form.sdFileName.filterIndex, int(c.form));
        EXPECT_EQ(form.sdFileName.defaultExt, u(c.defaultExt));

        // In spreadsheet mode the filter offers only the CSV type, at index 0.
        form.FormKeyUp(ExportForm::kF10, typed("wq"), 96);
        EXPECT_EQ(form.sdFileName.filter, u("Excel数据 (*.csv)|*.csv"));
        EXPECT_EQ(form.sdFileName.filterIndex, 0);
        EXPECT_EQ(form.outputFormName(), u("Excel数据 (CSV)"));
        form.chooseFile(u("/lib/Book.txt"), 0);  // the spreadsheet's only type
        EXPECT_EQ(form.edFileName.caption, u("/lib/Book.csv"));
        EXPECT_EQ(form.snapshot().mode, ExportMode::Sheet);
        // The record form is remembered while in spreadsheet mode.
        EXPECT_EQ(form.recordForm, c.form);

        // Back from the spreadsheet the name takes the remembered form's default extension: .txt
        // for GBK, .iso for UTF-8, .xml for MARCXML.
        form.FormKeyUp(ExportForm::kF10, typed("wq"), 96);
        EXPECT_EQ(form.edFileName.caption, u(c.afterF10Twice));
        EXPECT_EQ(form.sdFileName.filterIndex, int(c.form));
        EXPECT_EQ(form.snapshot().recordForm, c.form);
    }
}

// Which form a file name's extension stands for, when it is not the chosen one: .xml MARCXML,
// .csv the spreadsheet, .txt, .iso and .mrc ISO 2709 in either encoding.
TEST(ExportFormFileNames, ExtensionsThatContradictTheChosenForm) {
    struct Case {
        OutputForm chosen;
        const char* name;
        std::optional<OutputForm> other;
        const char* mismatch;
    };
    // The extension is taken after trimming, compared without case and only from the last path
    // part; "/out/.xml" counts as having none, .dat stands for no form, and .txt, .iso and .mrc
    // agree with either ISO 2709 encoding.
    const Case cases[] = {
        {OutputForm::Iso2709Gbk, "/out/gui20k.xml", OutputForm::MarcXml,
         "文件扩展名是.xml，但导出格式是 CNMARC ISO 2709 (GBK)"},
        {OutputForm::Iso2709Gbk, " D:\\out\\Book.XML  ", OutputForm::MarcXml,
         "文件扩展名是.XML，但导出格式是 CNMARC ISO 2709 (GBK)"},
        {OutputForm::Iso2709Utf8, "Book.csv", OutputForm::Sheet,
         "文件扩展名是.csv，但导出格式是 CNMARC ISO 2709 (UTF-8)"},
        {OutputForm::MarcXml, "Book.txt", OutputForm::Iso2709Gbk,
         "文件扩展名是.txt，但导出格式是 MARCXML"},
        {OutputForm::Sheet, "Book.xml", OutputForm::MarcXml,
         "文件扩展名是.xml，但导出格式是 Excel数据 (CSV)"},
        {OutputForm::Sheet, "Book.mrc", OutputForm::Iso2709Gbk,
         "文件扩展名是.mrc，但导出格式是 Excel数据 (CSV)"},
        {OutputForm::Iso2709Gbk, "Book.iso", std::nullopt, ""},
        {OutputForm::Iso2709Gbk, "Book.mrc", std::nullopt, ""},
        {OutputForm::Iso2709Utf8, "Book.TXT", std::nullopt, ""},
        {OutputForm::MarcXml, "Book.xml", std::nullopt, ""},
        {OutputForm::Sheet, "Book.csv", std::nullopt, ""},
        {OutputForm::Iso2709Gbk, "Book.dat", std::nullopt, ""},
        {OutputForm::Iso2709Gbk, "/out.xml/Book", std::nullopt, ""},
        {OutputForm::Iso2709Gbk, "/out/.xml", std::nullopt, ""},
    };
    // A fresh form per row; otherFormOfName gives the name's form only when it differs from the
    // chosen one, and nameMismatch the message, empty when there is none.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ExportForm form;
        form.useForm(c.chosen);
        EXPECT_EQ(form.outputForm(), c.chosen);
        EXPECT_EQ(form.otherFormOfName(u(c.name)), c.other);
        EXPECT_EQ(form.nameMismatch(u(c.name)), u(c.mismatch));
    }
    // Back from the spreadsheet, an ISO 2709 name keeps the encoding chosen before.
    ExportForm form;
    form.selectRecordForm(RecordForm::Iso2709Utf8);
    form.useForm(OutputForm::Sheet);
    // After choosing UTF-8 records and then the spreadsheet, .iso maps back to UTF-8, whereas the
    // Book.mrc row above, with no earlier choice, gives GBK.
    EXPECT_EQ(form.otherFormOfName(u("Book.iso")), OutputForm::Iso2709Utf8);
}

TEST(ExportFormFileNames, FormExtensionReplacesOneOfAnotherForm) {
    ExportForm form;  // CNMARC ISO 2709 (GBK)
    // Another form's extension is replaced, .txt is added when there is none or only a dot, an ISO
    // 2709 or unknown extension is kept, and a dot in a folder name is not an extension.
    for (const auto& [name, expected] : std::initializer_list<std::pair<const char*, const char*>>{
             {"/a/Book.xml", "/a/Book.txt"},
             {"/a/Book.csv", "/a/Book.txt"},
             {"/a/Book.iso", "/a/Book.iso"},
             {"/a/Book", "/a/Book.txt"},
             {"/a/Book.", "/a/Book.txt"},
             {"/a/Book.dat", "/a/Book.dat"},  // no form's: the user's own
             {"/a.xml/Book", "/a.xml/Book.txt"}})
        EXPECT_EQ(form.withFormExtension(u(name)), u(expected)) << name;
    // In spreadsheet mode another form's extension becomes .csv.
    form.useForm(OutputForm::Sheet);
    EXPECT_EQ(form.withFormExtension(u("Book20240607.xml")), u("Book20240607.csv"));
}

// Using the form the name stands for keeps the name; between the records and the spreadsheet it
// is what F10 does.
TEST(ExportFormFileNames, UsingTheFormOfTheNameKeepsTheName) {
    ExportForm form;
    form.edFileName.caption = u("/out/Book.xml");
    // useForm switches form without touching a file name that already fits it.
    form.useForm(OutputForm::MarcXml);
    EXPECT_EQ(form.recordForm, RecordForm::MarcXml);
    EXPECT_TRUE(form.marcMode());
    EXPECT_EQ(form.edFileName.caption, u("/out/Book.xml"));

    form.edFileName.caption = u("/out/Book.csv");
    // Selecting the other catalogue first shows that going to the spreadsheet forces the main
    // catalogue back, as F10 does.
    form.selectCatalogue(false);
    // True because the form is in MARC mode and the spreadsheet is the other mode.
    EXPECT_TRUE(form.changesExportMode(OutputForm::Sheet));
    form.useForm(OutputForm::Sheet);
    EXPECT_FALSE(form.marcMode());
    EXPECT_EQ(form.edFileName.caption, u("/out/Book.csv"));
    EXPECT_TRUE(form.cbBianMa.ticked);
    EXPECT_FALSE(form.cbFreeBM.enabled);

    form.edFileName.caption = u("/out/Book.mrc");
    // Already in spreadsheet mode, switching to it is no change.
    EXPECT_FALSE(form.changesExportMode(OutputForm::Sheet));
    // UTF-8 records return to MARC mode, re-enable the other catalogue and set filter index 1; the
    // .mrc name is kept.
    form.useForm(OutputForm::Iso2709Utf8);
    EXPECT_TRUE(form.marcMode());
    EXPECT_EQ(form.recordForm, RecordForm::Iso2709Utf8);
    EXPECT_EQ(form.edFileName.caption, u("/out/Book.mrc"));
    EXPECT_TRUE(form.cbFreeBM.enabled);
    EXPECT_EQ(form.sdFileName.filterIndex, 1);
}

// The save dialog opens where the file name points, with its name in the chosen form's
// extension, also after F10.
TEST(ExportFormFileNames, SaveDialogOpensAtTheFileName) {
    ExportForm form;
    form.edFileName.caption = u("  /srv/export/gui20k.xml ");
    // Trims the name, sets the starting folder in native separators and the file name in the
    // form's extension: gui20k.xml becomes gui20k.txt for GBK.
    form.aimSaveDialog();
    EXPECT_EQ(form.sdFileName.initialDir, QDir::toNativeSeparators(u("/srv/export")));
    EXPECT_EQ(form.sdFileName.fileName, u("gui20k.txt"));

    form.edFileName.caption = u("/srv/export/Book20240607.txt");
    // After F10 the name ends in .csv and the dialog offers only the CSV filter.
    form.FormKeyUp(ExportForm::kF10, typed("wq"), 96);
    form.aimSaveDialog();
    EXPECT_EQ(form.sdFileName.fileName, u("Book20240607.csv"));
    EXPECT_EQ(form.sdFileName.filter, u("Excel数据 (*.csv)|*.csv"));

    // A name without a folder is where the run would write it: in the working folder.
    form.edFileName.caption = u("Book.csv");
    form.aimSaveDialog();
    // The folder is resolved against the current path at the time of the call.
    EXPECT_EQ(form.sdFileName.initialDir, QDir::toNativeSeparators(QDir::currentPath()));
    EXPECT_EQ(form.sdFileName.fileName, u("Book.csv"));
}

// F10 ignores the extension: it trims, drops the last three characters and appends csv.
// "/tmp/out.marc" becomes "/tmp/out.m" plus csv, "/tmp/图书目录" loses three of its four Chinese
// characters, and names of three characters or fewer, empty included, become just csv.
TEST(ExportFormKeys, F10CutsTheLastThreeCharactersOfTheTrimmedName) {
    const struct {
        const char* name;
        const char* sheet;
    } cases[] = {
        {"D:\\Book20240607.txt", "D:\\Book20240607.csv"},
        {"  /home/lib/书目.iso\t", "/home/lib/书目.csv"},
        {"/tmp/out.marc", "/tmp/out.mcsv"},
        {"/tmp/图书目录", "/tmp/图csv"},
        {"abc", "csv"},
        {"ab", "csv"},
        {"", "csv"},
    };
    for (const auto& c : cases) {
        ExportForm form;
        form.edFileName.caption = u(c.name);
        form.FormKeyUp(ExportForm::kF10, typed("wq"), 96);
        EXPECT_EQ(form.edFileName.caption, u(c.sheet)) << c.name;
    }
}

TEST(ExportFormKeys, WrongOrCancelledPasswordChangesNothing) {
    // Each entry differs from the accepted password by case, blanks, length or repetition, and the
    // empty one stands for a cancelled prompt; each key still prompts once, reports handled and
    // leaves mode, name and heights unchanged.
    for (const char* entry : {"", "WQ", "wq ", " wq", "w", "wqwq"}) {
        ExportForm form;
        const QString name = form.edFileName.caption;
        int asked = 0;
        EXPECT_TRUE(form.FormKeyUp(ExportForm::kF10, typed(entry, &asked), 96));
        EXPECT_TRUE(form.FormKeyUp(ExportForm::kF11, typed(entry, &asked), 96));
        EXPECT_EQ(asked, 2) << entry;
        EXPECT_TRUE(form.marcMode()) << entry;
        EXPECT_EQ(form.edFileName.caption, name) << entry;
        EXPECT_TRUE(form.cbFreeBM.enabled) << entry;
        EXPECT_FALSE(form.grpBar.shown || form.cb905e.shown) << entry;
        EXPECT_EQ(form.grpShuKu.height, 233) << entry;
    }
}

TEST(ExportFormKeys, OtherKeysDoNotAsk) {
    ExportForm form;
    int asked = 0;
    // None of these codes is treated as F10 or F11: FormKeyUp returns false and never calls the
    // prompt.
    for (int key : {0, 13, 27, 65, 120, 123})
        EXPECT_FALSE(form.FormKeyUp(key, typed("wq", &asked), 96)) << key;
    EXPECT_EQ(asked, 0);
}

TEST(ExportFormKeys, F11ShowsTheLengthGroupAndResizesTheStoreGroup) {
    // Heights scale from the 96 dpi values with the fraction dropped: at 120 dpi 177 times 1.25 is
    // 221.25, giving 221, and 139 gives 173.75, giving 173; at 144 dpi 177 gives 265.5, giving
    // 265. A dpi of zero or below is used as 96.
    const struct {
        int dpi;
        int shortGroup, shortList, fullGroup, fullList;
    } cases[] = {
        {96, 177, 139, 233, 193}, {120, 221, 173, 291, 241}, {144, 265, 208, 349, 289},
        {0, 177, 139, 233, 193},  {-5, 177, 139, 233, 193},
    };
    for (const auto& c : cases) {
        ExportForm form;
        // F11 toggles the length group; while shown, the store group and list are made shorter.
        EXPECT_TRUE(form.FormKeyUp(ExportForm::kF11, typed("wq"), c.dpi));
        EXPECT_TRUE(form.grpBar.shown && form.cb905e.shown) << c.dpi;
        EXPECT_EQ(form.grpShuKu.height, c.shortGroup) << c.dpi;
        EXPECT_EQ(form.lstShuKu.height, c.shortList) << c.dpi;

        // A wrong password still re-applies the heights for the current state.
        form.grpShuKu.height = form.lstShuKu.height = 1;
        // The wrong password leaves the group shown but writes the short heights back over the 1
        // set just before.
        form.FormKeyUp(ExportForm::kF11, typed("x"), c.dpi);
        EXPECT_TRUE(form.grpBar.shown) << c.dpi;
        EXPECT_EQ(form.grpShuKu.height, c.shortGroup) << c.dpi;

        // A second correct F11 hides the group and restores the full heights for this dpi.
        form.FormKeyUp(ExportForm::kF11, typed("wq"), c.dpi);
        EXPECT_FALSE(form.grpBar.shown || form.cb905e.shown) << c.dpi;
        EXPECT_EQ(form.grpShuKu.height, c.fullGroup) << c.dpi;
        EXPECT_EQ(form.lstShuKu.height, c.fullList) << c.dpi;
    }
}

// The options snapshot: the window's rules about shown and ticked controls, applied once.
TEST(ExportFormSnapshot, AppliesTheWindowsRules) {
    ExportForm form;
    // Default snapshot: MARC mode, main catalogue with holdings and all categories, no extras, and
    // rbR801A's hint as agency.
    ExportOptions o = form.snapshot();
    EXPECT_EQ(o.mode, ExportMode::Marc);
    EXPECT_TRUE(o.mainCatalogue && o.holdings && o.allCategories);
    EXPECT_FALSE(o.perCopy || o.copyPrices || o.usageCounts || o.marcEditing || o.dates);
    EXPECT_TRUE(o.selectionCopies.normalOnly && o.copies.normalOnly);
    EXPECT_EQ(o.agency, "Tarnvik");

    // The prefix is trimmed and its single-byte letters are in capitals.
    form.edBarLeft.caption = QStringLiteral("  ab1 ");
    // "  ab1 " trims to "ab1" and becomes "AB1".
    EXPECT_EQ(form.snapshot().barcodePrefix, "AB1");
    // 乥 (81 62) and 產 (AE 61) keep their second bytes; only single-byte letters change.
    form.edBarLeft.caption = QStringLiteral(" 乥b產a ");
    EXPECT_EQ(gbk::toUnicode(form.snapshot().barcodePrefix), QStringLiteral("乥B產A"));

    // 801: the typed name, trimmed; the institution's name; the default.
    form.rbR801B.hint = QStringLiteral("某某大学图书馆");
    form.edR801.caption = QStringLiteral("  某某市图书馆 ");
    // Choice 0 takes rbR801A's hint, 1 rbR801B's hint, 2 the text typed in edR801, trimmed.
    for (const auto& [which, agency] :
         {std::pair{0, "Tarnvik"}, {1, "某某大学图书馆"}, {2, "某某市图书馆"}}) {
        form.select801(which);
        EXPECT_EQ(gbk::toUnicode(form.snapshot().agency), QString::fromUtf8(agency)) << which;
    }

    // One 905 per copy only while the length group is shown; the purchase price only while its
    // box is shown and the column exists.
    form.cb905.ticked = form.cbTmPrice.ticked = true;
    // cb905 is ticked but the length group is hidden, so perCopy stays false until
    // toggleBarcodeLengthGroup shows it.
    EXPECT_FALSE(form.snapshot().perCopy);
    form.toggleBarcodeLengthGroup(96);
    EXPECT_TRUE(form.snapshot().perCopy);
    // copyPrices stays false, tick and all, until hasTmPrice and a shown cbTmPrice are both set.
    EXPECT_FALSE(form.snapshot().copyPrices);
    form.hasTmPrice = form.cbTmPrice.shown = true;
    EXPECT_TRUE(form.snapshot().copyPrices);

    // The copies of a title follow the date range only on the copy-date basis, and the store,
    // state, date and barcode conditions only for the main catalogue with holdings; the length
    // group's condition always.
    form.ckAll.ticked = false;
    // Start and end are the same moment; unticking ckAll makes the range count.
    form.dtBegin.value = form.dtEnd.value = QDateTime(QDate(2024, 3, 2), QTime(9, 0));
    // Re-runs the visibility rule so the date-basis radios, with the copy-date basis ticked, are
    // in place before the snapshot.
    form.cbBianMaClick();
    form.cbLen.ticked = true;
    form.cbOnlyLen.selectedIndex = 7;
    o = form.snapshot();
    EXPECT_TRUE(o.datesOnCopies && o.copies.registered && o.copies.normalOnly);
    // cbOnlyLen index 7 gives barcodeLength 7.
    EXPECT_EQ(o.copies.barcodeLength, 7);
    form.selectDateBasis(false);
    // The other date basis drops the registered condition.
    EXPECT_FALSE(form.snapshot().copies.registered);
    // The other catalogue drops the normal-only and registered conditions but keeps the length
    // one.
    form.selectCatalogue(false);
    o = form.snapshot();
    EXPECT_FALSE(o.copies.normalOnly || o.copies.registered || o.selectionCopies.normalOnly);
    EXPECT_EQ(o.copies.barcodeLength, 7);
    form.cbTiaoma.ticked = false;  // also hidden: its tick still counts
    // With cbTiaoma unticked the length condition falls to 0.
    EXPECT_EQ(form.snapshot().copies.barcodeLength, 0);
}

// While a run goes, no control that holds an option can be changed and F10/F11 do nothing; the
// export button stops the run. Afterwards every control is as it was.
TEST(ExportFormRunning, LocksEveryOptionAndRestoresIt) {
    ExportForm form;
    form.cbBookAll.ticked = false;
    form.cbBookAllClick();  // letters enabled
    // Enabled states are recorded before the run so the restore can be compared with them.
    const bool letterBefore = form.category('A').enabled;
    const bool dateBefore = form.dtBegin.enabled;
    // Disables every listed option control, keeps the export button enabled with the stop caption,
    // and shows progress bar and count.
    form.setRunning(true);
    for (const Control* c : std::initializer_list<const Control*>{
             &form.edFileName,    &form.btFileName, &form.ckAll,      &form.cbBianMa,
             &form.cbFreeBM,      &form.cbBarAll,   &form.edBarBegin, &form.cbBookAll,
             &form.category('A'), &form.cbShuKuAll, &form.lstShuKu,   &form.cbGuan,
             &form.cbISBN,        &form.Label4,     &form.cbTiaoma,   &form.cbOkBook,
             &form.cb905e,        &form.cb905,      &form.cbLen,      &form.edBarLeft,
             &form.rbR801C,       &form.edR801,     &form.BitBtn2})
        EXPECT_FALSE(c->enabled) << c->caption.toStdString();
    EXPECT_TRUE(form.bbtExport.enabled);
    EXPECT_EQ(form.bbtExport.caption, ExportForm::kStopCaption);
    EXPECT_TRUE(form.marcMode());  // the mode the run started in
    EXPECT_TRUE(form.pgBar.shown && form.lbNum.shown);
    // The progress takes the preview's place: no preview while the connection is busy.
    EXPECT_FALSE(form.btPreview.shown || form.btPreview.enabled);

    bool asked = false;
    const auto ask = [&asked] {
        asked = true;
        return ExportForm::kPassword;
    };
    // During a run both keys still report handled, but the prompt is never called and the length
    // group stays hidden.
    EXPECT_TRUE(form.FormKeyUp(ExportForm::kF10, ask, 96));
    EXPECT_TRUE(form.FormKeyUp(ExportForm::kF11, ask, 96));
    EXPECT_FALSE(asked);
    EXPECT_FALSE(form.grpBar.shown);

    // Ending the run gives the export button the MARC caption and restores each control's enabled
    // state from the options rather than enabling all.
    form.setRunning(false);
    EXPECT_EQ(form.bbtExport.caption, ExportForm::kMarcMode);
    EXPECT_TRUE(form.edFileName.enabled && form.BitBtn2.enabled && form.grpShuKu.enabled);
    EXPECT_TRUE(form.Label4.enabled);
    EXPECT_EQ(form.category('A').enabled, letterBefore);
    EXPECT_EQ(form.dtBegin.enabled, dateBefore);
    EXPECT_FALSE(form.lstShuKu.enabled);  // "all stores" still ticked
    EXPECT_FALSE(form.pgBar.shown || form.lbNum.shown);
    EXPECT_TRUE(form.btPreview.shown && form.btPreview.enabled);
}

// Creation on real catalogues.
class ExportFormCreate : public testing::Test {
  protected:
    // The core application is created once for the whole suite, before any test opens the
    // database.
    static void SetUpTestSuite() { ensureCoreApplication(); }

    // Each catalogue is cat.db in this fixture's temporary folder; the options shape its schema,
    // as the column-probe test uses.
    std::unique_ptr<Catalogue> catalogue(const SchemaOptions& options = {}) {
        return std::make_unique<Catalogue>(dir_.filePath("cat.db").toStdString(), options);
    }
    // Opens the same file through a sqlite: URL and runs FormCreate with a fixed now_, a home
    // folder and the given dpi, so dates and file names are predictable.
    void create(ExportForm& form, int dpi = 96) {
        auto db = Database::open("sqlite:" + dir_.filePath("cat.db"), {}, {});
        form.FormCreate(*db, now_, u("/home/lib/"), dpi);
    }

    QTemporaryDir dir_;
    // A fixed moment, so the generated file name and the pickers' values can be compared exactly.
    const QDateTime now_{QDate(2024, 6, 7), QTime(14, 30, 5)};
};

TEST_F(ExportFormCreate, LoadsStoresSettingsAndFileNames) {
    auto cat = catalogue();
    // Stores are inserted out of order with padded and blank names; lib_canshub gets one row.
    cat->exec(
        "insert into lib_cunfang values (3, ' 三库 '), (1, '一库'), (12, '  '), (2, '二库');"
        "insert into lib_canshub values ('1');");
    ExportForm form;
    create(form, 120);

    std::vector<QString> stores;
    for (const StoreItem& item : form.lstShuKu.items) {
        stores.push_back(item.text);
        EXPECT_FALSE(item.ticked);
    }
    // Stores are listed by number, 1, 2, 3, 12, not as text, which would put 12 before 2; names
    // are trimmed, a blank name leaves the number and dot, and no item is ticked.
    EXPECT_EQ(stores, (std::vector<QString>{u("1.一库"), u("2.二库"), u("3.三库"), u("12.")}));
    EXPECT_EQ(form.marcEditSetting, u("1"));
    // The given folder, Book, now_'s year, month and day digits, and .txt.
    EXPECT_EQ(form.edFileName.caption, u("/home/lib/Book20240607.txt"));
    EXPECT_EQ(form.sdFileName.fileName, u("Book20240607.txt"));
    EXPECT_EQ(form.dtBegin.value, now_);
    EXPECT_EQ(form.dtEnd.value, now_);
    // At 120 dpi the full heights 233 and 193 scale to 291 and 241.
    EXPECT_EQ(form.grpShuKu.height, 291);
    EXPECT_EQ(form.lstShuKu.height, 241);
    EXPECT_FALSE(form.lstShuKu.enabled);
    for (char letter : std::string(kShownLetters))
        EXPECT_FALSE(form.category(letter).enabled) << letter;
    // Creation does not run the visibility rule.
    EXPECT_FALSE(form.rbInitDate.shown);
}

TEST_F(ExportFormCreate, EmptyTablesKeepTheDefaults) {
    auto cat = catalogue();
    ExportForm form;
    // dpi 0 is used as 96, so the heights stay 233 and 193.
    create(form, 0);
    EXPECT_TRUE(form.lstShuKu.items.empty());
    // With no lib_canshub row the setting keeps "0".
    EXPECT_EQ(form.marcEditSetting, u("0"));
    EXPECT_EQ(form.caption, ExportForm::kDesignCaption);
    EXPECT_TRUE(form.rbR801A.ticked);
    EXPECT_FALSE(form.rbR801B.ticked);
    EXPECT_EQ(form.rbR801A.hint, u("Tarnvik"));
    EXPECT_TRUE(form.rbR801B.hint.isEmpty());
    EXPECT_EQ(form.grpShuKu.height, 233);
    EXPECT_EQ(form.lstShuKu.height, 193);
}

TEST_F(ExportFormCreate, InstitutionNameGoesIntoCaptionAnd801) {
    auto cat = catalogue();
    // Only the first lib_regs row is used, trimmed; it goes between brackets in the caption and
    // becomes rbR801B's hint, selected instead of rbR801A.
    cat->exec("insert into lib_regs values ('  某某大学图书馆 '), ('第二行');");
    ExportForm form;
    create(form);
    EXPECT_EQ(form.caption, u("导出标准CNMARC格式   [某某大学图书馆]     F10-Excel F11-左补"));
    EXPECT_TRUE(form.rbR801B.ticked);
    EXPECT_FALSE(form.rbR801A.ticked || form.rbR801C.ticked);
    EXPECT_EQ(form.rbR801B.hint, u("某某大学图书馆"));
    EXPECT_EQ(form.rbR801A.hint, u("Tarnvik"));
}

TEST_F(ExportFormCreate, ColumnProbesDecideThePurchasePriceBox) {
    const struct {
        SchemaOptions schema;
        bool price, cengjia, dianzi;
    } cases[] = {
        {{true, true, true, true}, true, true, true},
        {{false, true, false, true}, false, true, false},
        {{true, false, true, true}, true, false, true},
        {{false, false, false, true}, false, false, false},
    };
    for (const auto& c : cases) {
        auto cat = catalogue(c.schema);
        ExportForm form;
        create(form);
        EXPECT_EQ(form.hasTmPrice, c.price);
        EXPECT_EQ(form.hasTmCengjia, c.cengjia);
        EXPECT_EQ(form.hasTmDianziId, c.dianzi);
        // The price box follows hasTmPrice for the main catalogue and is hidden for the other one
        // regardless.
        EXPECT_EQ(form.cbTmPrice.shown, c.price);
        form.selectCatalogue(false);
        EXPECT_FALSE(form.cbTmPrice.shown);
        form.selectCatalogue(true);
        EXPECT_EQ(form.cbTmPrice.shown, c.price);
    }
}

// FormCreate runs its steps in order and throws at the first failing query without undoing earlier
// ones: dates and category boxes, then stores, then the setting, then the institution name; the
// file name, dpi heights and column probes are not reached when lib_regs is missing.
TEST_F(ExportFormCreate, FailingStepKeepsTheStepsDoneSoFar) {
    {
        // lib_regs missing: stores and the setting are loaded, the file name is the design one.
        auto cat = catalogue();
        cat->exec(
            "insert into lib_cunfang values (1, '一库'); insert into lib_canshub values ('1');"
            "drop table lib_regs;");
        ExportForm form;
        auto db = Database::open("sqlite:" + dir_.filePath("cat.db"), {}, {});
        // The error leaves FormCreate as an exception; the form keeps what was already set.
        EXPECT_THROW(form.FormCreate(*db, now_, u("/home/lib/"), 120), std::exception);
        EXPECT_EQ(form.lstShuKu.items.size(), 1u);
        EXPECT_EQ(form.marcEditSetting, u("1"));
        EXPECT_EQ(form.caption, ExportForm::kDesignCaption);
        EXPECT_EQ(form.edFileName.caption, u("C:\\Book"));
        // Heights stay at the 96 dpi defaults although 120 was passed, since the resize comes
        // after the failing step.
        EXPECT_EQ(form.grpShuKu.height, 233);
        EXPECT_FALSE(form.hasTmPrice);
        EXPECT_TRUE(form.rbR801A.ticked);
    }
    {
        // lib_cunfang missing: only the dates and the category boxes were done.
        auto cat = catalogue();
        cat->exec("insert into lib_canshub values ('1'); drop table lib_cunfang;");
        ExportForm form;
        auto db = Database::open("sqlite:" + dir_.filePath("cat.db"), {}, {});
        EXPECT_THROW(form.FormCreate(*db, now_, u("/home/lib/"), 96), std::exception);
        EXPECT_EQ(form.dtBegin.value, now_);
        EXPECT_TRUE(form.lstShuKu.items.empty());
        // With lib_cunfang missing the setting step is not reached, so it stays "0".
        EXPECT_EQ(form.marcEditSetting, u("0"));
        EXPECT_EQ(form.edFileName.caption, u("C:\\Book"));
    }
}

}  // namespace
