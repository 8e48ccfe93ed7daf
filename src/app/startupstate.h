#pragma once

// The start-up's shared state: the status text the splash window shows and the start-up tests.

#include <QString>

inline const QString kStatusConnecting = QStringLiteral("系统正在连接数据库，请稍候...");
inline const QString kStatusOk = QStringLiteral("OK");

struct StartupState {
    QString statusText;
};
