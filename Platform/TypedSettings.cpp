#include "Platform/TypedSettings.h"

#include "Platform/PrivateFiles.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QIODevice>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLockFile>
#include <QLoggingCategory>
#include <QMutex>
#include <QSet>
#include <QStandardPaths>
#include <QTimer>
#include <cmath>
#include <limits>
#include <optional>
#include <sys/stat.h>
#include <utility>

namespace Platform {

namespace {

Q_LOGGING_CATEGORY(lcSettings, "com.larkwen.tovren.platform.settings", QtInfoMsg)

// Data has no JSON form of its own; it travels as a tagged object.
constexpr QLatin1StringView kDataTag("$data");
constexpr QLatin1StringView kDateTag("$date");

QJsonValue toJson(const QVariant& value)
{
    switch (value.typeId()) {
    case QMetaType::Bool:
        return value.toBool();
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::LongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
        return QJsonValue(value.toLongLong());
    case QMetaType::ULongLong:
    case QMetaType::ULong:
        return QJsonValue(static_cast<qint64>(value.toULongLong()));
    case QMetaType::Double:
    case QMetaType::Float:
        return value.toDouble();
    case QMetaType::QByteArray:
        return QJsonObject { { kDataTag, QString::fromLatin1(value.toByteArray().toBase64()) } };
    case QMetaType::QDateTime:
        return QJsonObject { { kDateTag, value.toDateTime().toString(Qt::ISODateWithMs) } };
    case QMetaType::QStringList:
    case QMetaType::QVariantList: {
        QJsonArray array;
        for (const QVariant& item : value.toList())
            array.append(toJson(item));
        return array;
    }
    case QMetaType::QVariantMap: {
        QJsonObject object;
        const QVariantMap map = value.toMap();
        for (auto it = map.begin(); it != map.end(); ++it)
            object.insert(it.key(), toJson(it.value()));
        return object;
    }
    default:
        if (value.canConvert<QString>())
            return value.toString();
        return QJsonValue();
    }
}

QVariant fromJson(const QJsonValue& value)
{
    switch (value.type()) {
    case QJsonValue::Bool:
        return value.toBool();
    case QJsonValue::Double: {
        // JSON has one number kind; integral values come back as integers.
        const double d = value.toDouble();
        if (std::trunc(d) == d && std::fabs(d) <= 9.007199254740992e15)
            return QVariant::fromValue<qint64>(static_cast<qint64>(d));
        constexpr qint64 kNotInteger = std::numeric_limits<qint64>::min();
        const qint64 i = value.toInteger(kNotInteger);
        if (i != kNotInteger)
            return QVariant::fromValue<qint64>(i);
        return d;
    }
    case QJsonValue::String:
        return value.toString();
    case QJsonValue::Array: {
        QVariantList list;
        for (const QJsonValue& item : value.toArray())
            list.append(fromJson(item));
        return list;
    }
    case QJsonValue::Object: {
        const QJsonObject object = value.toObject();
        if (object.size() == 1 && object.contains(kDataTag) && object.value(kDataTag).isString()) {
            return QByteArray::fromBase64(object.value(kDataTag).toString().toLatin1());
        }
        if (object.size() == 1 && object.contains(kDateTag) && object.value(kDateTag).isString())
            return QDateTime::fromString(object.value(kDateTag).toString(), Qt::ISODateWithMs);
        QVariantMap map;
        for (auto it = object.begin(); it != object.end(); ++it)
            map.insert(it.key(), fromJson(it.value()));
        return map;
    }
    default:
        return QVariant();
    }
}

constexpr qint64 kMaximumSettingsBytes = TypedSettings::kMaximumBytes;

bool parseJson(const QByteArray& bytes, QSettings::SettingsMap& map, const QString& path)
{
    // A file at the limit takes a few milliseconds: each parse is traced.
    qCDebug(lcSettings).noquote() << "Parsing" << path << bytes.size() << "bytes";
    if (bytes.trimmed().isEmpty())
        return true;
    QJsonParseError error {};
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return false;
    const QJsonObject object = document.object();
    for (auto it = object.begin(); it != object.end(); ++it)
        map.insert(it.key(), fromJson(it.value()));
    return true;
}

// The file's bytes as the check before the settings read them last found them readable on this
// thread, and what they hold. The settings' own reader comes right after the check (at opening,
// after another program's change, when a damaged file was replaced) and reads the same bytes:
// it takes their values from here instead of parsing a file at the limit a second time.
struct Parsed {
    QByteArray bytes;
    QSettings::SettingsMap map;
};
thread_local std::optional<Parsed> t_lastParsed;

// Forgets what the check kept once the settings had their chance to read it, so that a file's
// worth of values is not held for nobody.
struct ForgetParsed {
    ~ForgetParsed() { t_lastParsed.reset(); }
};

bool readJson(QIODevice& device, QSettings::SettingsMap& map)
{
    // The check before refused anything past the limit; a file that grew since is refused too,
    // read no further than one byte past it.
    const QByteArray bytes = device.read(kMaximumSettingsBytes + 1);
    std::optional<Parsed> parsed = std::exchange(t_lastParsed, std::nullopt);
    if (bytes.size() > kMaximumSettingsBytes)
        return false;
    if (parsed && parsed->bytes == bytes) {
        for (auto it = parsed->map.cbegin(); it != parsed->map.cend(); ++it)
            map.insert(it.key(), it.value());
        return true;
    }
    const auto* file = qobject_cast<const QFileDevice*>(&device);
    return parseJson(bytes, map, file ? file->fileName() : QString());
}

bool writeJson(QIODevice& device, const QSettings::SettingsMap& map)
{
    QJsonObject object;
    for (auto it = map.begin(); it != map.end(); ++it)
        object.insert(it.key(), toJson(it.value()));
    const QByteArray bytes = QJsonDocument(object).toJson(QJsonDocument::Indented);
    // The reader would refuse the file: the one on disk is kept, and the write counts as failed.
    if (bytes.size() > kMaximumSettingsBytes) {
        const auto* file = qobject_cast<const QFileDevice*>(&device);
        qCWarning(lcSettings).noquote() << QStringLiteral(
            "The settings for %1 would take %2 bytes, past the limit of %3; they are not written.")
                                               .arg(file ? file->fileName() : QString())
                                               .arg(bytes.size())
                                               .arg(kMaximumSettingsBytes);
        return false;
    }
    return device.write(bytes) == bytes.size();
}

bool isNumber(const QVariant& v)
{
    switch (v.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Double:
    case QMetaType::Float:
        return true;
    default:
        return false;
    }
}

bool isFloating(const QVariant& v)
{
    return v.typeId() == QMetaType::Double || v.typeId() == QMetaType::Float;
}

// One line per file and event for the whole process, however many objects look at the file.
void reportOnce(const QString& event, const QString& path, const QString& line)
{
    static QMutex lock;
    static QSet<QString> reported;
    QMutexLocker locker(&lock);
    if (reported.contains(event + path))
        return;
    reported.insert(event + path);
    qCWarning(lcSettings).noquote() << line;
}

// Why the file cannot be read as settings, or nothing when it can (a missing or empty file is
// simply empty settings). A FIFO, a device or a link to one, or a file past the limit, counts as
// damaged and is left as it is; none of them is waited on.
std::optional<QSettings::Status> damageOf(const QString& path)
{
    bool missing = false;
    QString reason;
    const auto bytes = readWholeFile(path, kMaximumSettingsBytes, &reason, &missing);
    if (!bytes) {
        if (missing)
            return std::nullopt;
        reportOnce(QStringLiteral("refused"), path, reason);
        return QSettings::AccessError;
    }
    Parsed parsed { *bytes, {} };
    if (!parseJson(parsed.bytes, parsed.map, path))
        return QSettings::FormatError;
    t_lastParsed = std::move(parsed);
    return std::nullopt;
}

// Settings hold what the user would not show others (the programs they exclude, a service's
// customer id, their folders): the file is the user's alone, whatever the umask made of it.
void keepPrivate(const QString& path)
{
    const QByteArray name = QFile::encodeName(path);
    struct stat info { };
    if (::lstat(name.constData(), &info) == 0 && S_ISREG(info.st_mode) && (info.st_mode & 077) != 0)
        ::chmod(name.constData(), info.st_mode & 0700);
}

} // namespace

// QSettings writes its changes on its own once the event loop comes round; its writes go
// through sync() instead, which looks at the file first.
class TypedSettings::SyncGate : public QObject {
public:
    explicit SyncGate(TypedSettings& owner)
        : m_owner(owner)
    {
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::UpdateRequest)
            return QObject::eventFilter(watched, event);
        if (!m_scheduled) {
            m_scheduled = true;
            QTimer::singleShot(0, this, [this] {
                m_scheduled = false;
                m_owner.sync();
            });
        }
        return true;
    }

private:
    TypedSettings& m_owner;
    bool m_scheduled = false;
};

QSettings::Format TypedSettings::jsonFormat()
{
    static const QSettings::Format format
        = QSettings::registerFormat(QStringLiteral("json"), readJson, writeJson, Qt::CaseSensitive);
    return format;
}

QString TypedSettings::defaultFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)
        + QStringLiteral("/larkwen");
}

TypedSettings::TypedSettings(const QString& domain, const QString& folder)
    : m_domain(domain)
{
    const QString dir = folder.isEmpty() ? defaultFolder() : folder;
    if (auto error = ensurePrivateFolder(dir))
        reportOnce(QStringLiteral("folder"), dir, *error);
    m_fileName = dir + QLatin1Char('/') + domain + QStringLiteral(".json");
    keepPrivate(m_fileName);
    // A write cut short by a program's end leaves its temporary ("<file>.XXXXXX") beside the
    // file. Another program of the family may be writing this very file now: only those
    // untouched for a while are taken for left over.
    const QString fileName = domain + QStringLiteral(".json");
    const QFileInfoList entries
        = QDir(dir).entryInfoList({ fileName + QStringLiteral(".??????") }, QDir::Files);
    for (const QFileInfo& entry : entries) {
        if (!entry.isSymLink() && entry.lastModified().secsTo(QDateTime::currentDateTime()) > 60)
            QFile::remove(entry.absoluteFilePath());
    }
    const ForgetParsed forget;
    if (const auto damage = damageOf(m_fileName)) {
        m_damage = *damage;
        reportOnce(QStringLiteral("damaged"), m_fileName,
            QStringLiteral("The settings file %1 cannot be read; it is left as it is, and the settings "
                           "are at their defaults until one is changed.")
                .arg(m_fileName));
        return;
    }
    open();
}

TypedSettings::~TypedSettings()
{
    // Whoever listens may be gone already.
    m_saveListener = nullptr;
    // QSettings would write what is pending when it goes, without a look at the file.
    if (m_settings && m_unsaved)
        sync();
}

void TypedSettings::open()
{
    m_settings = std::make_unique<QSettings>(m_fileName, jsonFormat());
    m_settings->setFallbacksEnabled(false);
    m_gate = std::make_unique<SyncGate>(*this);
    m_settings->installEventFilter(m_gate.get());
    m_damage = QSettings::NoError;
}

TypedSettings::Aside TypedSettings::moveAsideIfDamaged()
{
    // Under the lock every writer of the file takes, so that no other program writes meanwhile
    // and two programs do not both move it.
    QLockFile lock(m_fileName + QStringLiteral(".lock"));
    if (!lock.tryLock(2000))
        return Aside::failed;
    if (!damageOf(m_fileName))
        return Aside::notDamaged;
    const QString stamp = QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    QString aside = m_fileName + QStringLiteral(".damaged-") + stamp;
    for (int n = 2; QFile::exists(aside); ++n)
        aside = m_fileName + QStringLiteral(".damaged-%1-%2").arg(stamp).arg(n);
    if (!QFile::rename(m_fileName, aside)) {
        reportOnce(QStringLiteral("stuck"), m_fileName,
            QStringLiteral("The damaged settings file %1 could not be moved aside; changes are kept only "
                           "until the program ends.")
                .arg(m_fileName));
        return Aside::failed;
    }
    reportOnce(QStringLiteral("moved"), m_fileName,
        QStringLiteral("The damaged settings file %1 was kept as %2; a new one takes its place.")
            .arg(m_fileName, aside));
    return Aside::moved;
}

void TypedSettings::leaveDamaged()
{
    const ForgetParsed forget;
    const Aside aside = moveAsideIfDamaged();
    if (aside == Aside::failed)
        return;
    open();
    // What the program ran on while the file was damaged becomes the new file's content; a file
    // that someone repaired meanwhile is taken as it is.
    if (aside == Aside::moved) {
        for (auto it = m_memory.cbegin(); it != m_memory.cend(); ++it)
            m_settings->setValue(it.key(), it.value());
        noteChange(true);
    }
    m_memory.clear();
}

void TypedSettings::setSaveListener(std::function<void(bool saved)> listener)
{
    m_saveListener = std::move(listener);
}

void TypedSettings::tellSaved(bool saved)
{
    if (m_saveListener)
        m_saveListener(saved);
}

void TypedSettings::noteChange(bool byUser)
{
    m_unsaved = true;
    m_userUnsaved = m_userUnsaved || byUser;
}

QString TypedSettings::fileName() const
{
    return m_fileName;
}

bool TypedSettings::contains(const QString& key) const
{
    return m_settings ? m_settings->contains(key) : m_memory.contains(key);
}

QVariant TypedSettings::value(const QString& key) const
{
    return m_settings ? m_settings->value(key) : m_memory.value(key);
}

std::optional<bool> TypedSettings::boolValue(const QString& key) const
{
    const QVariant v = value(key);
    if (v.typeId() != QMetaType::Bool)
        return std::nullopt;
    return v.toBool();
}

std::optional<qint64> TypedSettings::intValue(const QString& key) const
{
    const QVariant v = value(key);
    if (!isNumber(v))
        return std::nullopt;
    if (isFloating(v)) {
        const double d = v.toDouble();
        if (!std::isfinite(d) || std::trunc(d) != d || std::fabs(d) > 9.007199254740992e15)
            return std::nullopt;
        return static_cast<qint64>(d);
    }
    return v.toLongLong();
}

std::optional<double> TypedSettings::doubleValue(const QString& key) const
{
    const QVariant v = value(key);
    if (!isNumber(v))
        return std::nullopt;
    return v.toDouble();
}

std::optional<QString> TypedSettings::stringValue(const QString& key) const
{
    const QVariant v = value(key);
    if (v.typeId() != QMetaType::QString)
        return std::nullopt;
    return v.toString();
}

std::optional<QByteArray> TypedSettings::dataValue(const QString& key) const
{
    const QVariant v = value(key);
    if (v.typeId() != QMetaType::QByteArray)
        return std::nullopt;
    return v.toByteArray();
}

std::optional<QStringList> TypedSettings::stringListValue(const QString& key) const
{
    const QVariant v = value(key);
    if (v.typeId() == QMetaType::QStringList)
        return v.toStringList();
    if (v.typeId() != QMetaType::QVariantList)
        return std::nullopt;
    QStringList out;
    for (const QVariant& item : v.toList()) {
        if (item.typeId() != QMetaType::QString)
            return std::nullopt;
        out.append(item.toString());
    }
    return out;
}

std::optional<QVariantMap> TypedSettings::mapValue(const QString& key) const
{
    const QVariant v = value(key);
    if (v.typeId() != QMetaType::QVariantMap)
        return std::nullopt;
    return v.toMap();
}

void TypedSettings::setValue(const QString& key, const QVariant& value)
{
    if (!m_settings)
        leaveDamaged();
    if (!m_settings) {
        m_memory.insert(key, value);
        tellSaved(false);
        return;
    }
    m_settings->setValue(key, value);
    noteChange(true);
}

void TypedSettings::remove(const QString& key)
{
    if (!m_settings)
        leaveDamaged();
    if (!m_settings) {
        m_memory.remove(key);
        tellSaved(false);
        return;
    }
    m_settings->remove(key);
    noteChange(true);
}

void TypedSettings::setDerivedValue(const QString& key, const QVariant& value)
{
    if (!m_settings) {
        m_memory.insert(key, value);
        return;
    }
    m_settings->setValue(key, value);
    noteChange(false);
}

QStringList TypedSettings::keys() const
{
    return m_settings ? m_settings->allKeys() : m_memory.keys();
}

bool TypedSettings::sync()
{
    const ForgetParsed forget;
    if (!m_settings) {
        // Repaired or replaced meanwhile (by the user, or by another program's change)?
        if (damageOf(m_fileName))
            return false;
        open();
        m_memory.clear();
        return m_settings->status() == QSettings::NoError;
    }
    if (damageOf(m_fileName)) {
        // Damaged since it was read: what was read stays in use. Only a change to write moves the
        // damaged file aside, and then all that is in use is written, not the change alone.
        reportOnce(QStringLiteral("damaged"), m_fileName,
            QStringLiteral("The settings file %1 cannot be read; it is left as it is.").arg(m_fileName));
        // A value the program worked out stays in memory, as when the file was damaged at start.
        if (!m_userUnsaved)
            return false;
        QVariantMap current;
        for (const QString& key : m_settings->allKeys())
            current.insert(key, m_settings->value(key));
        const Aside aside = moveAsideIfDamaged();
        if (aside == Aside::failed) {
            tellSaved(false);
            return false;
        }
        if (aside == Aside::moved) {
            for (auto it = current.cbegin(); it != current.cend(); ++it)
                m_settings->setValue(it.key(), it.value());
        }
    }
    const bool byUser = m_userUnsaved;
    // QSettings keeps the first error it met for good. After a refused write, a fresh one over
    // the same file (the changes not yet written are the file's, shared in the process) tells
    // whether this write takes.
    if (m_settings->status() != QSettings::NoError) {
        auto fresh = std::make_unique<QSettings>(m_fileName, jsonFormat());
        fresh->setFallbacksEnabled(false);
        fresh->installEventFilter(m_gate.get());
        m_settings = std::move(fresh);
    }
    m_settings->sync();
    keepPrivate(m_fileName);
    m_unsaved = false;
    m_userUnsaved = false;
    const bool written = m_settings->status() == QSettings::NoError;
    if (!written)
        reportOnce(QStringLiteral("unsaved"), m_fileName,
            QStringLiteral("The settings could not be saved to %1; changes are kept only until the "
                           "program ends.")
                .arg(m_fileName));
    if (byUser)
        tellSaved(written);
    return written;
}

QSettings::Status TypedSettings::status() const
{
    return m_settings ? m_settings->status() : m_damage;
}

} // namespace Platform
