// SPDX-License-Identifier: GPL-3.0-or-later
// The window never waits on its archive. KISS frames come over TCP from a
// server of the test, one every 100 ms, while the archive cannot be written
// for 20 s: an SQLite archive that a second connection holds write-locked,
// or a PostgreSQL location on 127.0.0.1 that accepts connections and never
// answers. Meanwhile the event loop never stalls longer than 100 ms (a
// timer's lateness) and the archive indicator says why the archive is
// behind; afterwards every frame is in the archive with the time it
// arrived, not the time the archive came back.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sqlite3.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <QElapsedTimer>
#include <QEventLoop>
#include <QFrame>
#include <QTest>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <functional>
#include <map>
#include <set>
#include <thread>
#include <vector>

#include "Archive.h"
#include "ArchiveTestSupport.h"
#include "WindowFixture.h"

namespace orvex::test {
namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

constexpr milliseconds kFrameInterval{100};
constexpr milliseconds kArchiveAway{20'000};
// Frames sent after the archive came back.
constexpr int kFramesAfter = 20;
constexpr int kFrames = int(kArchiveAway / kFrameInterval) + kFramesAfter;
constexpr milliseconds kLongestStall{100};
constexpr MissionTime kFirstTime = 800'000'000;

std::int64_t NowMs()
{
    return std::chrono::duration_cast<milliseconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// A listening TCP socket on 127.0.0.1 with a free port; -1 on failure.
int ListenOnLoopback(quint16& port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(fd, 8) != 0 || ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        if (fd >= 0)
            ::close(fd);
        return -1;
    }
    port = ntohs(address.sin_port);
    return fd;
}

// Whether fd became readable within ms.
bool Readable(int fd, int ms)
{
    pollfd p{fd, POLLIN, 0};
    return ::poll(&p, 1, ms) == 1;
}

// Sends one EPS frame of on-board time kFirstTime + n every kFrameInterval
// to the one client it accepts, and notes when each was sent.
class PacedKissServer {
public:
    PacedKissServer() : m_listener(ListenOnLoopback(m_port)) { EXPECT_GE(m_listener, 0); }
    ~PacedKissServer()
    {
        m_stop = true;
        if (m_thread.joinable())
            m_thread.join();
        if (m_listener >= 0)
            ::close(m_listener);
    }

    quint16 port() const { return m_port; }
    void start()
    {
        m_thread = std::thread([this] { serve(); });
    }
    int sent() const { return m_sent; }
    // After every frame was sent.
    const std::vector<std::int64_t>& sentAt() const { return m_sentAt; }

private:
    void serve()
    {
        int client = -1;
        for (int i = 0; i < 200 && !m_stop && client < 0; ++i)
            if (Readable(m_listener, 50))
                client = ::accept(m_listener, nullptr, nullptr);
        if (client < 0)
            return;
        const auto begin = Clock::now();
        for (int n = 0; n < kFrames && !m_stop; ++n) {
            std::this_thread::sleep_until(begin + n * kFrameInterval);
            const QByteArray frame = KissLog({Eps(n % 8, kFirstTime + n, {{17, 20.0 + n % 50}})});
            m_sentAt.push_back(NowMs());
            if (::send(client, frame.constData(), std::size_t(frame.size()), MSG_NOSIGNAL) != frame.size())
                break;
            ++m_sent;
        }
        ::close(client);
    }

    quint16 m_port = 0;
    int m_listener = -1;
    std::atomic<bool> m_stop{false};
    std::atomic<int> m_sent{0};
    std::vector<std::int64_t> m_sentAt;
    std::thread m_thread;
};

// A PostgreSQL location on 127.0.0.1 that accepts connections and answers
// nothing until forward(): from then on it passes each connection, those
// held silent included, to the server's Unix socket.
class SilentThenForwarding {
public:
    explicit SilentThenForwarding(std::string unixSocket)
        : m_unixSocket(std::move(unixSocket)), m_listener(ListenOnLoopback(m_port))
    {
        EXPECT_GE(m_listener, 0);
        m_thread = std::thread([this] { run(); });
    }
    ~SilentThenForwarding()
    {
        m_stop = true;
        m_thread.join();
        for (const Pair& pair : m_pairs) {
            ::close(pair.client);
            if (pair.server >= 0)
                ::close(pair.server);
        }
        ::close(m_listener);
    }
    quint16 port() const { return m_port; }
    void forward() { m_forward = true; }
    int accepted() const { return m_accepted; }

private:
    struct Pair {
        int client = -1;
        int server = -1;
    };

    int connectUpstream() const
    {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::snprintf(address.sun_path, sizeof address.sun_path, "%s", m_unixSocket.c_str());
        if (fd >= 0 && ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0)
            return fd;
        if (fd >= 0)
            ::close(fd);
        return -1;
    }

    // Bytes from one side to the other; false when the connection ended.
    static bool Pump(int from, int to)
    {
        char buffer[65536];
        const ssize_t n = ::read(from, buffer, sizeof buffer);
        if (n <= 0)
            return false;
        for (ssize_t done = 0; done < n;) {
            const ssize_t k = ::send(to, buffer + done, std::size_t(n - done), MSG_NOSIGNAL);
            if (k <= 0)
                return false;
            done += k;
        }
        return true;
    }

    void run()
    {
        // Bounded: at most ten minutes of 50 ms turns.
        for (int turn = 0; turn < 12'000 && !m_stop; ++turn) {
            std::vector<pollfd> polled{{m_listener, POLLIN, 0}};
            const bool forwarding = m_forward;
            if (forwarding)
                for (Pair& pair : m_pairs) {
                    if (pair.server < 0)
                        pair.server = connectUpstream();
                    polled.push_back({pair.client, POLLIN, 0});
                    polled.push_back({pair.server, POLLIN, 0});
                }
            if (::poll(polled.data(), polled.size(), 50) <= 0)
                continue;
            if (polled[0].revents & POLLIN) {
                const int client = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
                if (client >= 0) {
                    m_pairs.push_back({client, -1});
                    ++m_accepted;
                }
            }
            std::vector<Pair> open;
            for (std::size_t k = 1; k + 1 < polled.size(); k += 2) {
                Pair& pair = m_pairs[(k - 1) / 2];
                const bool ended =
                    ((polled[k].revents & (POLLIN | POLLHUP)) && !Pump(pair.client, pair.server)) ||
                    ((polled[k + 1].revents & (POLLIN | POLLHUP)) && !Pump(pair.server, pair.client));
                if (ended) {
                    // Closed and forgotten: polled again, it would be ready at
                    // once, every turn.
                    ::close(pair.client);
                    if (pair.server >= 0)
                        ::close(pair.server);
                } else {
                    open.push_back(pair);
                }
            }
            if (forwarding) {
                // The pairs polled, then any accepted in this turn.
                open.insert(open.end(), m_pairs.begin() + std::ptrdiff_t((polled.size() - 1) / 2),
                            m_pairs.end());
                m_pairs = std::move(open);
            }
        }
    }

    std::string m_unixSocket;
    quint16 m_port = 0;
    int m_listener = -1;
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_forward{false};
    std::atomic<int> m_accepted{0};
    std::vector<Pair> m_pairs; // the proxy's thread only, until it ends
    std::thread m_thread;
};

// The longest lateness of a 10 ms timer while the event loop runs, and the
// texts the archive indicator showed meanwhile.
class LoopWatch {
public:
    explicit LoopWatch(QFrame* archiveIndicator) : m_indicator(archiveIndicator)
    {
        m_timer.setTimerType(Qt::PreciseTimer);
        m_timer.setInterval(10);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            const qint64 now = m_clock.elapsed();
            m_longest = std::max(m_longest, now - m_last - 10);
            m_last = now;
            m_texts.insert(m_indicator->accessibleName());
        });
    }
    // Runs the event loop for ms.
    void run(milliseconds ms)
    {
        m_clock.start();
        m_last = 0;
        m_timer.start();
        QEventLoop loop;
        QTimer::singleShot(ms, &loop, &QEventLoop::quit);
        loop.exec();
        m_timer.stop();
    }
    qint64 longestStallMs() const { return m_longest; }
    const std::set<QString>& texts() const { return m_texts; }

private:
    QFrame* m_indicator;
    QTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_last = 0;
    qint64 m_longest = 0;
    std::set<QString> m_texts;
};

class LiveArchiveWindowTest : public WindowTest {
protected:
    // Receives from the server while the archive at location cannot be
    // written; comeBack() makes it writable after kArchiveAway.
    void receiveWhileTheArchiveIsAway(const std::string& location, const std::function<void()>& comeBack)
    {
        QFile conf(QDir(programDirectory()).filePath(QStringLiteral("conf.ini")));
        ASSERT_TRUE(conf.open(QIODevice::WriteOnly));
        conf.write("TNC_PORT=tcp://127.0.0.1:" + QByteArray::number(server.port()) +
                   "\nARCHIVE=" + QByteArray::fromStdString(location) + "\nSTATION=GS-T\nCAPTURE_PATH=" +
                   m_dir.filePath(QStringLiteral("captures")).toUtf8() + "\n");
        conf.close();
        makeWindow();
        server.start();
        control<QCheckBox>(QStringLiteral("Check2"))->click();

        LoopWatch watch(m_window->findChild<QFrame*>(QStringLiteral("ArchiveIndicator")));
        watch.run(kArchiveAway);
        EXPECT_LE(watch.longestStallMs(), kLongestStall.count()) << "the event loop stalled";
        EXPECT_TRUE(std::any_of(watch.texts().begin(), watch.texts().end(), [](const QString& text) {
            return text.startsWith(QStringLiteral("archive behind: ")) ||
                   text.startsWith(QStringLiteral("archive not written: "));
        })) << "the indicator never said the archive was behind";
        // Frames kept coming all the while.
        EXPECT_GE(m_window->state().frameCount, int(kArchiveAway / kFrameInterval) - 20);

        comeBack();
        ASSERT_TRUE(QTest::qWaitFor([&] { return server.sent() == kFrames; }, 20'000));
        ASSERT_TRUE(QTest::qWaitFor([&] { return m_window->state().frameCount == kFrames; }, 10'000));
        ArchiveLink* link = m_window->archiveLink();
        ASSERT_NE(link, nullptr);
        ASSERT_TRUE(link->flush(std::chrono::seconds(60))) << link->status().reason;
        EXPECT_TRUE(QTest::qWaitFor(
            [&] {
                return m_window->findChild<QFrame*>(QStringLiteral("ArchiveIndicator"))
                    ->accessibleName()
                    .startsWith(QStringLiteral("archive: "));
            },
            3000));
        expectEveryFrameWhenItArrived(location);
    }

    // Each frame once, with a reception time no earlier than it was sent and
    // less than a second after.
    void expectEveryFrameWhenItArrived(const std::string& location)
    {
        std::map<MissionTime, std::uint64_t> received;
        const auto archive = archive::OpenArchive(location);
        archive::FrameQuery query;
        query.withReceived = true;
        archive->forEachFrame(query, [&](const archive::StoredFrame& f) { received[f.time] = *f.received; });
        ASSERT_EQ(received.size(), std::size_t(kFrames));
        const std::vector<std::int64_t>& sent = server.sentAt();
        int late = 0;
        for (int n = 0; n < kFrames; ++n) {
            const auto at = std::int64_t(received.at(kFirstTime + n));
            if (at < sent[std::size_t(n)] || at > sent[std::size_t(n)] + 1000)
                ++late;
        }
        EXPECT_EQ(late, 0) << "frames with a reception time far from their arrival";
        long long receptions = 0;
        for (const auto& station : archive->info().stations)
            receptions += station.receptions;
        EXPECT_EQ(receptions, kFrames);
    }

    PacedKissServer server;
};

TEST_F(LiveArchiveWindowTest, SqliteArchiveLockedByAnotherProgram)
{
    const std::string location = m_dir.filePath(QStringLiteral("archive.sqlite")).toStdString();
    archive::OpenArchive(location);
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(location.c_str(), &other), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(other, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
    receiveWhileTheArchiveIsAway(location, [&] {
        sqlite3_exec(other, "COMMIT", nullptr, nullptr, nullptr);
        sqlite3_close(other);
        other = nullptr;
    });
    if (other)
        sqlite3_close(other);
}

TEST_F(LiveArchiveWindowTest, PostgresServerThatNeverAnswers)
{
    const archivetest::PgDatabase live;
    SilentThenForwarding silent(live.server().dir() + "/.s.PGSQL.5432");
    const std::string location =
        "postgresql://orvex@127.0.0.1:" + std::to_string(silent.port()) + "/" + live.name();
    receiveWhileTheArchiveIsAway(location, [&] {
        EXPECT_GE(silent.accepted(), 1) << "the archive was never tried";
        silent.forward();
    });
}

} // namespace
} // namespace orvex::test
