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
        if (stored.typeId() != QMetaType::QString)
            throw StoreError("Invalid data type for '" + name.toStdString() + "'");
        return gbk::trimmed(stored.toString());
    }

    QString decoded(const QString& name) const {
        return gbk::toUnicode(decodeDigits(gbk::fromUnicode(text(name))));
    }
};

QString encoded(const QString& text) {
    return QString::fromLatin1(encodeDigits(gbk::fromUnicode(gbk::trimmed(text))));
}

}  // namespace

bool readStoredParameters(ConnectionParameters& into) {
    const Store store;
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
    readStoredParameters(parameters);
    return parameters;
}

bool writeConnectionParameters(const ConnectionParameters& parameters) {
    Store store;
    // isWritable() creates the key's folder when it is missing.
    if (!store.isWritable())
        return false;
    store.setValue(kOdbcName, gbk::trimmed(parameters.odbcName));
    store.setValue(kUserName, encoded(parameters.user));
    store.setValue(kPassword, encoded(parameters.password));
    store.sync();
    return store.status() == QSettings::NoError;
}
