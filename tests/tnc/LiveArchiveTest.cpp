// SPDX-License-Identifier: GPL-3.0-or-later
// Live frames reach the mission archive from the link's own thread, with the
// station and the capture's reception time. While the archive cannot be
// written, reception and capture go on and the indicator says why; once it
// can be written again, the frames missed meanwhile are written, each
// reception once.
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <chrono>
#include <functional>
#include <thread>

#include "Archive.h"
#include "ArchiveLink.h"
#include "TncTestSupport.h"

namespace orvex::test {
namespace {

constexpr std::int64_t kStartMs = 1796000000000;
constexpr auto kWait = std::chrono::seconds(20);

// Two complete pieces (EPS, ADCS) of on-board times t and t + 2.
std::vector<std::uint8_t> TwoPieces(std::uint32_t t)
{
    std::vector<std::uint8_t> stream;
    Append(stream, TncFrame(kEpsPduType, 600, t));
    AppendSeparator(stream);
    Append(stream, TncFrame(kAdcsPduType, 520, t + 2));
    AppendSeparator(stream);
    return stream;
}

// Frames, and receptions per station, in the archive.
struct Held {
    long long frames = 0;
    std::map<std::string, long long> receptions;
    std::vector<std::uint64_t> received;
};

Held ArchiveHolds(const std::string& location)
{
    Held held;
    const auto archive = archive::OpenArchive(location);
    const archive::ArchiveInfo info = archive->info();
    for (const auto& s : info.sources)
        held.frames += s.frames;
    for (const auto& s : info.stations)
        held.receptions[s.name] = s.receptions;
    archive::FrameQuery query;
    query.withReceived = true;
    archive->forEachFrame(
        query, [&](const archive::StoredFrame& f) { held.received.push_back(f.received.value_or(0)); });
    return held;
}

// Polls until done() or kWait has passed.
bool WaitFor(const std::function<bool()>& done)
{
    const auto end = std::chrono::steady_clock::now() + kWait;
    while (!done()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

class LiveArchiveTest : public ::testing::Test {
protected:
    LiveArchiveTest() { InitialiseDecoder(state); }
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }

    // Captures in the folder, reception times from the test's clock, frames to the link.
    void prepare(LiveSourceController& controller, ArchiveLink& link)
    {
        controller.setCaptureFolder(dir.filePath(QStringLiteral("captures")));
        controller.setClock([this] { return now++; });
        controller.setArchive(&link);
        controller.setReceiving(true);
    }

    QTemporaryDir dir;
    DecoderState state;
    FakeTncWindow window;
    std::int64_t now = kStartMs;
};

TEST_F(LiveArchiveTest, FramesArriveWithStationAndReceptionTime)
{
    const std::string location = dir.filePath(QStringLiteral("archive.sqlite")).toStdString();
    ArchiveLink link(location, "GS-1");
    FakeSerialPort port;
    LiveSourceController controller(state, window, window, port);
    prepare(controller, link);
    port.deliver(TwoPieces(1000));
    ASSERT_TRUE(link.flush(kWait));
    EXPECT_EQ(link.status().state, ArchiveLinkStatus::State::Writing) << link.status().reason;
    controller.updateIndicator();
    EXPECT_EQ(window.archiveState, IndicatorState::Receiving);
    EXPECT_EQ(window.archiveText, QStringLiteral("archive: ") + QString::fromStdString(location));

    const Held held = ArchiveHolds(location);
    EXPECT_EQ(held.frames, 2);
    EXPECT_EQ(held.receptions, (std::map<std::string, long long>{{"GS-1", 2}}));
    ASSERT_EQ(held.received.size(), 2u);
    EXPECT_GT(held.received[0], std::uint64_t(kStartMs));
    EXPECT_LT(held.received[0], held.received[1]);
}

TEST_F(LiveArchiveTest, UnwritableArchiveTurnsRedThenMissedFramesComeFromTheCapture)
{
    // A file where the archive's folder should be: the archive cannot be made.
    const QString folder = dir.filePath(QStringLiteral("archive"));
    QFile blocker(folder);
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    const std::string location = (folder + QStringLiteral("/archive.sqlite")).toStdString();
    ArchiveLink link(location, "GS-1");
    link.setRetryInterval(std::chrono::milliseconds(20));
    FakeSerialPort port;
    LiveSourceController controller(state, window, window, port);
    prepare(controller, link);

    port.deliver(TwoPieces(1000));
    ASSERT_TRUE(WaitFor([&] { return link.status().state == ArchiveLinkStatus::State::Failing; }));
    controller.updateIndicator();
    EXPECT_EQ(window.archiveState, IndicatorState::Failing);
    EXPECT_TRUE(window.archiveText.startsWith(QStringLiteral("archive not written: ")))
        << window.archiveText.toStdString();
    // Reception and capture went on.
    EXPECT_EQ(state.frameCount, 2);
    port.deliver(TwoPieces(1004));
    EXPECT_EQ(state.frameCount, 4);
    EXPECT_EQ(link.status().state, ArchiveLinkStatus::State::Failing);

    // Writable again: the link's next try adds the frames missed meanwhile.
    ASSERT_TRUE(QFile::remove(folder));
    ASSERT_TRUE(QDir().mkpath(folder));
    ASSERT_TRUE(link.flush(kWait)) << link.status().reason;
    controller.updateIndicator();
    EXPECT_NE(window.archiveState, IndicatorState::Failing);
    port.deliver(TwoPieces(1008));
    controller.setReceiving(false);
    ASSERT_TRUE(link.flush(kWait));

    const Held held = ArchiveHolds(location);
    EXPECT_EQ(held.frames, 6);
    // The capture's reception times are the live ones: one reception each.
    EXPECT_EQ(held.receptions, (std::map<std::string, long long>{{"GS-1", 6}}));
    for (const std::uint64_t t : held.received)
        EXPECT_GT(t, std::uint64_t(kStartMs));
}

} // namespace
} // namespace orvex::test
