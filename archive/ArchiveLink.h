// SPDX-License-Identifier: GPL-3.0-or-later
// The live path's link to the mission archive. Every frame decoded from live
// data is handed over as it arrives, with its reception time and its capture
// file; a thread of the link's own writes the frames to the archive, in
// batches, so that the receiving thread never waits on the archive: not on a
// lock another program holds, not on a server that does not answer.
//
// The link's queue is bounded. The capture is the durable log behind it:
// when the archive is slow or away and the queue is full, a frame that does
// not fit is left in its capture, and once the archive can be written again
// the link adds the frames missed meanwhile from their captures, with the
// reception times the capture keeps. Only a frame that reached neither the
// queue nor a capture is lost, and the link counts it.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <thread>

#include "Archive.h"

namespace orvex {

// Frames the queue holds at most by default: at the line rate (about 7
// frames a second) more than 20 minutes of reception, about 6 MB.
inline constexpr std::size_t kArchiveQueueFrames = 10'000;
// Frames written in one transaction at most.
inline constexpr std::size_t kArchiveBatchFrames = 1'000;
// After a failed write the archive is tried again after this long at first,
// then twice as long each time up to kArchiveRetryMaxMs.
inline constexpr std::chrono::milliseconds kArchiveRetryFirst{1000};
inline constexpr std::chrono::milliseconds kArchiveRetryMax{30'000};
// A write that takes longer than this makes the archive count as behind.
inline constexpr std::chrono::milliseconds kArchiveSlowWrite{1000};

// What the link is doing, for an indicator or a status line.
struct ArchiveLinkStatus {
    enum class State {
        Idle,    // nothing written yet and nothing waiting
        Writing, // frames are written as they come
        Behind,  // frames wait: a write is slow, or missed frames are read back from a capture
        Failing, // the last write failed; the link tries again
    };
    State state = State::Idle;
    // Frames written to the archive since the link started (each reception once).
    std::uint64_t written = 0;
    // Frames in the queue, and in hand for the write in progress.
    std::size_t waiting = 0;
    // Captures that hold frames the archive missed, to be read back.
    std::size_t missedCaptures = 0;
    // Frames that neither reached the archive nor were kept in a capture.
    std::uint64_t lost = 0;
    // Why the last write failed (Failing), empty otherwise.
    std::string reason;
    // The last capture that could not be read back, and why; empty when none.
    std::string problem;
};

class ArchiveLink {
public:
    // How the link opens the archive, on its own thread.
    using Opener = std::function<std::unique_ptr<archive::Archive>(const std::string& location)>;

    // location: an SQLite file or a postgresql:// URI, opened by the link's
    // thread, which starts with the first frame; opener: how (OpenArchive by
    // default).
    ArchiveLink(std::string location, std::string station, Opener opener = {});
    // finish(kArchiveFinishDefault).
    ~ArchiveLink();
    ArchiveLink(const ArchiveLink&) = delete;
    ArchiveLink& operator=(const ArchiveLink&) = delete;

    // One live frame (command byte first), received at receivedMs (ms since
    // 1970 UTC), kept in capturePath (empty: no capture). Copies the frame
    // into the queue and returns at once; never waits on the archive, never
    // throws.
    void add(std::span<const std::uint8_t> kissFrame, std::int64_t receivedMs,
             const std::string& capturePath);

    // From any thread.
    ArchiveLinkStatus status() const;

    // Waits until every frame handed over is written and every missed one
    // read back from its capture, or until limit has passed: whether all was.
    // The link goes on either way.
    bool flush(std::chrono::milliseconds limit);

    // Ends the link's thread: the frames in the queue are written until
    // limit has passed (no capture is read back any more). Frames left then
    // are in their captures; the text says so ("" when nothing is left).
    // A write that does not end by then is left to end on its own, without
    // the link. Later frames are not taken.
    std::string finish(std::chrono::milliseconds limit);

    // The most frames the queue holds (at least 1); tests make it small.
    void setQueueLimit(std::size_t frames);
    // The first wait after a failed write (tests make it short).
    void setRetryInterval(std::chrono::milliseconds first);

    const std::string& location() const { return m_location; }
    const std::string& station() const { return m_station; }

    struct Shared;

private:
    std::string m_location;
    std::string m_station;
    std::shared_ptr<Shared> m_shared;
    std::thread m_thread;
};

// How long the link's owner waits for it by default when it ends.
inline constexpr std::chrono::milliseconds kArchiveFinishDefault{2000};

// "archive: LOCATION", "archive behind: 12 frames wait", "archive not
// written: REASON; 40 frames wait", and the like: the indicator's text.
std::string ArchiveLinkText(const ArchiveLinkStatus& status, const std::string& location);

// The archive location of the window: the ARCHIVE value of conf.ini, else
// ORVEX_ARCHIVE, else the default file in the user's application data folder.
std::string LiveArchiveLocation(const std::string& configured);

} // namespace orvex
