/*
 * Keeps the three connection values in a machine-wide QSettings store and builds the messages that
 * say where it lives. Every reader and writer constructs its own Store; exists() tells a missing
 * store from an empty one, and text() accepts only string values. The user name and password pass
 * through GBK and the digit encoding on the way in and out, so encoded() and decoded() must stay
 * inverses. The data-source name is kept as plain trimmed text and only checked for a visibly cut
 * connection string.
 */
#include "app/connectionstore.h"

#include <QFileInfo>
#include <QSettings>

#include "common/digitcode.h"
#include "common/gbk.h"

namespace {

const QString kOdbcName = QStringLiteral("ODBCNAME");
const QString kUserName = QStringLiteral("USERNAME");
const QString kPassword = QStringLiteral("PASSWORD");

// The key holds only its own values: values of the organisation's key must not leak in.
class Store : public QSettings {
  public:
    Store()
        : QSettings(QSettings::NativeFormat, QSettings::SystemScope, QStringLiteral("TarnvikSoft"),
                    QString::fromLatin1(kStoreKeyName)) {
        setFallbacksEnabled(false);
    }

    bool exists() const {
#ifdef Q_OS_WIN
        // Registry names are case-insensitive, so the child key is looked up the same way;
        // elsewhere the settings file's existence decides.
        QSettings parent(QStringLiteral("HKEY_LOCAL_MACHINE\\SOFTWARE\\TarnvikSoft"),
                         QSettings::NativeFormat);
        return parent.childGroups().contains(QString::fromLatin1(kStoreKeyName),
                                             Qt::CaseInsensitive);
#else
        return QFileInfo::exists(fileName());
#endif
    }

    // Trimmed text; a missing value reads as empty text.
    QString text(const QString& name) const {
        if (!contains(name))
            return {};
        const QVariant stored = value(name);
        // A value held as anything but text, a number for instance, throws instead of being
        // converted.
        if (stored.typeId() != QMetaType::QString)
            throw StoreError("Invalid data type for '" + name.toStdString() + "'");
        return gbk::trimmed(stored.toString());
    }

    QString decoded(const QString& name) const {
        // The reverse of encoded(): stored text to GBK bytes, digit-decoded, then back from GBK to
        // Unicode.
        return gbk::toUnicode(decodeDigits(gbk::fromUnicode(text(name))));
    }
};

QString encoded(const QString& text) {
    return QString::fromLatin1(encodeDigits(gbk::fromUnicode(gbk::trimmed(text))));
}

}  // namespace

bool readStoredParameters(ConnectionParameters& into) {
    const Store store;
    // Checked before status() so that a missing store is a plain false, not an error.
    if (!store.exists())
        return false;
    if (store.status() != QSettings::NoError)
        throw StoreError("Cannot read the connection parameters from " +
                         store.fileName().toStdString());
    into.odbcName = store.text(kOdbcName);
    into.user = store.decoded(kUserName);
    into.password = store.decoded(kPassword);
    return true;
}

ConnectionParameters readConnectionParameters() {
    ConnectionParameters parameters;
    // The result is ignored: with nothing stored, the defaults of ConnectionParameters stay.
    readStoredParameters(parameters);
    return parameters;
}

QString storeLocation() {
#ifdef Q_OS_WIN
    return QStringLiteral("注册表 HKEY_LOCAL_MACHINE\\SOFTWARE\\TarnvikSoft\\") +
           QString::fromLatin1(kStoreKeyName);
#else
    return QStringLiteral("文件 ") + Store().fileName();
#endif
}

QString setupAdvice() {
    const QString where = Store().exists()
                              ? QStringLiteral("数据库连接参数保存在%1。").arg(storeLocation())
                              : QStringLiteral(
                                    "还没有保存数据库连接参数（应保存在%1），本次使用了默认"
                                    "的数据源 LibODBC。")
                                    .arg(storeLocation());
    return where +
           QStringLiteral(
               "设置方法：在窗口程序的连接出错对话框中点“修改数据库连接参数”，填写后点“保存数"
               "据库连接参数”（需要管理员权限）；批处理命令也可以用 --source 指定本次使用的"
               "数据源。");
}

void checkStoredOdbcName(const QString& odbcName) {
    const QString upper = odbcName.toUpper();
    // Compared in upper case, so the keys match in any case; a plain data-source name such as
    // "LibODBC" has no DRIVER= and always passes. "DRIVER=X" alone throws, while
    // "DRIVER=X;SERVER=y" passes.
    if (!upper.contains(QLatin1StringView("DRIVER=")))
        return;
    for (const char* names : {"SERVER=", "SERVERNAME=", "DSN=", "DATABASE=", "ADDRESS=", "HOST="}) {
        if (upper.contains(QLatin1StringView(names)))
            return;
    }
    throw StoreError(
        QStringLiteral(
            "保存的ODBC名称“%1”不完整：连接字符串里没有服务器，也没有数据库，多半是在%2中于"
            "第一个“;”处被截断了。手工填写含“;”的连接字符串时，整个值要加双引号，例如：\n"
            "ODBCNAME=\"DRIVER=FreeTDS;SERVER=192.0.2.10;PORT=1433;DATABASE=LibDB\"")
            .arg(odbcName, storeLocation())
            .toStdString());
}

bool writeConnectionParameters(const ConnectionParameters& parameters) {
    Store store;
    // isWritable() creates the key's folder when it is missing.
    if (!store.isWritable())
        return false;
    store.setValue(kOdbcName, gbk::trimmed(parameters.odbcName));
    store.setValue(kUserName, encoded(parameters.user));
    store.setValue(kPassword, encoded(parameters.password));
    // Written out now, so that status() reports how the write went.
    store.sync();
    return store.status() == QSettings::NoError;
}
