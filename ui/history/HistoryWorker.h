// SPDX-License-Identifier: GPL-3.0-or-later
// The History window's worker: one thread, and one connection to the archive
// for the window's whole life, made when a job first needs it and made again
// after a job failed. Jobs run one at a time in the order given; a new query
// takes the place of a query still waiting and stops the one running. What a
// job hands back runs on the window's thread.
//
// A job no longer wanted is stopped inside the archive: its statement is
// interrupted (SQLite) or cancelled (PostgreSQL), its connecting or its wait
// for a lock ends, and the connection serves the next job.
//
// Closing never waits on the archive: the destructor stops the running job
// and waits at most kCloseWaitMs for the thread; a thread still held by the
// archive then is left to end by itself, and what it finds is dropped.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <thread>

namespace orvex::archive {
class Archive;
}

class QObject;

namespace orvex {

class HistoryWorker {
public:
    static constexpr int kCloseWaitMs = 1000;

    // What a job has on the worker's thread.
    class Session {
    public:
        virtual ~Session() = default;
        // The window's archive, connected when first asked for. Throws
        // ArchiveError when it cannot be opened.
        virtual archive::Archive& archive() = 0;
        // Whether the job is no longer wanted (a newer query, or the window
        // closed): the archive's work fails with ArchiveInterrupted then,
        // and a query asks this now and then between statements and gives up.
        virtual bool stopped() const = 0;
    };

    struct Job {
        // On the worker's thread; returns what to do with the result on the
        // window's thread. A job that throws is failed, unless it was stopped.
        std::function<std::function<void()>(Session&)> work;
        // On the window's thread: why the job failed.
        std::function<void(const std::string& reason)> failed;
    };

    // location: the archive, an SQLite file or a postgresql:// URI.
    explicit HistoryWorker(std::string location);
    ~HistoryWorker();
    HistoryWorker(const HistoryWorker&) = delete;
    HistoryWorker& operator=(const HistoryWorker&) = delete;

    // A query: replaces the query waiting, and stops the one running.
    void query(Job job);
    // Any other job (an export, a picture): runs after those waiting.
    void run(Job job);
    // Whether a job is waiting or running, or its result is still to be
    // handed back.
    bool busy() const { return m_outstanding > 0; }

private:
    struct State;
    void post(Job job, bool query);
    // The thread's loop; it shares State with the worker, and outlives it
    // when the archive holds it at closing.
    static void Run(const std::shared_ptr<State>& state);

    std::shared_ptr<State> m_state;
    std::unique_ptr<QObject> m_inbox; // receives the results on the window's thread
    int m_outstanding = 0;
    std::thread m_thread;
};

} // namespace orvex
