// SPDX-License-Identifier: GPL-3.0-or-later
// The continue-on-error guard skips a failing step and says what it skipped.
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <stdexcept>

#include "Guarded.h"
#include "SkippedSteps.h"

namespace {

QStringList g_warnings;

void Record(QtMsgType type, const QMessageLogContext&, const QString& text)
{
    if (type == QtWarningMsg)
        g_warnings.append(text);
}

void FailingStep()
{
    orvex::Guarded([] { throw std::out_of_range("slot 1001 of 1000"); });
}

TEST(Guarded, LogsTheStepAndWhatItCaughtAndGoesOn)
{
    g_warnings.clear();
    const QtMessageHandler previous = qInstallMessageHandler(Record);
    bool ranOn = false;
    FailingStep();
    orvex::Guarded([] { throw 42; });
    orvex::Guarded([&] { ranOn = true; });
    qInstallMessageHandler(previous);

    EXPECT_TRUE(ranOn);
    ASSERT_EQ(g_warnings.size(), 2);
    EXPECT_TRUE(g_warnings[0].contains(QStringLiteral("slot 1001 of 1000"))) << g_warnings[0].toStdString();
    EXPECT_TRUE(g_warnings[0].contains(QStringLiteral("FailingStep"))) << g_warnings[0].toStdString();
    EXPECT_TRUE(g_warnings[0].contains(QStringLiteral("GuardedTest.cpp"))) << g_warnings[0].toStdString();
    EXPECT_TRUE(g_warnings[1].contains(QStringLiteral("unknown type"))) << g_warnings[1].toStdString();
}

// A throw inside a handler cannot pass unnoticed: the widget tests' main
// fails the test whose step was skipped, unless the test expects the skip.
TEST(Guarded, SkippedStepFailsTheTestUnlessExpected)
{
    EXPECT_NONFATAL_FAILURE(orvex::Guarded([] { throw std::runtime_error("handler threw"); }),
                            "skipped a failing step");

    const orvex::test::ExpectSkippedSteps expected;
    orvex::Guarded([] { throw std::runtime_error("handler threw"); });
    EXPECT_EQ(expected.count(), 1);
}

} // namespace
