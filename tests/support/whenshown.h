#pragma once

// For widget tests: acts on a modal box or dialog once it is open, as a user would.

#include <QApplication>
#include <QTimer>
#include <QWidget>
#include <functional>

// Acts on the next visible window of type T (a modal box or dialog) once it is open.
template <class T>
void whenShown(std::function<void(T*)> act) {
    auto* timer = new QTimer(qApp);
    timer->setObjectName(QStringLiteral("whenShown"));
    timer->setInterval(20);
    QObject::connect(timer, &QTimer::timeout, [timer, act] {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            auto* found = qobject_cast<T*>(w);
            if (found && found->isVisible()) {
                timer->stop();
                timer->deleteLater();
                act(found);
                return;
            }
        }
    });
    timer->start();
}
