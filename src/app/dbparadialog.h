#pragma once

// The connection-parameters dialog `TDbPara`: opens instead of the export window when the
// connection failed, tells the user what to check and lets an administrator rewrite the stored
// parameters for the next start.

#include <QDialog>

class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTextEdit;
struct ConnectionParameters;

class DbParaDialog : public QDialog {
  public:
    // `failure` is the text of the failed connection attempt (empty when there is none), shown
    // whole under the explanation, wrapped, with where the parameters are kept and how to set
    // them, so that an administrator can act on it.
    explicit DbParaDialog(const QString& failure = {}, QWidget* parent = nullptr);

    QPushButton* btMod;
    QPushButton* btExit;
    QGroupBox* grbBox;
    QLineEdit* edOdbc;
    QLineEdit* edUser;
    QLineEdit* edPass;
    QPushButton* btOk;
    QTextEdit* edError;  // the failure, selectable
    QLabel* lbAdvice;    // where the parameters are kept, how to set them

    void btModClick();
    void btOkClick();
    void btExitClick();

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void FormCreate();
    void fillEdits(const ConnectionParameters& stored);
    bool FormKeyPress(int key);
    // Room for the failure and the advice below the red lines; 0 without a failure.
    int showFailure(const QString& failure);

    int extra_ = 0;  // the height the failure takes
};
