#pragma once

#include "support/TestSupport.h"

#include <QProcess>
#include <QTemporaryDir>

// A sound server of the test's own, with one null sink "quiet" as its default output; the
// test process (and every program it starts) talks to it through PULSE_SERVER.
class PrivatePulseFixture : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

private:
    QTemporaryDir m_serverDir { QStringLiteral("/tmp/tovren-pa-XXXXXX") }; // a socket's path must stay short
    QProcess m_server;
    QByteArray m_previousServer;
};
