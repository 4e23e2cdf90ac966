#include "Platform/TypedSettings.h"

#include <QDateTime>
#include <QDir>
#include <QIODevice>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStandardPaths>

#include <cmath>
#include <limits>

namespace Platform {

namespace {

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
        return QJsonObject{{kDataTag, QString::fromLatin1(value.toByteArray().toBase64())}};
    case QMetaType::QDateTime:
        return QJsonObject{{kDateTag, value.toDateTime().toString(Qt::ISODateWithMs)}};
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

bool readJson(QIODevice& device, QSettings::SettingsMap& map)
{
    const QByteArray bytes = device.readAll();
    if (bytes.trimmed().isEmpty())
        return true;
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return false;
    const QJsonObject object = document.object();
    for (auto it = object.begin(); it != object.end(); ++it)
        map.insert(it.key(), fromJson(it.value()));
    return true;
}

bool writeJson(QIODevice& device, const QSettings::SettingsMap& map)
{
    QJsonObject object;
    for (auto it = map.begin(); it != map.end(); ++it)
        object.insert(it.key(), toJson(it.value()));
    const QByteArray bytes = QJsonDocument(object).toJson(QJsonDocument::Indented);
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

} // namespace

QSettings::Format TypedSettings::jsonFormat()
{
    static const QSettings::Format format =
        QSettings::registerFormat(QStringLiteral("json"), readJson, writeJson, Qt::CaseSensitive);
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
    QDir().mkpath(dir);
    m_settings = std::make_unique<QSettings>(dir + QLatin1Char('/') + domain + QStringLiteral(".json"),
                                             jsonFormat());
    m_settings->setFallbacksEnabled(false);
}

TypedSettings::~TypedSettings() = default;

QString TypedSettings::fileName() const { return m_settings->fileName(); }

bool TypedSettings::contains(const QString& key) const { return m_settings->contains(key); }

QVariant TypedSettings::value(const QString& key) const { return m_settings->value(key); }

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
    m_settings->setValue(key, value);
}

void TypedSettings::remove(const QString& key) { m_settings->remove(key); }

QStringList TypedSettings::keys() const { return m_settings->allKeys(); }

bool TypedSettings::sync()
{
    m_settings->sync();
    return m_settings->status() == QSettings::NoError;
}

QSettings::Status TypedSettings::status() const { return m_settings->status(); }

} // namespace Platform
