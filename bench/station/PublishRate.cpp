// SPDX-License-Identifier: GPL-3.0-or-later
// The sustained publish rate of live records to a local broker, without
// loss. Prints "name: value unit (ratio to reference)" lines.
//
//   bench_publish_rate PORT [RECORDS]   (default 100 000)
//     The broker on 127.0.0.1:PORT is started by the caller (bench/run).
//     RECORDS EPS records are handed to an MqttPublisher as fast as it takes
//     them, each written as the station writes it; a subscriber with
//     quality of service 1 counts them. The rate is the records over the
//     time until the subscriber has them all. The reference is a bare
//     libmosquitto client publishing the same bodies with quality of service
//     1, counted by the same subscriber, in the same run. Exits 1 when a
//     record is lost or dropped.
#include <mosquitto.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_set>
#include <vector>

#include "MqttLocation.h"
#include "MqttMessages.h"
#include "MqttPublisher.h"

namespace {

using namespace orvex;
using Clock = std::chrono::steady_clock;

// Counts the distinct messages under a topic filter: quality of service 1
// may deliver one twice.
class Counter {
public:
    Counter(int port, const std::string& filter) : m_filter(filter)
    {
        m_client = mosquitto_new(nullptr, true, this);
        mosquitto_connect_callback_set(m_client, [](mosquitto* client, void* self, int rc) {
            if (rc == 0)
                mosquitto_subscribe(client, nullptr, static_cast<Counter*>(self)->m_filter.c_str(), 1);
        });
        mosquitto_subscribe_callback_set(m_client, [](mosquitto*, void* self, int, int, const int*) {
            static_cast<Counter*>(self)->m_ready = true;
        });
        mosquitto_message_callback_set(m_client, [](mosquitto*, void* self, const mosquitto_message* m) {
            auto* me = static_cast<Counter*>(self);
            std::lock_guard lock(me->m_mutex);
            if (me->m_seen
                    .insert(std::string(static_cast<const char*>(m->payload), std::size_t(m->payloadlen)))
                    .second)
                ++me->m_count;
        });
        mosquitto_max_inflight_messages_set(m_client, 0);
        mosquitto_connect(m_client, "127.0.0.1", port, 30);
        mosquitto_loop_start(m_client);
        Wait([&] { return m_ready.load(); }, std::chrono::seconds(10));
    }
    ~Counter()
    {
        mosquitto_disconnect(m_client);
        mosquitto_loop_stop(m_client, false);
        mosquitto_destroy(m_client);
    }
    bool ready() const { return m_ready; }
    std::size_t count() const { return m_count; }

    template <typename Done> static bool Wait(Done done, std::chrono::milliseconds limit)
    {
        const auto end = Clock::now() + limit;
        while (!done()) {
            if (Clock::now() > end)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return true;
    }

private:
    mosquitto* m_client = nullptr;
    std::string m_filter;
    std::atomic<bool> m_ready{false};
    std::atomic<std::size_t> m_count{0};
    std::mutex m_mutex;
    std::unordered_set<std::string> m_seen;
};

std::vector<TelemetryRecord> Records(std::size_t n)
{
    std::vector<TelemetryRecord> records(n);
    for (std::size_t i = 0; i < n; ++i) {
        records[i].time = MissionTime(820'000'000 + i);
        for (std::size_t k = 1; k < records[i].values.size(); ++k)
            records[i].values[k] = double((i * 31 + k * 7) % 1000) / 10.0;
    }
    return records;
}

// Seconds until the counter has n messages; negative when it never does.
double BareClient(int port, const std::vector<TelemetryRecord>& records)
{
    Counter counter(port, "bare/A/#");
    mosquitto* client = mosquitto_new(nullptr, true, nullptr);
    mosquitto_max_inflight_messages_set(client, kMqttInFlight);
    mosquitto_connect(client, "127.0.0.1", port, 30);
    mosquitto_loop_start(client);
    const auto begin = Clock::now();
    const std::string topic = RecordTopic("bare", TelemetryKind::Eps, 0);
    for (const TelemetryRecord& record : records) {
        const std::string body = RecordBody(TelemetryKind::Eps, record, 1'800'000'000'000, "bench");
        mosquitto_publish(client, nullptr, topic.c_str(), int(body.size()), body.data(), 1, false);
    }
    const bool all =
        Counter::Wait([&] { return counter.count() >= records.size(); }, std::chrono::seconds(120));
    const double seconds = std::chrono::duration<double>(Clock::now() - begin).count();
    mosquitto_disconnect(client);
    mosquitto_loop_stop(client, false);
    mosquitto_destroy(client);
    return all ? seconds : -1;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: bench_publish_rate PORT [RECORDS]\n");
        return 2;
    }
    const int port = std::atoi(argv[1]);
    const std::size_t n = argc > 2 ? std::size_t(std::max(1ll, std::atoll(argv[2]))) : kMqttQueueRecords;
    mosquitto_lib_init();
    const std::vector<TelemetryRecord> records = Records(n);

    const double bare = BareClient(port, records);

    // The records only: the status is not counted.
    Counter counter(port, "bench/A/#");
    MqttPublisherStatus status;
    double seconds = -1;
    {
        MqttPublisher publisher(
            *ParseMqttLocation("mqtt://127.0.0.1:" + std::to_string(port) + "/bench").location);
        Counter::Wait([&] { return publisher.status().state == MqttPublisherStatus::State::Online; },
                      std::chrono::seconds(10));
        const auto begin = Clock::now();
        for (const TelemetryRecord& record : records)
            publisher.publish(TelemetryKind::Eps, record, 1'800'000'000'000, "bench");
        if (Counter::Wait([&] { return counter.count() >= n; }, std::chrono::seconds(120)))
            seconds = std::chrono::duration<double>(Clock::now() - begin).count();
        status = publisher.status();
        publisher.finish(std::chrono::seconds(2));
    }
    mosquitto_lib_cleanup();
    const std::size_t received = counter.count();
    const double rate = seconds > 0 ? double(n) / seconds : 0;
    const double bareRate = bare > 0 ? double(n) / bare : 0;
    std::printf("MQTT publish rate to a local broker, %zu records: %.0f records/s (%.2fx a bare libmosquitto "
                "client's %.0f records/s; %.2fx the 5000 records/s target); %zu received, %llu dropped\n",
                n, rate, bareRate > 0 ? rate / bareRate : 0.0, bareRate, rate / 5000.0, received,
                static_cast<unsigned long long>(status.dropped));
    return received == n && status.dropped == 0 ? 0 : 1;
}
