// SPDX-License-Identifier: GPL-3.0-or-later
// The History window's worker stops the archive work it no longer wants: a
// query waiting on the server (for a lock another connection holds) ends at
// once when a newer query comes or the window closes, and the connection
// serves the next query.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QTest>

#include <memory>
#include <mutex>

#include "Archive.h"
#include "ArchiveTestSupport.h"
#include "HistoryWorker.h"

namespace orvex {
namespace {

using archivetest::HeldLock;
using archivetest::PgDatabase;

// What a job met on the worker's thread.
struct Outcome {
    std::mutex mutex;
    std::string failure;
    bool finished = false;

    std::string seen()
    {
        const std::lock_guard lock(mutex);
        return finished ? "finished" : failure;
    }
};

class HistoryWorkerStopping : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_location = m_database.uri();
        archive::OpenArchive(m_location); // makes the tables
        m_worker = std::make_unique<HistoryWorker>(m_location);
        // Connected before the lock is taken.
        ASSERT_TRUE(answered([](HistoryWorker::Session& session) { session.archive(); }));
        m_lock = std::make_unique<HeldLock>(m_database.server(), m_database.name(),
                                            "LOCK TABLE frame_block IN ACCESS EXCLUSIVE MODE");
        // A query of every frame, which waits for the lock.
        HistoryWorker::Job job;
        job.work = [outcome = m_waiting](HistoryWorker::Session& session) -> std::function<void()> {
            try {
                session.archive().forEachFrame({}, [](const archive::StoredFrame&) {});
            } catch (const archive::ArchiveError& error) {
                const std::lock_guard lock(outcome->mutex);
                outcome->failure = error.what();
                throw;
            }
            const std::lock_guard lock(outcome->mutex);
            outcome->finished = true;
            return {};
        };
        m_worker->query(std::move(job));
        QTest::qWait(500);
        ASSERT_EQ(m_waiting->seen(), "") << "the query did not wait for the lock";
    }

    // Whether a query doing work hands its result back within limitMs.
    bool answered(std::function<void(HistoryWorker::Session&)> work, int limitMs = 10000)
    {
        auto done = std::make_shared<bool>(false);
        HistoryWorker::Job job;
        job.work = [work, done](HistoryWorker::Session& session) -> std::function<void()> {
            work(session);
            return [done] { *done = true; };
        };
        job.failed = [](const std::string& reason) { ADD_FAILURE() << reason; };
        m_worker->query(std::move(job));
        return QTest::qWaitFor([&] { return *done; }, limitMs);
    }

    PgDatabase m_database;
    std::string m_location;
    std::unique_ptr<HeldLock> m_lock;
    std::shared_ptr<Outcome> m_waiting = std::make_shared<Outcome>();
    // Ends before the lock and the database.
    std::unique_ptr<HistoryWorker> m_worker;
};

TEST_F(HistoryWorkerStopping, ANewerQueryStopsTheOneWaitingOnTheServer)
{
    QElapsedTimer timer;
    timer.start();
    EXPECT_TRUE(answered([](HistoryWorker::Session& session) { session.archive(); }, 2000));
    EXPECT_LT(timer.elapsed(), 2000);
    EXPECT_NE(m_waiting->seen().find(": interrupted"), std::string::npos) << m_waiting->seen();
    // The same connection, resumed, still answers once the lock is gone.
    m_lock.reset();
    EXPECT_TRUE(answered(
        [](HistoryWorker::Session& session) { session.archive().forEachFrame({}, [](const auto&) {}); }));
}

TEST_F(HistoryWorkerStopping, ClosingStopsTheQueryWaitingOnTheServer)
{
    QElapsedTimer timer;
    timer.start();
    m_worker.reset();
    EXPECT_LT(timer.elapsed(), 2000);
    // The worker's thread ended within the wait, its query interrupted.
    EXPECT_NE(m_waiting->seen().find(": interrupted"), std::string::npos) << m_waiting->seen();
}

} // namespace
} // namespace orvex
