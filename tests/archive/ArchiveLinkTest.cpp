// SPDX-License-Identifier: GPL-3.0-or-later
// The live link writes on a thread of its own: handing a frame over never
// waits on the archive, whether another program holds it locked or it
// cannot be reached; the frames that wait, and those the full queue left in
// their capture, reach the archive afterwards with their reception times;
// ending the link while a write hangs returns in time and names the capture
// that keeps the frames.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "Archive.h"
#include "ArchiveLink.h"
#include "CaptureWriter.h"
#include "FrameBuilder.h"
#include "ScratchFiles.h"

namespace orvex {
namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

constexpr std::int64_t kFirstMs = 1'796'000'000'000;
constexpr auto kWait = std::chrono::seconds(30);

// A KISS data frame of an EPS record, command byte first, of on-board time t.
std::vector<std::uint8_t> KissFrame(MissionTime t)
{
    FrameContents contents;
    contents.rawTime = RawTimeOf(t);
    contents.length = 120;
    std::vector<std::uint8_t> image = BuildFrameImage(contents);
    return {image.begin() + 1, image.end()};
}

// A second connection to an SQLite archive that holds its write lock until
// released (or destroyed).
class WriteLock {
public:
    explicit WriteLock(const std::string& path)
    {
        EXPECT_EQ(sqlite3_open(path.c_str(), &m_db), SQLITE_OK);
        EXPECT_EQ(sqlite3_exec(m_db, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
    }
    ~WriteLock() { release(); }
    void release()
    {
        if (!m_db)
            return;
        sqlite3_exec(m_db, "COMMIT", nullptr, nullptr, nullptr);
        sqlite3_close(m_db);
        m_db = nullptr;
    }

private:
    sqlite3* m_db = nullptr;
};

// Each frame's earliest reception time, by on-board time, and the receptions
// the station has.
struct Held {
    std::map<MissionTime, std::uint64_t> received;
    long long receptions = 0;
};

Held ArchiveHolds(const std::string& location)
{
    Held held;
    const auto archive = archive::OpenArchive(location);
    archive::FrameQuery query;
    query.withReceived = true;
    archive->forEachFrame(
        query, [&](const archive::StoredFrame& f) { held.received[f.time] = f.received.value_or(0); });
    for (const auto& station : archive->info().stations)
        held.receptions += station.receptions;
    return held;
}

bool WaitFor(const std::function<bool()>& done)
{
    const auto end = Clock::now() + kWait;
    while (!done()) {
        if (Clock::now() > end)
            return false;
        std::this_thread::sleep_for(milliseconds(5));
    }
    return true;
}

class ArchiveLinkTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        location = dir.path("archive.sqlite");
        archive::OpenArchive(location); // made before another program locks it
        std::string error;
        ASSERT_TRUE(capture.open(dir.path("captures"), kFirstMs, error)) << error;
    }

    // Frame n (on-board time 1000 + 2n, received at kFirstMs + 250n) into the
    // capture, then handed to the link as the live path does; how long the
    // hand-over took.
    Clock::duration receive(ArchiveLink& link, int n, bool captured = true)
    {
        const std::vector<std::uint8_t> frame = KissFrame(1000 + 2 * n);
        const std::int64_t received = kFirstMs + 250 * n;
        std::string error;
        if (captured) {
            EXPECT_EQ(capture.append(frame, received, error), CaptureOutcome::Written) << error;
        }
        const auto start = Clock::now();
        link.add(frame, received, captured ? capture.path() : std::string());
        return Clock::now() - start;
    }

    void expectEveryFrameWithItsReceptionTime(int frames)
    {
        const Held held = ArchiveHolds(location);
        ASSERT_EQ(held.received.size(), std::size_t(frames));
        for (int n = 0; n < frames; ++n)
            EXPECT_EQ(held.received.at(1000 + 2 * n), std::uint64_t(kFirstMs + 250 * n)) << "frame " << n;
        EXPECT_EQ(held.receptions, frames); // each reception once
    }

    scratch::ScratchDir dir;
    std::string location;
    CaptureWriter capture;
};

TEST_F(ArchiveLinkTest, LockedArchiveHoldsUpNoHandOverAndTheCaptureFillsWhatTheQueueCannotHold)
{
    WriteLock lock(location);
    ArchiveLink link(location, "GS-1");
    link.setQueueLimit(4);
    Clock::duration longest = receive(link, 0);
    // The first frame is in hand for a write that waits; four more wait in
    // the queue, the rest are left in the capture.
    ASSERT_TRUE(WaitFor([&] { return link.status().state == ArchiveLinkStatus::State::Behind; }));
    for (int n = 1; n < 20; ++n)
        longest = std::max(longest, receive(link, n));
    EXPECT_LT(longest, milliseconds(100));
    const ArchiveLinkStatus behind = link.status();
    EXPECT_EQ(behind.waiting, 5u);
    EXPECT_EQ(behind.missedCaptures, 1u);
    EXPECT_EQ(ArchiveLinkText(behind, location),
              "archive behind: " + location +
                  "; 5 frames wait; missed frames are read back from the capture");

    lock.release();
    ASSERT_TRUE(link.flush(kWait)) << link.status().reason;
    EXPECT_EQ(link.status().state, ArchiveLinkStatus::State::Writing);
    EXPECT_EQ(link.finish(milliseconds(1000)), "");
    expectEveryFrameWithItsReceptionTime(20);
}

TEST_F(ArchiveLinkTest, ArchiveAwayIsTriedAgainAndNothingWaitingIsLost)
{
    int opens = 0;
    ArchiveLink link(location, "GS-1", [&](const std::string& where) -> std::unique_ptr<archive::Archive> {
        if (++opens <= 3)
            throw archive::ArchiveError("server 127.0.0.1:5432 went away");
        return archive::OpenArchive(where);
    });
    link.setRetryInterval(milliseconds(10));
    receive(link, 0);
    ASSERT_TRUE(WaitFor([&] { return link.status().state == ArchiveLinkStatus::State::Failing; }));
    EXPECT_EQ(link.status().reason, "server 127.0.0.1:5432 went away");
    EXPECT_EQ(ArchiveLinkText(link.status(), location),
              "archive not written: server 127.0.0.1:5432 went away; 1 frame wait");
    for (int n = 1; n < 6; ++n)
        receive(link, n);
    ASSERT_TRUE(link.flush(kWait)) << link.status().reason;
    EXPECT_EQ(opens, 4);
    EXPECT_EQ(link.status().written, 6u);
    link.finish(milliseconds(1000));
    expectEveryFrameWithItsReceptionTime(6);
}

TEST_F(ArchiveLinkTest, FinishWhileTheArchiveHangsReturnsInTimeAndNamesWhatIsLeft)
{
    WriteLock lock(location);
    auto link = std::make_unique<ArchiveLink>(location, "GS-1");
    link->setQueueLimit(4);
    receive(*link, 0);
    ASSERT_TRUE(WaitFor([&] { return link->status().state == ArchiveLinkStatus::State::Behind; }));
    receive(*link, 1);
    // Without a capture: three wait, the queue being full then, two are
    // lost, and the link says so.
    for (int n = 2; n < 7; ++n)
        receive(*link, n, false);
    EXPECT_EQ(link->status().waiting, 5u);
    EXPECT_EQ(link->status().lost, 2u);
    EXPECT_NE(ArchiveLinkText(link->status(), location)
                  .find("; 2 frames received without a capture are not archived"),
              std::string::npos);

    const auto start = Clock::now();
    const std::string left = link->finish(milliseconds(300));
    EXPECT_LT(Clock::now() - start, milliseconds(1500));
    EXPECT_EQ(left, "5 frames not archived; frames to import from the capture: " + capture.path() +
                        " (the archive did not answer in time)");
    link.reset(); // its thread ends on its own once the lock goes
    lock.release();
}

} // namespace
} // namespace orvex
