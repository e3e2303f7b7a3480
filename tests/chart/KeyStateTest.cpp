// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include <QTest>
#include <QWidget>

#include "ChartFakes.h"
#include "HistoryChart.h"
#include "KeyState.h"

namespace {

using namespace orvex;
using namespace orvex::testing;

class KeyStateTest : public ::testing::Test {
public:
    // Each helper sends one synthetic event to the widget; these four are the only inputs the
    // parameterised tests use, and keys is never given the widget, yet every test expects it to
    // see what is sent there.
    void pressShift() { QTest::keyPress(&widget, Qt::Key_Shift); }
    void releaseShift() { QTest::keyRelease(&widget, Qt::Key_Shift, Qt::NoModifier); }
    // Both mouse helpers use the same point (5, 5) inside the widget, with no modifiers, so only
    // the button differs between them.
    void pressRight() { QTest::mousePress(&widget, Qt::RightButton, Qt::NoModifier, QPoint(5, 5)); }
    void releaseRight() { QTest::mouseRelease(&widget, Qt::RightButton, Qt::NoModifier, QPoint(5, 5)); }

protected:
    QWidget widget;
    QtKeyState keys;
};

// One row of the parameterised suite: the key code queried and the fixture helpers that press and
// release it, so the same test bodies cover a keyboard key and a mouse button.
struct KeyCase {
    const char* name;
    int virtualKey;
    void (KeyStateTest::*press)();
    void (KeyStateTest::*release)();
};

class KeyStateOfEachKey : public KeyStateTest, public ::testing::WithParamInterface<KeyCase> {
protected:
    // Calls the helper chosen by the current parameter on this fixture, through the pointer to
    // member.
    void press() { (this->*GetParam().press)(); }
    void release() { (this->*GetParam().release)(); }
    // Each query also clears the low (pressed-since-last-query) bit, so the number and order of
    // queries in a test changes the expected values.
    std::uint16_t query() { return keys.GetAsyncKeyState(GetParam().virtualKey); }
};

// Traced: untouched gives 0; after the press the first query gives 0x8001 (held plus newly
// pressed), the second gives 0x8000 (held only), and after the release 0.
TEST_P(KeyStateOfEachKey, NewPressThenHeldThenReleased)
{
    EXPECT_EQ(query(), 0);
    press();
    EXPECT_EQ(query(), 0x8001);
    EXPECT_EQ(query(), 0x8000);
    release();
    EXPECT_EQ(query(), 0);
}

// With no query between press and release the held bit is already gone, but the press is still
// reported once as 0x0001 and then cleared.
TEST_P(KeyStateOfEachKey, PressAndReleaseBetweenQueriesLeavesOnlyThePressedBit)
{
    press();
    release();
    EXPECT_EQ(query(), 0x0001);
    EXPECT_EQ(query(), 0);
}

// A release followed by a new press, with no query in between, sets the newly-pressed bit again,
// so the query reads 0x8001 rather than 0x8000.
TEST_P(KeyStateOfEachKey, PressingAgainAfterAReleaseCountsAsNew)
{
    press();
    EXPECT_EQ(query(), 0x8001);
    release();
    press();
    EXPECT_EQ(query(), 0x8001);
}

// The last argument names each instance after KeyCase::name, giving test names such as
// Keys/KeyStateOfEachKey.../Shift.
INSTANTIATE_TEST_SUITE_P(Keys, KeyStateOfEachKey,
                         ::testing::Values(KeyCase{"Shift", kVirtualKeyShift, &KeyStateTest::pressShift,
                                                   &KeyStateTest::releaseShift},
                                           KeyCase{"RightButton", kVirtualKeyRightButton,
                                                   &KeyStateTest::pressRight, &KeyStateTest::releaseRight}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(KeyStateTest, EachKeyKeepsItsOwnPressedBit)
{
    pressShift();
    // A mouse event made while Shift is down says so.
    QTest::mousePress(&widget, Qt::RightButton, Qt::ShiftModifier, QPoint(5, 5));
    EXPECT_EQ(keys.GetAsyncKeyState(kVirtualKeyShift), 0x8001);
    EXPECT_EQ(keys.GetAsyncKeyState(kVirtualKeyRightButton), 0x8001);
    // A key code never pressed stays 0 while others are down, so the bits are kept per key.
    EXPECT_EQ(keys.GetAsyncKeyState(65), 0);
}

TEST_F(KeyStateTest, EventsSentDirectlyAreSeen)
{
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Shift, Qt::ShiftModifier);
    QCoreApplication::sendEvent(&widget, &press);
    EXPECT_EQ(keys.GetAsyncKeyState(kVirtualKeyShift), 0x8001);
    // The fifth argument marks this press as an auto-repeat; the expected 0x8000 shows a repeat
    // keeps the key held without reporting a new press.
    QKeyEvent repeat(QEvent::KeyPress, Qt::Key_Shift, Qt::ShiftModifier, QString(), true);
    QCoreApplication::sendEvent(&widget, &repeat);
    EXPECT_EQ(keys.GetAsyncKeyState(kVirtualKeyShift), 0x8000);
}

// A release that happened while another program had the input is never
// seen; the next input event tells the truth.
TEST_F(KeyStateTest, LaterEventsCorrectAMissedRelease)
{
    pressShift();
    pressRight();
    // These queries consume the newly-pressed bits, so the zeros expected below test only the held
    // bits; without them a missed release would still read 0x0001.
    keys.GetAsyncKeyState(kVirtualKeyShift);
    keys.GetAsyncKeyState(kVirtualKeyRightButton);
    QTest::mouseMove(&widget, QPoint(8, 8));
    // The event carries no buttons and no modifiers; receiving it is what is expected to clear
    // both the held Shift and the held right button.
    QMouseEvent move(QEvent::MouseMove, QPointF(9, 9), QPointF(9, 9), Qt::NoButton, Qt::NoButton,
                     Qt::NoModifier);
    QCoreApplication::sendEvent(&widget, &move);
    EXPECT_EQ(keys.GetAsyncKeyState(kVirtualKeyShift), 0);
    EXPECT_EQ(keys.GetAsyncKeyState(kVirtualKeyRightButton), 0);
}

TEST_F(KeyStateTest, AShiftHeldIntoASecondSelectionChartsOneSeries)
{
    auto state = std::make_unique<DecoderState>();
    AddAdcs(*state, 571148100, {{47, 1}, {48, 2}, {49, 3}});
    FakeChart chart;
    FakeHost host;
    HistoryChart history(*state, chart, keys, host);

    // Shift stays down across both calls: the first query of a press carries the new-press bit and
    // the second does not, and the charted columns differ, three and then one.
    pressShift();
    history.chartForSelection(48);
    EXPECT_EQ(chart.columns, 3);
    history.chartForSelection(48);
    EXPECT_EQ(chart.columns, 1);
    EXPECT_EQ(chart.legend[1], "Spinrate Y");
}

} // namespace
