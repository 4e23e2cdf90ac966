#pragma once

#include "Platform/ProgramPresence.h"

#include <QStringList>

namespace Platform {

// Records which programs are watched; a test announces a start or an end with `announce`.
class FakeProgramPresence final : public ProgramPresence {
    Q_OBJECT
public:
    QStringList watched;

    void watch(const QString& identifier) override { watched.append(identifier); }
    void announce(const QString& identifier) { emit changed(identifier); }
};

} // namespace Platform
