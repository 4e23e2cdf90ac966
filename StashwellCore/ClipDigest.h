#pragma once

#include <QByteArray>
#include <QString>

// Payloads are named by their SHA-256 written as 64 lower-case hexadecimal characters.
namespace ClipDigest {

QString of(const QByteArray& bytes);
// Exactly 64 characters of 0-9 and a-f; upper-case letters do not name a blob.
bool isValid(const QString& text);
// A UUID in its 36-character textual form, either case.
bool isUuidText(const QString& text);

} // namespace ClipDigest
