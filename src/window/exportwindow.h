#pragma once

// The export window: draws the export form model into Qt widgets and forwards every click, edit
// and key to it. The widgets carry the controls' names as object names (e.g. "cbBookAll").

#include <QStringList>
#include <QWidget>
#include <functional>
#include <optional>
#include <vector>

#include "form/exportform.h"
#include "run/exportrun.h"
#include "window/checkdialog.h"
#include "window/errorreport.h"

class Database;
class QAbstractButton;
class QComboBox;
class QDateEdit;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QProgressBar;

class ExportWindow : public QWidget, private ExportSurface {
    Q_OBJECT

  public:
    // Shows the prompt and returns the typed text; nothing on cancel.
    using PasswordPrompt = std::function<std::optional<QString>(QWidget* parent)>;
    // Shows `text` with the caption "提示信息" and one button per choice; returns the index of
    // the chosen one. The last choice is the way back, also for Esc and the closed box.
    using Question =
        std::function<int(QWidget* parent, const QString& text, const QStringList& choices)>;

    // Builds the window and runs the creation (FormCreate) on `db`; a failing creation step is
    // shown by the general error report and the window keeps what was done so far.
    explicit ExportWindow(Database& db, QWidget* parent = nullptr);
    ~ExportWindow() override;

    ExportForm& form() { return form_; }
    const ExportForm& form() const { return form_; }

    // Copies every control of the model into its widget.
    void refresh();

    // Replace the password prompt and the questions (tests, the demo).
    void setPasswordPrompt(PasswordPrompt prompt) { passwordPrompt_ = std::move(prompt); }
    void setQuestion(Question question) { question_ = std::move(question); }
    // The standard prompt: caption and prompt "输入密码      ", the typed text hidden, empty
    // default.
    static std::optional<QString> askPassword(QWidget* parent);
    // The standard question: a message box with the question icon, the way back as its
    // default button.
    static int ask(QWidget* parent, const QString& text, const QStringList& choices);
    // Replaces the question for the file the check's report is saved in (tests).
    void setReportFileAsk(CheckDialog::SaveFileAsk ask) { reportFileAsk_ = std::move(ask); }

    // The folder that stands in for "D:\" as the default output folder: the user's documents
    // folder, or the home folder when there is none; with a trailing separator.
    static QString defaultFolder();
    // A save-dialog filter of the form "text|pattern|text|pattern" as Qt name filters; "*.*"
    // becomes "*", which means every file here.
    static QStringList nameFilters(const QString& filter);
    // The screen's horizontal resolution in device pixels per inch.
    int screenDpi() const;

    // Handlers the widgets raise.
    void btFileNameClick();
    void bbtExportClick();
    void btPreviewClick();
    void btCheckClick();      // checks the selection and shows the report
    void FormKeyUp(int key);  // key codes as ExportForm::kF10, kF11

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

  private:
    struct Binding {
        Control* control;
        QWidget* widget;
    };

    // ExportSurface
    bool processPendingInput() override;
    void showMessage(const QString& text, MessageIcon icon, const QString& details) override;
    void showErrorReport(const QString& text) override;
    void focusFileName() override;

    // Widget building (exportwindowcontrols.cpp). Rectangles are in pixels at 96 DPI.
    void buildControls();
    QRect scaled(const QRect& design) const;
    int fromDevice(int devicePixels) const;
    template <class W>
    W* bind(Control& control, W* widget, QWidget* parent, const QRect& design, const char* name);
    QLabel* label(Control& c, QWidget* parent, const QRect& r, const char* name);
    QLineEdit* edit(Control& c, QWidget* parent, const QRect& r, const char* name);
    QAbstractButton* check(Control& c, QWidget* parent, const QRect& r, const char* name,
                           void (ExportForm::*rule)() = nullptr);
    QAbstractButton* radio(Control& c, QWidget* parent, const QRect& r, const char* name,
                           std::function<void()> select);
    QAbstractButton* button(Control& c, QWidget* parent, const QRect& r, const char* name,
                            std::function<void()> click);
    QGroupBox* group(Control& c, QWidget* parent, const QRect& r, const char* name);
    QWidget* panel(Control& c, QWidget* parent, const QRect& r, const char* name);
    QDateEdit* datePicker(DateControl& c, const QRect& r, const char* name);

    void runCreation();
    // The text typed into the password prompt; a wrong one is answered with "密码错误" in a
    // message box. Empty on cancel.
    QString enteredPassword();
    // The questions before a run (exportwindowfile.cpp): a file name whose extension stands for
    // another form, and a typed name of a file that exists. False when the user goes back.
    bool confirmOutput();
    void refreshControl(const Binding& binding);
    void refreshStores();
    void refreshStoreHeights();

    Database& db_;
    ExportForm form_;
    PasswordPrompt passwordPrompt_;
    Question question_;
    CheckDialog::SaveFileAsk reportFileAsk_;
    // The full path of a file the user chose in the save dialog (which asks before it picks an
    // existing file), agreed to replace, or that the last run of this window wrote: replacing
    // it needs no question.
    QString confirmedFile_;
    std::vector<Binding> bindings_;
    double scale_ = 1.0;  // logical pixels per design pixel
    bool refreshing_ = false;
    bool shownOnce_ = false;
    bool running_ = false;
    bool closeRequested_ = false;
    bool stopRequested_ = false;

    QWidget* grpShuKu_ = nullptr;
    QListWidget* lstShuKu_ = nullptr;
    QComboBox* cbOnlyLen_ = nullptr;
    QDateEdit* dtBegin_ = nullptr;
    QDateEdit* dtEnd_ = nullptr;
    QProgressBar* pgBar_ = nullptr;
    QLineEdit* edFileName_ = nullptr;
    QLineEdit* edR801_ = nullptr;
    QAbstractButton* btFileName_ = nullptr;
};
