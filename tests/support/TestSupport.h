#pragma once

#include <QObject>
#include <QSignalSpy>
#include <QString>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <optional>

namespace TestSupport {

// Pumps the event loop until `condition` holds or `timeout` passes; answers whether it held.
// Waiting this way never sleeps past the moment the condition becomes true.
bool waitUntil(const std::function<bool()>& condition,
               std::chrono::milliseconds timeout = std::chrono::seconds(5));

// Pumps the event loop until the spy has seen at least `count` signals.
bool waitForSignals(QSignalSpy& spy, int count = 1,
                    std::chrono::milliseconds timeout = std::chrono::seconds(5));

// Runs queued calls that are already posted, without waiting for anything new.
void drainEvents();

// A private temporary folder that goes away with the test.
class TempDir {
public:
    TempDir();
    QString path() const { return m_dir.path(); }
    QString file(const QString& name) const { return m_dir.filePath(name); }

private:
    QTemporaryDir m_dir;
};

// The folder of checked-in fixtures (tests/fixtures).
QString fixturePath(const QString& name);

// Reasons a real component is missing, or nothing when it is there.
std::optional<QString> missingDisplay();
std::optional<QString> missingSessionBus();
std::optional<QString> missingPulseAudio();
std::optional<QString> missingAtSpi();
std::optional<QString> missingProgram(const QString& program);

// The path of a program built beside the test programs.
QString siblingProgram(const QString& name);

// The system's monotonic clock in nanoseconds: the clock the helper programs stamp what they
// report with, so that times from several processes compare.
long long monotonicNanoseconds();

} // namespace TestSupport

// Skips the current test with the reason when a real component is missing.
#define TOVREN_REQUIRE(missingReason)                                                    \
    do {                                                                                 \
        if (const auto tovrenReason_ = (missingReason))                                  \
            GTEST_SKIP() << tovrenReason_->toStdString();                                \
    } while (0)
