#pragma once

#include "support/TestSupport.h"

#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>

// A sound server of the test's own, with one null sink "quiet" as its default output; the
// test process (and every program it starts) talks to it through PULSE_SERVER.
class PrivatePulseFixture : public ::testing::Test {
protected:
    // Qt's sound library connects to a server once per process and stays with it: a test that
    // captures through it (`keptForTheProcess`) shares one server with every such test of the
    // process, and leaves it as it found it, so that the tests run in any order and repeated.
    explicit PrivatePulseFixture(bool keptForTheProcess = false);

    void SetUp() override;
    void TearDown() override;

    // Runs pactl against this server; answers its output, or nothing when it failed.
    static std::optional<QString> pactl(const QStringList& arguments);
    // Adds a microphone "mic" (the default source) that hears what is played into the sink
    // "micfeed"; answers the module that makes it, to unload for a microphone that goes away.
    std::optional<QString> addMicrophone();

private:
    const bool m_kept;
    QTemporaryDir m_serverDir { QStringLiteral("/tmp/tovren-pa-XXXXXX") }; // a socket's path must stay short
    QProcess m_server;
    QByteArray m_previousServer;
    QStringList m_modules; // loaded by this test; unloaded after it on a kept server
};
