#pragma once

// The splash window `TFlash`, shown while the connection is being made.

#include <QWidget>

class QLabel;

class FlashWindow : public QWidget {
  public:
    explicit FlashWindow(const QString& statusText);

    QLabel* lbView() const { return lbView_; }

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    void FormCreate(const QString& statusText);

    QLabel* lbView_;
};
