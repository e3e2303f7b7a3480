// SPDX-License-Identifier: GPL-3.0-or-later
// Closing the History window never waits on its archive: not even on a
// server that accepted the connection and never answers.
#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QTest>

#include "HistoryWindow.h"
#include "SilentServer.h"

namespace orvex {
namespace {

TEST(HistoryWindowClosing, DuringASilentServersConnectReturnsWithinTwoSeconds)
{
    const test::SilentServer server;
    HistoryWindowOptions options;
    options.location = "postgresql://orvex@127.0.0.1:" + std::to_string(server.port()) + "/orvex";
    auto window = std::make_unique<HistoryWindow>(std::move(options));
    window->show();
    // Its first query is connecting, and stays so.
    QTest::qWait(300);
    ASSERT_TRUE(window->busy());
    QElapsedTimer timer;
    timer.start();
    window.reset();
    EXPECT_LT(timer.elapsed(), 2000);
}

} // namespace
} // namespace orvex
