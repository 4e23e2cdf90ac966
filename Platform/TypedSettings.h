#pragma once

#include <QByteArray>
#include <QSettings>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <functional>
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
//
// A file that cannot be read as settings (damaged, unreadable) is never overwritten by what the
// program works out on its own: it is left as it is and the settings run on their defaults in
// memory. The first change the user makes moves it aside, as "<file>.damaged-<time>", and a new
// file takes its place. Each is logged once.
class TypedSettings {
public:
    static constexpr const char* kFamilySuite = "com.larkwen.tovren.family";
    // Settings are a few dozen small values; a file far larger is not a settings file of ours.
    // Programs read their settings on the main thread, at start and after another program's
    // change: a file at this size takes a few milliseconds. A larger file is refused as damaged,
    // and a write that would make one is refused and reported like any failed write.
    static constexpr qint64 kMaximumBytes = 256 * 1024;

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

    // A change that is kept: the user's choice, or what the user's action implies.
    void setValue(const QString& key, const QVariant& value);
    void remove(const QString& key);
    // A value the program works out by itself (a migration, a marker, a correction made at
    // start): while the file is damaged it stays in memory, so that the damaged file is never
    // replaced by what can be worked out again.
    void setDerivedValue(const QString& key, const QVariant& value);
    QStringList keys() const;

    // Writes pending changes and reads what other processes wrote. False when the file could
    // not be read or written; a damaged file is then left as it is.
    bool sync();
    QSettings::Status status() const;
    // The file could not be read as settings and has been left as it is.
    bool isDamaged() const { return !m_settings; }

    // Told, on the thread that writes, whether each write carrying a change of the user's reached
    // the file: false also when a change is held in memory because a damaged file could not be
    // moved aside. One listener: the window where the user makes changes; empty to stop.
    void setSaveListener(std::function<void(bool saved)> listener);

    // The QSettings format that reads and writes these files.
    static QSettings::Format jsonFormat();

private:
    class SyncGate;
    void open();
    // A damaged file is moved aside, so that the file may be written.
    enum class Aside { moved, notDamaged, failed };
    Aside moveAsideIfDamaged();
    void leaveDamaged();
    // `byUser`: a change of the user's, which may move a damaged file aside to be written.
    void noteChange(bool byUser);
    void tellSaved(bool saved);

    QString m_domain;
    QString m_fileName;
    // Nothing while the file is damaged and left as it is; the values are then in m_memory.
    std::unique_ptr<QSettings> m_settings;
    QVariantMap m_memory;
    QSettings::Status m_damage = QSettings::NoError;
    bool m_unsaved = false;
    bool m_userUnsaved = false;
    std::unique_ptr<SyncGate> m_gate;
    std::function<void(bool)> m_saveListener;
};

} // namespace Platform
