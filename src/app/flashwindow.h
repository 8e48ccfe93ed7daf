#pragma once

// The splash window `TFlash`, shown while the connection is being made.

#include <QWidget>

class QLabel;
class QPushButton;

class FlashWindow : public QWidget {
  public:
    explicit FlashWindow(const QString& statusText);

    QLabel* lbView() const { return lbView_; }
    QLabel* lbWaited() const { return lbWaited_; }
    // Gives the connection attempt up, which ends the program.
    QPushButton* btCancel() const { return btCancel_; }

    // Shows how long the connection attempt has waited.
    void showWaited(int seconds);

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    void FormCreate(const QString& statusText);

    QLabel* lbView_;
    QLabel* lbWaited_;
    QPushButton* btCancel_;
    QRect icon_;  // the small icon, left of the company's name
};
