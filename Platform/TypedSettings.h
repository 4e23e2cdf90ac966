#pragma once

#include <QByteArray>
#include <QSettings>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <memory>
#include <optional>

namespace Platform {

// User defaults of one domain, kept as a JSON file that keeps each value's kind (Bool,
// integer, double, string, data, lists and dictionaries). A read asks for one kind and
// answers nothing for an absent key or a value of another kind. Integers and doubles read as
// each other only where the value is exact in both.
//
// Files live at <folder>/<domain>.json (default folder: ~/.config/larkwen). Writes are merged
// key by key under a lock file, so several processes may share one domain; call sync() before
// reading a key that another process may have written.
class TypedSettings {
public:
    static constexpr const char* kFamilySuite = "com.larkwen.tovren.family";

    explicit TypedSettings(const QString& domain, const QString& folder = QString());
    ~TypedSettings();

    static QString defaultFolder();
    QString fileName() const;
    const QString& domain() const { return m_domain; }

    bool contains(const QString& key) const;
    QVariant value(const QString& key) const;
    std::optional<bool> boolValue(const QString& key) const;
    std::optional<qint64> intValue(const QString& key) const;
    std::optional<double> doubleValue(const QString& key) const;
    std::optional<QString> stringValue(const QString& key) const;
    std::optional<QByteArray> dataValue(const QString& key) const;
    std::optional<QStringList> stringListValue(const QString& key) const;
    std::optional<QVariantMap> mapValue(const QString& key) const;

    void setValue(const QString& key, const QVariant& value);
    void remove(const QString& key);
    QStringList keys() const;

    // Writes pending changes and reads what other processes wrote. False when the file could
    // not be read or written (a damaged file reads as empty and is not overwritten by sync).
    bool sync();
    QSettings::Status status() const;

    // The QSettings format that reads and writes these files.
    static QSettings::Format jsonFormat();

private:
    QString m_domain;
    std::unique_ptr<QSettings> m_settings;
};

} // namespace Platform
