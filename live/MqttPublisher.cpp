// SPDX-License-Identifier: GPL-3.0-or-later
#include "MqttPublisher.h"

#include <mosquitto.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <vector>

#include "MqttMessages.h"

namespace orvex {

namespace {

using Clock = std::chrono::steady_clock;

// One queued message; record marks it as a record rather than an alarm, which decides what push
// drops first when the queue is over its bound.
struct Message {
    std::string topic;
    std::string body;
    bool record = true;
    std::uint64_t serial = 0; // the order messages were handed over in
};

// For example, 1 gives "1 message" and 3 gives "3 messages".
std::string MessagesText(std::size_t n)
{
    return std::to_string(n) + (n == 1 ? " message" : " messages");
}

// call_once runs mosquitto_lib_init a single time per process, even when several publishers start
// their threads at once.
void InitialiseLibrary()
{
    static std::once_flag once;
    std::call_once(once, [] { mosquitto_lib_init(); });
}

// The reason of a libmosquitto result, errno's text for a system error.
std::string ResultText(int rc, int savedErrno)
{
    // The caller passes errno as saved straight after the failing call, because later calls may
    // overwrite errno.
    if (rc == MOSQ_ERR_ERRNO) {
        char buffer[256] = {};
        return std::string(strerror_r(savedErrno, buffer, sizeof buffer));
    }
    std::string text = mosquitto_strerror(rc);
    // "The connection was lost." goes inside a longer line.
    if (!text.empty() && text.back() == '.')
        text.pop_back();
    return text;
}

} // namespace

// For example, Away with 12 waiting and 3 dropped gives "away: REASON; 12 waiting; 3 dropped"; the
// two counts appear only when nonzero.
std::string MqttStatusText(const MqttPublisherStatus& status)
{
    std::string text;
    switch (status.state) {
    case MqttPublisherStatus::State::Connecting: text = "connecting"; break;
    case MqttPublisherStatus::State::Online: text = "online"; break;
    case MqttPublisherStatus::State::Away: text = "away: " + status.reason; break;
    }
    if (status.waiting > 0)
        text += "; " + std::to_string(status.waiting) + " waiting";
    if (status.dropped > 0)
        text += "; " + std::to_string(status.dropped) + " dropped";
    return text;
}

// What the handing-over threads and the publisher's thread share; the
// publisher's thread holds it too, so that a thread left to end on its own
// never outlives it.
struct MqttPublisher::Shared {
    // A copy of the location, set before the thread starts, so the thread can read it without the
    // mutex.
    MqttLocation location;
    // Guards every field below, for the handing-over threads, the publisher's thread and status().
    mutable std::mutex mutex;
    // wake is notified by push and finish and waited on in waitToConnect; settled is notified
    // after each loop pass and at the end, for flush and finish.
    std::condition_variable wake;
    std::condition_variable settled;
    // Messages not yet handed to libmosquitto; those handed over and unacknowledged are counted in
    // inFlight instead.
    std::deque<Message> queue;
    // Changed by setQueueLimit, never below 1; a lowered bound takes effect at the next push.
    std::size_t queueLimit = kMqttQueueRecords;
    std::uint64_t serial = 0;
    std::size_t inFlight = 0;
    std::uint64_t published = 0;
    // Counts messages dropped over the bound and messages whose text or queue entry could not be
    // allocated.
    std::uint64_t dropped = 0;
    MqttPublisherStatus::State state = MqttPublisherStatus::State::Connecting;
    std::string reason;
    std::chrono::milliseconds retryFirst = kMqttRetryFirst;
    // Once set by finish, push refuses new messages without counting them, and the loop ends once
    // nothing is left or stopBy passes.
    bool stopping = false;
    Clock::time_point stopBy{};
    bool done = false;
    // The text finish returns; done marks that it is final.
    std::string leftOver;

    // For example, with a bound of 2 and queue [alarm, record], pushing an alarm erases the record
    // and leaves [alarm, alarm], with dropped rising by 1. The loop matters when the bound was
    // lowered: with 5 waiting and a new bound of 2, one push removes 4.
    void push(std::string topic, std::string body, bool record)
    {
        try {
            std::lock_guard lock(mutex);
            if (stopping)
                return;
            queue.push_back({std::move(topic), std::move(body), record, ++serial});
            // Over the bound the oldest go first: records, then alarms.
            while (queue.size() > queueLimit) {
                auto oldest =
                    std::find_if(queue.begin(), queue.end(), [](const Message& m) { return m.record; });
                queue.erase(oldest == queue.end() ? queue.begin() : oldest);
                ++dropped;
            }
            // In waitToConnect this only makes the thread check again; the retry time still holds.
            wake.notify_one();
        } catch (const std::exception&) {
            // No memory for the message: counted as dropped.
            std::lock_guard lock(mutex);
            ++dropped;
        }
    }
    void run();
};

namespace {

// The publisher's thread: connects, sends what the queue holds with at most
// kMqttInFlight unacknowledged, and connects again after a loss.
class PublisherLoop {
public:
    // The reference stays valid because the thread's lambda holds the shared_ptr to Shared.
    explicit PublisherLoop(MqttPublisher::Shared& shared) : m_shared(shared) {}
    ~PublisherLoop()
    {
        if (m_client)
            mosquitto_destroy(m_client);
    }

    void run()
    {
        InitialiseLibrary();
        // A library-chosen client id with a clean session; this is handed back to the callbacks as
        // their user data.
        m_client = mosquitto_new(nullptr, true, this);
        if (!m_client) {
            std::lock_guard lock(m_shared.mutex);
            endWith("the MQTT client could not be made: " + ResultText(MOSQ_ERR_ERRNO, errno));
            return;
        }
        // TCP_NODELAY sends each small publish at once, without waiting to merge it with later
        // ones.
        mosquitto_int_option(m_client, MOSQ_OPT_PROTOCOL_VERSION, MQTT_PROTOCOL_V311);
        mosquitto_int_option(m_client, MOSQ_OPT_TCP_NODELAY, 1);
        // Zero lifts libmosquitto's own in-flight limit, because the batch loop below keeps m_sent
        // plus the batch at kMqttInFlight or fewer.
        mosquitto_max_inflight_messages_set(m_client, 0); // bounded here
        const MqttLocation& where = m_shared.location;
        if (!where.user.empty())
            mosquitto_username_pw_set(m_client, where.user.c_str(),
                                      where.hasPassword ? where.password.c_str() : nullptr);
        const std::string status = StatusTopic(where.prefix);
        // The last will: if the connection is lost without a clean disconnect, the broker
        // publishes a retained "offline" with QoS 1.
        mosquitto_will_set(m_client, status.c_str(), int(std::strlen(kMqttOffline)), kMqttOffline, 1, true);
        // Both callbacks run on this thread from inside mosquitto_loop, which is called with the
        // mutex unlocked, so they take the lock themselves where they need it.
        mosquitto_connect_callback_set(m_client, [](mosquitto*, void* self, int rc) {
            static_cast<PublisherLoop*>(self)->connected(rc);
        });
        mosquitto_publish_callback_set(m_client, [](mosquitto*, void* self, int mid) {
            static_cast<PublisherLoop*>(self)->acknowledged(mid);
        });

        // Each pass starts under the lock; when stopping, the loop ends once stopBy has passed or
        // nothing is queued or unacknowledged.
        for (;;) {
            std::unique_lock lock(m_shared.mutex);
            if (m_shared.stopping &&
                (Clock::now() >= m_shared.stopBy || (m_shared.queue.empty() && m_sent.empty())))
                break;
            if (!m_socket) {
                if (!waitToConnect(lock))
                    break;
                // mosquitto_connect blocks, so it runs without the lock and pushes are not held up
                // behind a slow connection.
                lock.unlock();
                const int rc =
                    mosquitto_connect(m_client, where.host.c_str(), where.port, kMqttKeepAliveSeconds);
                const int savedErrno = errno;
                lock.lock();
                if (rc != MOSQ_ERR_SUCCESS) {
                    away(ResultText(rc, savedErrno));
                    continue;
                }
                // The socket is made, but m_online waits for the broker's answer, which arrives
                // through connected() during a later mosquitto_loop.
                m_socket = true;
                continue;
            }
            std::vector<Message> batch;
            // For example, with 990 unacknowledged and 50 queued, 10 are taken and 40 stay queued.
            if (m_online)
                while (!m_shared.queue.empty() && m_sent.size() + batch.size() < kMqttInFlight) {
                    batch.push_back(std::move(m_shared.queue.front()));
                    m_shared.queue.pop_front();
                }
            // Counted as waiting until acknowledged.
            m_shared.inFlight = m_sent.size() + batch.size();
            lock.unlock();
            // Runs without the lock; anything the client refuses goes back to the head of the
            // queue.
            sendAll(batch);
            // Does the network I/O for up to 50 ms and runs the callbacks. If connected() already
            // called away during it, m_socket is false, and the broker's refusal stays as the
            // reason.
            const int rc = mosquitto_loop(m_client, 50, 1);
            const int savedErrno = errno;
            lock.lock();
            if (rc != MOSQ_ERR_SUCCESS && m_socket)
                away(ResultText(rc, savedErrno));
            // Acknowledgements handled in the loop have shrunk m_sent; settled lets flush and
            // finish see the new counts.
            m_shared.inFlight = m_sent.size();
            m_shared.settled.notify_all();
        }
        // The lock of the last pass was released when the loop exited, so the callbacks in
        // sayGoodbye can take it.
        sayGoodbye();
        std::lock_guard lock(m_shared.mutex);
        const std::size_t left = m_shared.queue.size() + m_sent.size();
        // For example, 3 queued and 2 unacknowledged give "5 messages not published to" plus the
        // location; nothing left gives "".
        endWith(left == 0 ? std::string() : MessagesText(left) + " not published to " + where.shown());
    }

private:
    // Sets the end's text and wakes whoever waits for it.
    void endWith(std::string text)
    {
        // Called with the mutex held.
        m_shared.leftOver = std::move(text);
        m_shared.done = true;
        m_shared.settled.notify_all();
    }

    // Waits until the next try is due; false when the thread ends first.
    bool waitToConnect(std::unique_lock<std::mutex>& lock)
    {
        // An empty m_retryAt means connect now: at the first try, or after the broker has
        // accepted. If stopping is set with no failure yet, one connection is still tried, so that
        // what waits can be sent.
        while (m_retryAt && Clock::now() < *m_retryAt) {
            if (m_shared.stopping)
                return false; // nothing can be sent without a broker
            m_shared.wake.wait_until(lock, *m_retryAt);
        }
        return !m_shared.stopping || m_retryAt == std::nullopt;
    }

    void sendAll(std::vector<Message>& batch)
    {
        // Published with QoS 1 and not retained; the library assigns mid, and the acknowledgement
        // finds the message by it in m_sent.
        for (std::size_t i = 0; i < batch.size(); ++i) {
            int mid = 0;
            const int rc = mosquitto_publish(m_client, &mid, batch[i].topic.c_str(),
                                             int(batch[i].body.size()), batch[i].body.data(), 1, false);
            if (rc != MOSQ_ERR_SUCCESS) {
                // Not sent: back to the head of the queue, in order.
                std::lock_guard lock(m_shared.mutex);
                // Pushes batch[k] for k from the last index down to i, so the queue starts again
                // with batch[i]. For example, a batch of 5 failing at i = 2 leaves items 2, 3, 4
                // at the head, in that order.
                for (std::size_t k = batch.size(); k-- > i;)
                    m_shared.queue.push_front(std::move(batch[k]));
                return;
            }
            m_sent.emplace(mid, std::move(batch[i]));
        }
    }

    // The broker's answer to the connection.
    void connected(int rc)
    {
        // Runs inside mosquitto_loop with the lock free, so it takes the lock here and calls away
        // under it.
        std::lock_guard lock(m_shared.mutex);
        if (rc != 0) {
            away(std::string("the broker refused the connection: ") + mosquitto_connack_string(rc));
            return;
        }
        m_online = true;
        m_failures = 0;
        m_retryAt.reset();
        m_shared.state = MqttPublisherStatus::State::Online;
        m_shared.reason.clear();
        const std::string status = StatusTopic(m_shared.location.prefix);
        // The mid is not kept, so the acknowledgement of this status finds nothing in m_sent and
        // is ignored.
        mosquitto_publish(m_client, nullptr, status.c_str(), int(std::strlen(kMqttOnline)), kMqttOnline, 1,
                          true);
    }

    // m_sent is touched only on this thread, so only the published count needs the lock.
    void acknowledged(int mid)
    {
        // Clears the goodbye's mid so that sayGoodbye's wait ends early.
        if (m_goodbye && *m_goodbye == mid)
            m_goodbye.reset();
        const auto it = m_sent.find(mid);
        if (it == m_sent.end())
            return; // a status
        m_sent.erase(it);
        std::lock_guard lock(m_shared.mutex);
        ++m_shared.published;
    }

    // The connection is gone or was never made; the next try waits longer.
    // What was in flight stays so: the client sends it again once the
    // broker accepts it anew, and the broker's acknowledgements still come
    // for it.
    void away(std::string reason)
    {
        // Callers hold the mutex. The wait doubles with each failure in a row: with a first wait
        // of 1000 ms it is 1 s, 2 s, 4 s and so on up to 32 s, and the next, 64 s, is cut to
        // kMqttRetryMax. min(m_failures, 8) keeps the shift small.
        if (m_socket)
            mosquitto_disconnect(m_client);
        m_socket = false;
        m_online = false;
        m_shared.state = MqttPublisherStatus::State::Away;
        m_shared.reason = "broker " + m_shared.location.shown() + ": " + reason;
        m_retryAt = Clock::now() + std::min(m_shared.retryFirst * (1 << std::min(m_failures, 8)),
                                            std::chrono::milliseconds(kMqttRetryMax));
        ++m_failures;
    }

    // "offline", retained, before a clean disconnect (the last will covers
    // a lost connection).
    void sayGoodbye()
    {
        // Nothing is sent unless the broker had accepted the connection. Otherwise it waits up to
        // 500 ms, in 20 ms loops, for the acknowledgement, then disconnects, and one more loop
        // sends the disconnect.
        if (!m_online)
            return;
        int mid = 0;
        const std::string status = StatusTopic(m_shared.location.prefix);
        if (mosquitto_publish(m_client, &mid, status.c_str(), int(std::strlen(kMqttOffline)), kMqttOffline, 1,
                              true) == MOSQ_ERR_SUCCESS) {
            m_goodbye = mid;
            const auto end = Clock::now() + std::chrono::milliseconds(500);
            while (m_goodbye && Clock::now() < end && mosquitto_loop(m_client, 20, 1) == MOSQ_ERR_SUCCESS) {
            }
        }
        mosquitto_disconnect(m_client);
        mosquitto_loop(m_client, 0, 1);
    }

    MqttPublisher::Shared& m_shared;
    mosquitto* m_client = nullptr;
    bool m_socket = false; // a connection is made (or being made)
    bool m_online = false; // the broker accepted it
    // Messages handed to the client and not yet acknowledged, keyed by mid; they are kept over a
    // reconnection.
    std::map<int, Message> m_sent;
    std::optional<int> m_goodbye;
    int m_failures = 0; // in a row
    // Empty when the next connection may be tried at once.
    std::optional<Clock::time_point> m_retryAt;
};

} // namespace

void MqttPublisher::Shared::run()
{
    // The loop, and with it the mosquitto client, lives on this thread's stack for as long as the
    // thread runs.
    PublisherLoop(*this).run();
}

MqttPublisher::MqttPublisher(MqttLocation location)
    : m_location(std::move(location)), m_shared(std::make_shared<Shared>())
{
    m_shared->location = m_location;
    // The lambda holds its own shared_ptr, so Shared outlives this object when finish detaches the
    // thread.
    m_thread = std::thread([held = m_shared] { held->run(); });
}

MqttPublisher::~MqttPublisher()
{
    // If finish was already called, the thread is no longer joinable and this returns at once.
    finish(kMqttFinishDefault);
}

void MqttPublisher::publishRecord(std::string topic, std::string body)
{
    m_shared->push(std::move(topic), std::move(body), true);
}

void MqttPublisher::publishAlarm(std::string topic, std::string body)
{
    m_shared->push(std::move(topic), std::move(body), false);
}

// The text is built on the caller's thread; a failed allocation counts the record as dropped
// instead of throwing.
void MqttPublisher::publish(TelemetryKind kind, const TelemetryRecord& record,
                            std::optional<std::uint64_t> receivedMs, std::string_view station)
{
    try {
        publishRecord(RecordTopic(m_location.prefix, kind, record.source),
                      RecordBody(kind, record, receivedMs, station));
    } catch (const std::exception&) {
        // No memory for the text: dropped, and counted.
        std::lock_guard lock(m_shared->mutex);
        ++m_shared->dropped;
    }
}

void MqttPublisher::publish(const EpisodeEvent& event, std::string_view station)
{
    try {
        publishAlarm(AlarmTopic(m_location.prefix, event.episode.source), AlarmBody(event, station));
    } catch (const std::exception&) {
        std::lock_guard lock(m_shared->mutex);
        ++m_shared->dropped;
    }
}

MqttPublisherStatus MqttPublisher::status() const
{
    std::lock_guard lock(m_shared->mutex);
    MqttPublisherStatus status;
    status.state = m_shared->state;
    status.published = m_shared->published;
    // Queued plus in flight, as last set by the publisher's thread.
    status.waiting = m_shared->queue.size() + m_shared->inFlight;
    status.dropped = m_shared->dropped;
    status.reason = m_shared->reason;
    return status;
}

bool MqttPublisher::flush(std::chrono::milliseconds limit)
{
    std::unique_lock lock(m_shared->mutex);
    const auto empty = [&] { return m_shared->queue.empty() && m_shared->inFlight == 0; };
    // The end of the thread also ends the wait, but the result is true only if nothing was left at
    // that moment.
    return m_shared->settled.wait_for(lock, limit, [&] { return m_shared->done || empty(); }) && empty();
}

std::string MqttPublisher::finish(std::chrono::milliseconds limit)
{
    std::unique_lock lock(m_shared->mutex);
    // A second call, such as the destructor's after an explicit finish, returns the first call's
    // text.
    if (!m_thread.joinable())
        return m_shared->leftOver;
    m_shared->stopping = true;
    m_shared->stopBy = Clock::now() + limit;
    m_shared->wake.notify_all();
    // The goodbye takes up to half a second more.
    const bool ended = m_shared->settled.wait_for(lock, limit + std::chrono::milliseconds(700),
                                                  [&] { return m_shared->done; });
    std::string text = m_shared->leftOver;
    // The thread has not ended, so its count is taken from the queue and the in-flight count as
    // they stand now.
    if (!ended)
        text = MessagesText(m_shared->queue.size() + m_shared->inFlight) + " not published to " +
               m_location.shown() + " (the broker did not answer in time)";
    lock.unlock();
    if (ended)
        m_thread.join();
    else
        m_thread.detach(); // it holds what it uses, and ends on its own
    return text;
}

void MqttPublisher::setQueueLimit(std::size_t records)
{
    std::lock_guard lock(m_shared->mutex);
    // For example, 0 becomes 1.
    m_shared->queueLimit = std::max<std::size_t>(records, 1);
}

void MqttPublisher::setRetryInterval(std::chrono::milliseconds first)
{
    std::lock_guard lock(m_shared->mutex);
    // Read by away under the lock, so it applies from the next failure.
    m_shared->retryFirst = first;
}

} // namespace orvex
