#pragma once

// The export window: draws the export form model into Qt widgets and forwards every click, edit
// and key to it. The widgets carry the controls' names as object names (e.g. "cbBookAll").

#include <QWidget>
#include <functional>
#include <vector>

#include "export/errorreport.h"
#include "export/exportform.h"
#include "export/exportrun.h"

class Database;
class QAbstractButton;
class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QListWidget;
class QProgressBar;

class ExportWindow : public QWidget, private ExportSurface {
    Q_OBJECT

  public:
    // Shows the prompt and returns the typed text, empty on cancel.
    using PasswordPrompt = std::function<QString(QWidget* parent)>;

    // Builds the window and runs the creation (FormCreate) on `db`; a failing creation step is
    // shown by the general error report and the window keeps what was done so far.
    explicit ExportWindow(Database& db, QWidget* parent = nullptr);
    ~ExportWindow() override;

    ExportForm& form() { return form_; }
    const ExportForm& form() const { return form_; }

    // Copies every control of the model into its widget.
    void refresh();

    // Replaces the password prompt (tests, the demo).
    void setPasswordPrompt(PasswordPrompt prompt) { passwordPrompt_ = std::move(prompt); }
    static QString askPassword(QWidget* parent);

    // The folder that stands in for "D:\" as the default output folder: the user's documents
    // folder, or the home folder when there is none; with a trailing separator.
    static QString defaultFolder();
    // The screen's horizontal resolution in device pixels per inch.
    int screenDpi() const;

    // Handlers the widgets raise; public so the batch paths and tests can raise them too.
    void btFileNameClick();
    void bbtExportClick();
    void FormKeyUp(int key);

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
    void focusFileName() override;

    void buildControls();
    void runCreation();
    int px(int designPixels) const;
    QRect place(int x, int y, int w, int h) const;

    template <class W>
    W* bind(Control& control, W* widget, const QRect& geometry, const char* name);
    QLabel* label(Control& c, QWidget* parent, const QRect& r, const char* name);
    QLineEdit* edit(Control& c, QWidget* parent, const QRect& r, const char* name);
    QAbstractButton* check(Control& c, QWidget* parent, const QRect& r, const char* name,
                           void (ExportForm::*rule)() = nullptr);
    QAbstractButton* radio(Control& c, QWidget* parent, const QRect& r, const char* name,
                           std::function<void()> select);
    QAbstractButton* button(Control& c, QWidget* parent, const QRect& r, const char* name,
                            std::function<void()> click);
    QWidget* group(Control& c, QWidget* parent, const QRect& r, const char* name, bool framed);

    void refreshStores();
    void applyHeights();

    Database& db_;
    ExportForm form_;
    PasswordPrompt passwordPrompt_;
    std::vector<Binding> bindings_;
    double scale_ = 1.0;  // logical pixels per design pixel
    bool shownOnce_ = false;
    bool running_ = false;
    bool closeRequested_ = false;

    QWidget* grpShuKu_ = nullptr;
    QListWidget* lstShuKu_ = nullptr;
    QComboBox* cbOnlyLen_ = nullptr;
    QDateEdit* dtBegin_ = nullptr;
    QDateEdit* dtEnd_ = nullptr;
    QProgressBar* pgBar_ = nullptr;
    QLineEdit* edFileName_ = nullptr;
    QWidget* edR801_ = nullptr;
    QWidget* btFileName_ = nullptr;
};
