#pragma once

// Shared by the start-up and dialog tests: the application object, a connection store in a
// temporary folder, and the message boxes the code under test shows, answered and recorded.

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QMessageBox>
#include <QSettings>
#include <QTemporaryDir>
#include <QTimer>
#include <ostream>
#include <vector>

// Readable QString values in failure messages.
inline void PrintTo(const QString& text, std::ostream* out) {
    *out << '"' << text.toStdString() << '"';
}

inline void ensureApplication() {
    static int argc = 1;
    static char name[] = "cnmarc-test";
    static char* argv[] = {name, nullptr};
    // Never destroyed: widgets of failed tests may outlive any scope.
    static QApplication* application = new QApplication(argc, argv);
    (void)application;
}

// The system scope moved into a temporary folder for as long as the object lives.
class TestStore {
  public:
    TestStore() {
        QSettings::setPath(QSettings::NativeFormat, QSettings::SystemScope, dir_.path());
    }

    QString folder() const { return dir_.path(); }
    QString file() const { return dir_.filePath(QStringLiteral("TarnvikSoft/Lib.conf")); }

    void write(const QByteArray& content) const {
        QDir().mkpath(dir_.filePath(QStringLiteral("TarnvikSoft")));
        QFile out(file());
        if (out.open(QIODevice::WriteOnly))
            out.write(content);
    }

    QByteArray content() const {
        QFile in(file());
        return in.open(QIODevice::ReadOnly) ? in.readAll() : QByteArray();
    }

  private:
    QTemporaryDir dir_;
};

struct ShownMessage {
    QString caption;
    QString text;
    QMessageBox::Icon icon;
};

// Answers every message box with its default button as soon as it shows.
class MessageCatcher {
  public:
    MessageCatcher() {
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            for (QWidget* widget : QApplication::topLevelWidgets()) {
                auto* box = qobject_cast<QMessageBox*>(widget);
                if (box && box->isVisible()) {
                    shown.push_back({box->windowTitle(), box->text(), box->icon()});
                    box->accept();
                }
            }
        });
        timer_.start(5);
    }

    std::vector<ShownMessage> shown;

  private:
    QTimer timer_;
};
