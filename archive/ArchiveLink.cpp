// SPDX-License-Identifier: GPL-3.0-or-later
#include "ArchiveLink.h"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <exception>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <stdexcept>
#include <vector>

#include "ArchiveImport.h"
#include "PostgresArchive.h"

namespace orvex {

namespace {

using Clock = std::chrono::steady_clock;

// The file of a reception as an import names it, so that importing the
// capture later finds the receptions added live.
std::string ReceptionFile(const std::string& capturePath)
{
    if (capturePath.empty())
        return {};
    std::error_code error;
    const std::filesystem::path absolute = std::filesystem::absolute(capturePath, error);
    return error ? capturePath : absolute.lexically_normal().string();
}

struct QueuedFrame {
    std::vector<std::uint8_t> bytes;
    std::uint64_t received = 0;
    // Shared by the frames of one capture.
    std::shared_ptr<const std::string> capture;
};

std::string FramesText(std::uint64_t n)
{
    return std::to_string(n) + (n == 1 ? " frame" : " frames");
}

// A capture that could not be read back: not the archive's fault, so not
// tried again.
class FileProblem : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// What finish() says of the frames it leaves: "" when none are left.
std::string LeftOverText(std::size_t frames, const std::set<std::string>& captures)
{
    std::string text;
    if (frames > 0)
        text = FramesText(frames) + " not archived";
    if (!captures.empty()) {
        text += text.empty() ? "frames" : "; frames";
        text += captures.size() == 1 ? " to import from the capture:" : " to import from the captures:";
        for (const std::string& capture : captures)
            text += " " + capture;
    }
    return text;
}

} // namespace

// What the receiving thread and the link's thread share; the link's thread
// holds it too, so that a thread left to end on its own never outlives it.
struct ArchiveLink::Shared {
    std::string location;
    std::string station;
    Opener opener;

    mutable std::mutex mutex;
    std::condition_variable wake;    // the link's thread: work, or the end
    std::condition_variable settled; // flush and finish: the link's thread made progress
    std::deque<QueuedFrame> queue;
    std::size_t queueLimit = kArchiveQueueFrames;
    std::shared_ptr<const std::string> lastCapture;
    // Taken by the link's thread for the write in progress.
    std::size_t inHand = 0;
    // Captures to read back, each with the mark of the last frame it missed:
    // a capture that misses a frame while it is read back is read again.
    std::map<std::string, std::uint64_t> missed;
    std::uint64_t marks = 0;
    void miss(const std::string& capture)
    {
        if (capture.empty())
            ++lost;
        else
            missed[capture] = ++marks;
    }
    bool readingBack = false;
    std::uint64_t lost = 0;
    std::uint64_t written = 0;
    bool failing = false;
    std::string reason;
    std::string problem; // the last capture that could not be read back, and why
    std::chrono::milliseconds retryFirst = kArchiveRetryFirst;
    std::optional<Clock::time_point> writeStarted;
    bool stopping = false;
    Clock::time_point stopBy{};
    bool done = false;
    std::string leftOver; // what finish() says

    bool hasWork() const { return !queue.empty() || inHand > 0 || !missed.empty(); }
    void run();
};

namespace {

std::set<std::string> MissedCaptures(const ArchiveLink::Shared& shared)
{
    std::set<std::string> captures;
    for (const auto& [capture, mark] : shared.missed)
        captures.insert(capture);
    return captures;
}

// The link's thread: writes what the queue holds, batch by batch, reads
// back the missed captures when the queue is empty, and tries again after a
// failure, each time waiting longer.
class LinkWriter {
public:
    explicit LinkWriter(ArchiveLink::Shared& shared) : m_shared(shared) {}

    void run()
    {
        std::unique_lock lock(m_shared.mutex);
        while (waitForWork(lock)) {
            if (m_batch.empty())
                takeBatch();
            const bool readBack = m_batch.empty();
            const auto missed =
                readBack ? *m_shared.missed.begin() : std::pair<const std::string, std::uint64_t>();
            const std::string& capture = missed.first;
            m_shared.readingBack = readBack;
            m_shared.writeStarted = Clock::now();
            lock.unlock();
            const Outcome outcome =
                readBack ? attempt([&] { readBackCapture(capture); }) : attempt([&] { writeBatch(); });
            lock.lock();
            settle(outcome, readBack ? &missed : nullptr);
        }
        m_shared.leftOver = LeftOverText(m_batch.size() + m_shared.queue.size(), capturesLeft());
        m_shared.done = true;
        m_shared.settled.notify_all();
        lock.unlock();
        // Closed outside the lock: a server may take its time to say goodbye.
        m_archive.reset();
    }

private:
    struct Outcome {
        std::string error;       // the archive failed: tried again later
        std::string fileProblem; // a capture could not be read back
    };

    bool hasQueueWork() const { return !m_shared.queue.empty() || !m_batch.empty(); }
    bool stopNow() const { return m_shared.stopping && (Clock::now() >= m_shared.stopBy || !hasQueueWork()); }

    // Waits until there is something to do now; false when the thread ends.
    // While ending, missed captures are no longer read back.
    bool waitForWork(std::unique_lock<std::mutex>& lock)
    {
        for (;;) {
            if (stopNow())
                return false;
            const bool work = m_shared.stopping ? hasQueueWork() : hasQueueWork() || !m_shared.missed.empty();
            const Clock::time_point now = Clock::now();
            if (work && (!m_retryAt || now >= *m_retryAt))
                return true;
            Clock::time_point until = Clock::time_point::max();
            if (work && m_retryAt)
                until = *m_retryAt;
            if (m_shared.stopping)
                until = std::min(until, m_shared.stopBy);
            if (until == Clock::time_point::max())
                m_shared.wake.wait(lock);
            else
                m_shared.wake.wait_until(lock, until);
        }
    }

    template <typename Step> Outcome attempt(Step&& step)
    {
        Outcome outcome;
        try {
            if (!m_archive)
                m_archive = m_shared.opener(m_shared.location);
            step();
        } catch (const FileProblem& e) {
            outcome.fileProblem = e.what();
        } catch (const std::exception& e) {
            outcome.error = *e.what() ? e.what() : "the archive failed without a reason";
        }
        return outcome;
    }

    // capture: the capture read back, with its mark then.
    void settle(const Outcome& outcome, const std::pair<const std::string, std::uint64_t>* capture)
    {
        m_shared.writeStarted.reset();
        m_shared.readingBack = false;
        if (outcome.error.empty()) {
            if (capture) {
                const auto it = m_shared.missed.find(capture->first);
                if (it != m_shared.missed.end() && it->second == capture->second)
                    m_shared.missed.erase(it);
            } else {
                m_shared.written += m_batch.size();
            }
            if (!outcome.fileProblem.empty())
                m_shared.problem = outcome.fileProblem;
            m_batch.clear();
            m_shared.inHand = 0;
            m_shared.failing = false;
            m_shared.reason.clear();
            m_retryAt.reset();
            m_failures = 0;
        } else {
            // A connection that failed is made anew; the batch stays in hand.
            m_archive.reset();
            m_shared.failing = true;
            m_shared.reason = outcome.error;
            m_retryAt = Clock::now() + std::min(m_shared.retryFirst * (1 << std::min(m_failures, 6)),
                                                std::chrono::milliseconds(kArchiveRetryMax));
            ++m_failures;
        }
        m_shared.settled.notify_all();
    }

    // The frames at the head of the queue that came from one capture.
    void takeBatch()
    {
        auto& queue = m_shared.queue;
        while (!queue.empty() && m_batch.size() < kArchiveBatchFrames &&
               (m_batch.empty() || queue.front().capture == m_batch.front().capture)) {
            m_batch.push_back(std::move(queue.front()));
            queue.pop_front();
        }
        m_shared.inHand = m_batch.size();
    }

    void writeBatch()
    {
        std::vector<archive::IncomingFrame> frames;
        frames.reserve(m_batch.size());
        for (const QueuedFrame& frame : m_batch)
            frames.push_back({frame.bytes, frame.received});
        const std::string capture = m_batch.front().capture ? *m_batch.front().capture : std::string();
        m_archive->addFrames(frames, archive::ReceptionOrigin{m_shared.station, ReceptionFile(capture)});
    }

    void readBackCapture(const std::string& capture)
    {
        archive::ImportOptions options;
        options.station = m_shared.station;
        options.format = TelemetryFormat::Kiss;
        const archive::ImportResult result = archive::ImportFile(*m_archive, capture, options);
        if (!result.problem.empty())
            throw FileProblem("frames missed by the archive could not be read back from " + capture + ": " +
                              result.problem);
    }

    std::set<std::string> capturesLeft() const
    {
        std::set<std::string> captures = MissedCaptures(m_shared);
        for (const QueuedFrame& frame : m_shared.queue)
            if (frame.capture)
                captures.insert(*frame.capture);
        for (const QueuedFrame& frame : m_batch)
            if (frame.capture)
                captures.insert(*frame.capture);
        return captures;
    }

    ArchiveLink::Shared& m_shared;
    std::unique_ptr<archive::Archive> m_archive;
    std::vector<QueuedFrame> m_batch;
    int m_failures = 0; // in a row
    std::optional<Clock::time_point> m_retryAt;
};

} // namespace

void ArchiveLink::Shared::run()
{
    LinkWriter(*this).run();
}

ArchiveLink::ArchiveLink(std::string location, std::string station, Opener opener)
    : m_location(std::move(location)), m_station(std::move(station)), m_shared(std::make_shared<Shared>())
{
    m_shared->location = m_location;
    m_shared->station = m_station;
    m_shared->opener = opener ? std::move(opener)
                              : Opener([](const std::string& where) { return archive::OpenArchive(where); });
}

ArchiveLink::~ArchiveLink()
{
    finish(kArchiveFinishDefault);
}

void ArchiveLink::add(std::span<const std::uint8_t> kissFrame, std::int64_t receivedMs,
                      const std::string& capturePath)
{
    try {
        std::lock_guard lock(m_shared->mutex);
        Shared& shared = *m_shared;
        if (shared.stopping)
            return;
        // The thread starts with the first frame: a window that never
        // receives has none.
        if (!m_thread.joinable())
            m_thread = std::thread([held = m_shared] { held->run(); });
        if (shared.queue.size() >= shared.queueLimit) {
            // The capture keeps it: read back once the queue has room.
            shared.miss(capturePath);
            return;
        }
        if (!shared.lastCapture || *shared.lastCapture != capturePath)
            shared.lastCapture =
                capturePath.empty() ? nullptr : std::make_shared<const std::string>(capturePath);
        shared.queue.push_back({{kissFrame.begin(), kissFrame.end()},
                                static_cast<std::uint64_t>(std::max<std::int64_t>(receivedMs, 0)),
                                shared.lastCapture});
        shared.wake.notify_one();
    } catch (const std::exception&) {
        // No memory for the copy: the capture keeps the frame.
        std::lock_guard lock(m_shared->mutex);
        m_shared->miss(capturePath);
    }
}

ArchiveLinkStatus ArchiveLink::status() const
{
    std::lock_guard lock(m_shared->mutex);
    const Shared& shared = *m_shared;
    ArchiveLinkStatus status;
    status.written = shared.written;
    status.waiting = shared.queue.size() + shared.inHand;
    status.missedCaptures = shared.missed.size();
    status.lost = shared.lost;
    status.problem = shared.problem;
    const bool slow = shared.writeStarted && Clock::now() - *shared.writeStarted >= kArchiveSlowWrite;
    if (shared.failing) {
        status.state = ArchiveLinkStatus::State::Failing;
        status.reason = shared.reason;
    } else if (slow || shared.readingBack || !shared.missed.empty() ||
               status.waiting >= std::max<std::size_t>(shared.queueLimit / 2, 1)) {
        status.state = ArchiveLinkStatus::State::Behind;
    } else if (shared.written > 0) {
        status.state = ArchiveLinkStatus::State::Writing;
    }
    return status;
}

bool ArchiveLink::flush(std::chrono::milliseconds limit)
{
    std::unique_lock lock(m_shared->mutex);
    return m_shared->settled.wait_for(lock, limit, [&] { return m_shared->done || !m_shared->hasWork(); }) &&
           !m_shared->hasWork();
}

std::string ArchiveLink::finish(std::chrono::milliseconds limit)
{
    std::unique_lock lock(m_shared->mutex);
    const bool started = m_thread.joinable();
    m_shared->stopping = true;
    if (!started)
        return m_shared->leftOver;
    m_shared->stopBy = Clock::now() + limit;
    m_shared->wake.notify_all();
    // A little beyond the limit: the write in progress may just be ending.
    const bool ended = m_shared->settled.wait_for(lock, limit + std::chrono::milliseconds(200),
                                                  [&] { return m_shared->done; });
    if (!ended) {
        // The write in progress hangs: the frames are in their captures.
        std::set<std::string> captures = MissedCaptures(*m_shared);
        for (const QueuedFrame& frame : m_shared->queue)
            if (frame.capture)
                captures.insert(*frame.capture);
        if (m_shared->lastCapture)
            captures.insert(*m_shared->lastCapture);
        const std::string left = LeftOverText(m_shared->queue.size() + m_shared->inHand, captures);
        m_shared->leftOver = (left.empty() ? std::string("a capture was being read back") : left) +
                             " (the archive did not answer in time)";
    }
    const std::string text = m_shared->leftOver;
    lock.unlock();
    if (ended)
        m_thread.join();
    else
        m_thread.detach(); // it holds what it uses, and ends on its own
    return text;
}

void ArchiveLink::setQueueLimit(std::size_t frames)
{
    std::lock_guard lock(m_shared->mutex);
    m_shared->queueLimit = std::max<std::size_t>(frames, 1);
}

void ArchiveLink::setRetryInterval(std::chrono::milliseconds first)
{
    std::lock_guard lock(m_shared->mutex);
    m_shared->retryFirst = first;
}

std::string ArchiveLinkText(const ArchiveLinkStatus& status, const std::string& location)
{
    const std::string where =
        archive::IsPostgresLocation(location) ? archive::LocationWithoutPassword(location) : location;
    std::string text;
    switch (status.state) {
    case ArchiveLinkStatus::State::Idle:
    case ArchiveLinkStatus::State::Writing: text = "archive: " + where; break;
    case ArchiveLinkStatus::State::Behind:
        text = "archive behind: " + where;
        if (status.waiting > 0)
            text += "; " + FramesText(status.waiting) + " wait";
        if (status.missedCaptures > 0)
            text += "; missed frames are read back from the capture";
        break;
    case ArchiveLinkStatus::State::Failing:
        text = "archive not written: " + status.reason;
        if (status.waiting > 0)
            text += "; " + FramesText(status.waiting) + " wait";
        if (status.missedCaptures > 0)
            text += "; the capture keeps the frames missed";
        break;
    }
    if (status.lost > 0)
        text += "; " + FramesText(status.lost) + " received without a capture are not archived";
    if (!status.problem.empty())
        text += "; " + status.problem;
    return text;
}

std::string LiveArchiveLocation(const std::string& configured)
{
    return archive::ChosenArchiveLocation({}, configured);
}

} // namespace orvex
