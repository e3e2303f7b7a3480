// SPDX-License-Identifier: GPL-3.0-or-later
#include "HistoryWorker.h"

#include <QObject>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

#include "Archive.h"
#include "Guarded.h"
#include "HistoryQuery.h"

namespace orvex {

// Shared through shared_ptr by the worker and its thread, so a detached thread can still use it
// after the worker is gone.
struct HistoryWorker::State {
    struct Waiting {
        Job job;
        // Queries replace one another; other jobs, such as exports and pictures, always run.
        bool query = false;
    };

    std::string location;
    std::mutex mutex;
    std::condition_variable wake;  // a job waits, or the window closes
    std::condition_variable ended; // the thread is done
    std::deque<Waiting> jobs;
    bool closing = false;
    bool finished = false;
    // Lets post interrupt a running query without stopping a running export.
    bool queryRunning = false;
    // Interrupted when the running job is no longer wanted: the archive stops
    // its statement (or its connecting), and the job asks it now and then.
    // Resumed when the next job starts.
    const std::shared_ptr<archive::Interruption> interruption = std::make_shared<archive::Interruption>();
    // Where results go; none once the window is gone.
    QObject* inbox = nullptr;
    // Used only in the handed-back function, on the inbox's thread, to count down outstanding
    // jobs.
    HistoryWorker* owner = nullptr;
};

namespace {

class WorkerSession : public HistoryWorker::Session {
public:
    explicit WorkerSession(const std::string& location, std::shared_ptr<archive::Interruption> interruption)
        : m_location(location), m_interruption(std::move(interruption))
    {
    }

    archive::Archive& archive() override
    {
        // Connects on first use, and again after disconnect.
        if (!m_archive)
            m_archive = archive::OpenArchive(m_location, archive::InteractiveReading(m_interruption));
        return *m_archive;
    }
    bool stopped() const override { return m_interruption->interrupted(); }
    // After a failure the next job connects again.
    void disconnect() { m_archive.reset(); }

private:
    // Refers to the State's location, which outlives the session because Run holds the State.
    const std::string& m_location;
    const std::shared_ptr<archive::Interruption> m_interruption;
    std::unique_ptr<archive::Archive> m_archive;
};

} // namespace

HistoryWorker::HistoryWorker(std::string location)
    : m_state(std::make_shared<State>()), m_inbox(std::make_unique<QObject>())
{
    m_state->location = std::move(location);
    m_state->inbox = m_inbox.get();
    m_state->owner = this;
    // std::thread copies the shared_ptr argument, so the thread holds its own reference to the
    // State.
    m_thread = std::thread(&HistoryWorker::Run, m_state);
}

// Clears waiting jobs, stops results from being delivered and interrupts the running job, then
// waits at most kCloseWaitMs for the thread to finish.
HistoryWorker::~HistoryWorker()
{
    std::unique_lock lock(m_state->mutex);
    m_state->closing = true;
    m_state->jobs.clear();
    m_state->inbox = nullptr;
    m_state->interruption->interrupt();
    m_state->wake.notify_all();
    const bool ended = m_state->ended.wait_for(lock, std::chrono::milliseconds(kCloseWaitMs),
                                               [this] { return m_state->finished; });
    lock.unlock();
    if (ended)
        m_thread.join();
    else
        m_thread.detach(); // it holds m_state, and hands nothing back
}

void HistoryWorker::query(Job job)
{
    post(std::move(job), true);
}

void HistoryWorker::run(Job job)
{
    post(std::move(job), false);
}

void HistoryWorker::post(Job job, bool query)
{
    // Each posted job is counted here and counted down when its result is handed back; a replaced
    // waiting query is counted down at once.
    ++m_outstanding;
    const std::lock_guard lock(m_state->mutex);
    // At most one query waits: a new one removes the older waiting query and interrupts a running
    // one.
    if (query) {
        for (auto it = m_state->jobs.begin(); it != m_state->jobs.end(); ++it)
            if (it->query) {
                m_state->jobs.erase(it);
                --m_outstanding;
                break;
            }
        if (m_state->queryRunning)
            m_state->interruption->interrupt();
    }
    m_state->jobs.push_back({std::move(job), query});
    m_state->wake.notify_one();
}

void HistoryWorker::Run(const std::shared_ptr<State>& state)
{
    {
        WorkerSession session(state->location, state->interruption);
        for (;;) {
            Job job;
            {
                std::unique_lock lock(state->mutex);
                state->wake.wait(lock, [&] { return state->closing || !state->jobs.empty(); });
                // Checked before the queue, so jobs that are still waiting never run once closing
                // is set.
                if (state->closing)
                    break;
                job = std::move(state->jobs.front().job);
                state->queryRunning = state->jobs.front().query;
                state->jobs.pop_front();
                // Resuming before the job starts keeps an interrupt meant for the previous job
                // from stopping this one.
                state->interruption->resume();
            }
            std::function<void()> result;
            std::string failure;
            // A stopped query leaves result empty, and a failure after an interrupt is ignored
            // too, so nothing is shown for it.
            try {
                result = job.work(session);
            } catch (const archive::QueryStopped&) {
            } catch (const std::exception& error) {
                failure = error.what();
            } catch (...) {
                failure = "an exception of unknown type";
            }
            if (!failure.empty() && !session.stopped()) {
                // The failed connection is dropped, so the next job connects afresh.
                session.disconnect();
                result = [failed = std::move(job.failed), failure] {
                    if (failed)
                        failed(failure);
                };
            }
            const std::lock_guard lock(state->mutex);
            state->queryRunning = false;
            // A null inbox means the worker is destroyed, so nothing is delivered and the owner is
            // never touched.
            if (state->inbox) {
                // Handed back even when empty: the window counts what is outstanding.
                HistoryWorker* owner = state->owner;
                // Queued to the thread that made the worker, so results and failure callbacks run
                // there, never on this thread.
                QMetaObject::invokeMethod(
                    state->inbox,
                    [owner, result = std::move(result)] {
                        --owner->m_outstanding;
                        if (result)
                            Guarded([&] { result(); });
                    },
                    Qt::QueuedConnection);
            }
        }
    } // the archive closes here, on this thread
    // Set only after the session has gone out of scope, so the archive is closed before the
    // destructor stops waiting.
    const std::lock_guard lock(state->mutex);
    state->finished = true;
    state->ended.notify_all();
}

} // namespace orvex
