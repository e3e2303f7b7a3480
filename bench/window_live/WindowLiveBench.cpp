// SPDX-License-Identifier: GPL-3.0-or-later
// The real window receiving live data. Prints "name: value unit (ratio to
// reference)" lines.
//
//   bench_window_live follow [SECONDS]   (default 600: a 10-minute pass)
//     KISS at the line rate (3840 bytes a second in 64-byte receive events)
//     from a transport in this process, once with "Follow live data" on and
//     once off: the process's CPU time per wall-clock second. The reference
//     is the same pass with follow off.
//
//   bench_window_live flood [SECONDS] [CEILING] [KIND] [MIB]
//     (default 10 s, the default ceilings, KIND kiss)
//     Frames over TCP from a server thread on 127.0.0.1 as fast as the
//     window takes them, capture and archive off. KIND kiss: KISS frames of
//     one byte; pdu-empty: the raw PDU stream of separators only (empty
//     pieces); pdu-pieces: raw PDU pieces of 501 bytes, the shortest that
//     are decoded. CEILING is the live ceiling in frames, MIB in MiB. The
//     memory the window holds above its idle self, against what the
//     ceiling lets it keep (the frames at their bytes plus 16 each, or the
//     ceiling's bytes plus 16 per frame held), and against the bytes
//     received.
//
//   bench_window_live archive [SECONDS] LOCATION   (default 20 s)
//     KISS at the line rate from a transport in this process, capture on,
//     once with the archive off and once with ARCHIVE=LOCATION (an SQLite
//     file or a postgresql:// URI): the longest lateness of a 10 ms timer,
//     that is the longest stall of the window's event loop. The reference
//     is the same pass with the archive off. Then waits (at most 30 s) for
//     every frame to be written and says how many were.
//
//   bench_window_live day [HOURS] [EVENT_BYTES] [CEILING]
//     (default 24 h, events of 256 bytes, the default live ceiling)
//     A day of the raw PDU stream at the line rate, in simulated time, fed
//     as fast as the window takes it through a transport in this process,
//     follow on, capture and archive off, every value of every parameter
//     from its whole raw range (so that records go in and out of limits all
//     the time). After every event: whether the panel shows the newest
//     record stored. Every hour: the memory above the idle window, and that
//     less what the live ceiling lets it keep (the frames' bytes and 16
//     each, and the pieces the raw framing holds to decode them again).
//     Exits 1 when the panel was ever behind.
//
//   bench_window_live load [SECONDS]     (default 30)
//     KISS over TCP from a server thread on 127.0.0.1 at 10 MB/s, follow on,
//     capture on: every frame sent must be decoded, and a synthetic click
//     (a parameter selector), posted every 100 ms from another thread, must
//     be handled within 200 ms. Reports the worst and the median latency.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QLocale>
#include <QRadioButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <mutex>
#include <thread>
#include <vector>

#include "ArchiveLink.h"
#include "Form1.h"
#include "FrameBuilder.h"
#include "LiveSourceController.h"
#include "LiveTransport.h"
#include "NetworkFrame.h"
#include "NumberText.h"
#include "PduLiveReceiver.h"
#include "SeparatorPdu.h"
#include "Sequence.h"
#include "TelemetryWriters.h"

namespace {

using namespace orvex;
using Clock = std::chrono::steady_clock;

// Frames of all eight transceivers, values from a fixed sequence, as KISS.
std::vector<std::uint8_t> KissStream(std::size_t bytes, std::size_t& frames)
{
    bench::Sequence sequence{5};
    std::vector<std::vector<std::uint8_t>> images;
    std::size_t size = 0;
    for (int i = 0; size < bytes; ++i) {
        images.push_back(bench::NetworkImage(i, sequence));
        size += images.back().size() + 2;
    }
    frames = images.size();
    return WriteTelemetry(TelemetryFormat::Kiss, images);
}

double CpuSeconds()
{
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// A transport the bench feeds itself.
class PacedTransport : public LiveTransport {
public:
    void open() override
    {
        m_open = true;
        notifyState(State::Open);
    }
    void close() override { m_open = false; }
    State state() const override { return m_open ? State::Open : State::Closed; }
    QString deviceName() const override { return QStringLiteral("bench"); }
    void deliver(const std::uint8_t* data, std::size_t size)
    {
        notifyBytes(QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)));
    }

private:
    bool m_open = false;
};

// The window's folder with its conf.ini, and the follow setting.
struct Scene {
    QTemporaryDir dir;
    Scene(const QByteArray& conf, bool follow, bool capture = true)
    {
        QDir().mkpath(dir.filePath("program"));
        QFile file(dir.filePath("program/conf.ini"));
        if (file.open(QIODevice::WriteOnly))
            file.write(conf + (capture ? "CAPTURE_PATH=" + dir.filePath("captures").toUtf8() + "\n" : ""));
        QSettings(QSettings::IniFormat, QSettings::UserScope, "ORVEX", "Telemetry Decoder")
            .setValue("view/followLiveData", follow);
    }
    QString program() const { return dir.filePath("program"); }
};

// The window's services: its folder, and the transport the bench feeds.
Form1Services PacedServices(const Scene& scene, const std::shared_ptr<PacedTransport>& transport)
{
    Form1Services services;
    services.programDirectory = scene.program();
    services.liveTransport = transport;
    return services;
}

// Delivers stream to transport in 64-byte receive events as the line
// carries them, the event loop running, until seconds have passed: the
// bytes delivered.
std::size_t PaceAtLineRate(PacedTransport& transport, const std::vector<std::uint8_t>& stream, int seconds)
{
    constexpr std::size_t kEvent = 64;
    constexpr int kEventsPerSecond = kTncBytesPerSecond / kEvent; // 60
    std::size_t at = 0;
    QTimer pace;
    pace.setTimerType(Qt::PreciseTimer);
    pace.setInterval(1000 / kEventsPerSecond);
    QElapsedTimer wall;
    wall.start();
    QObject::connect(&pace, &QTimer::timeout, [&] {
        // As many events as the line has carried by now.
        const auto due =
            std::min<std::size_t>(stream.size(), std::size_t(wall.elapsed()) * kTncBytesPerSecond / 1000);
        while (at + kEvent <= due) {
            transport.deliver(stream.data() + at, kEvent);
            at += kEvent;
        }
        if (wall.elapsed() >= qint64(seconds) * 1000)
            QApplication::quit();
    });
    pace.start();
    QApplication::exec();
    return at;
}

double FollowPass(bool follow, int seconds)
{
    std::size_t frames = 0;
    const auto stream = KissStream(std::size_t(seconds + 1) * kTncBytesPerSecond, frames);

    Scene scene("TNC_FRAMING=KISS\n", follow);
    auto transport = std::make_shared<PacedTransport>();
    Form1 window(PacedServices(scene, transport));
    window.show();
    window.findChild<QCheckBox*>("Check2")->click();

    const double cpuBefore = CpuSeconds();
    QElapsedTimer wall;
    wall.start();
    const std::size_t at = PaceAtLineRate(*transport, stream, seconds);
    const double cpu = CpuSeconds() - cpuBefore;
    const double share = cpu / (double(wall.elapsed()) / 1000.0);
    std::fprintf(stderr, "follow %s: %zu bytes, %d frames, %d refreshes\n", follow ? "on" : "off", at,
                 window.state().frameCount, window.followRefreshCount());
    return share;
}

int Follow(int seconds)
{
    const double off = FollowPass(false, seconds);
    const double on = FollowPass(true, seconds);
    std::printf(
        "window follow mode CPU, %d s KISS pass at the line rate: %.2f%% of a core (%.2fx follow off's "
        "%.2f%%)\n",
        seconds, 100.0 * on, off > 0 ? on / off : 0.0, 100.0 * off);
    return 0;
}

struct StallPass {
    double longestMs = 0;
    int frames = 0;
    std::uint64_t written = 0;
};

// A KISS pass at the line rate with the archive at location ("NO": off),
// and the longest lateness of a 10 ms timer meanwhile.
StallPass ArchivePass(const QByteArray& location, int seconds)
{
    constexpr int kProbeMs = 10;
    std::size_t frames = 0;
    const auto stream = KissStream(std::size_t(seconds + 1) * kTncBytesPerSecond, frames);

    Scene scene("TNC_FRAMING=KISS\nSTATION=bench\nARCHIVE=" + location + "\n", false);
    auto transport = std::make_shared<PacedTransport>();
    Form1 window(PacedServices(scene, transport));
    window.show();
    window.findChild<QCheckBox*>("Check2")->click();

    StallPass pass;
    QTimer probe;
    probe.setTimerType(Qt::PreciseTimer);
    probe.setInterval(kProbeMs);
    QElapsedTimer sinceProbe;
    sinceProbe.start();
    QObject::connect(&probe, &QTimer::timeout, [&] {
        pass.longestMs = std::max(pass.longestMs, double(sinceProbe.nsecsElapsed()) / 1e6 - kProbeMs);
        sinceProbe.restart();
    });
    probe.start();
    PaceAtLineRate(*transport, stream, seconds);
    probe.stop();
    window.findChild<QCheckBox*>("Check2")->click(); // the capture closed
    pass.frames = window.state().frameCount;
    if (ArchiveLink* link = window.archiveLink()) {
        link->flush(std::chrono::seconds(30));
        pass.written = link->status().written;
    }
    return pass;
}

int ArchiveStall(int seconds, const QByteArray& location)
{
    const StallPass off = ArchivePass("NO", seconds);
    const StallPass on = ArchivePass(location, seconds);
    const bool postgres = location.startsWith("postgres");
    std::printf(
        "window live reception with the %s archive on, %d s KISS at the line rate: longest event-loop "
        "stall %.1f ms (%.2fx the %.1f ms with the archive off); %llu of %d frames written\n",
        postgres ? "PostgreSQL" : "SQLite", seconds, on.longestMs,
        off.longestMs > 0 ? on.longestMs / off.longestMs : 0.0, off.longestMs,
        static_cast<unsigned long long>(on.written), on.frames);
    return on.written == std::uint64_t(on.frames) ? 0 : 1;
}

// The TCP server: whole copies of the stream at 10 MB/s in 10 ms slices
// until `seconds` have passed.
struct Server {
    int listener = -1;
    quint16 port = 0;
    std::atomic<bool> done{false};
    std::atomic<std::uint64_t> framesSent{0};
    std::atomic<std::uint64_t> bytesSent{0};

    bool listen()
    {
        listener = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            ::listen(listener, 1) != 0)
            return false;
        socklen_t length = sizeof address;
        ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);
        port = ntohs(address.sin_port);
        return true;
    }

    void serve(const std::vector<std::uint8_t>& stream, std::size_t framesPerCopy, int seconds)
    {
        const int client = ::accept(listener, nullptr, nullptr);
        constexpr std::size_t kRate = 10'000'000;
        constexpr std::size_t kSlice = kRate / 100;
        const auto begin = Clock::now();
        const auto end = begin + std::chrono::seconds(seconds);
        std::uint64_t sent = 0;
        while (client >= 0 && Clock::now() < end) {
            for (std::size_t at = 0; at < stream.size();) {
                std::this_thread::sleep_until(begin + std::chrono::microseconds(sent * 1'000'000 / kRate));
                const std::size_t n = std::min(kSlice, stream.size() - at);
                const auto k = ::send(client, stream.data() + at, n, MSG_NOSIGNAL);
                if (k <= 0)
                    goto finished;
                at += std::size_t(k);
                sent += std::size_t(k);
            }
            framesSent += framesPerCopy;
        }
    finished:
        bytesSent = sent;
        if (client >= 0)
            ::close(client);
        ::close(listener);
        done = true;
    }
};

int Load(int seconds)
{
    std::size_t framesPerCopy = 0;
    const auto stream = KissStream(4'000'000, framesPerCopy);
    Server server;
    if (!server.listen()) {
        std::fprintf(stderr, "bench_window_live: cannot listen on 127.0.0.1\n");
        return 1;
    }
    Scene scene("TNC_PORT=tcp://127.0.0.1:" + QByteArray::number(server.port) + "\n", true);
    Form1Services services;
    services.programDirectory = scene.program();
    Form1 window(services);
    window.show();
    std::thread serving([&] { server.serve(stream, framesPerCopy, seconds); });
    window.findChild<QCheckBox*>("Check2")->click();
    QRadioButton* selector = window.findChild<QRadioButton*>("Option1_47");

    // Clicks posted from another thread; latency = posted to handled.
    std::mutex lock;
    std::vector<double> latencies;
    std::atomic<bool> clicking{true};
    QElapsedTimer wall;
    wall.start();
    std::thread clicker([&] {
        while (clicking) {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            const auto posted = Clock::now();
            QMetaObject::invokeMethod(
                selector,
                [&, posted] {
                    selector->click();
                    const double ms =
                        std::chrono::duration<double, std::milli>(Clock::now() - posted).count();
                    if (ms > 50)
                        std::fprintf(stderr, "slow click: %.1f ms at %.1f s, %d frames\n", ms,
                                     double(wall.elapsed()) / 1000.0, window.state().frameCount);
                    std::lock_guard<std::mutex> guard(lock);
                    latencies.push_back(ms);
                },
                Qt::QueuedConnection);
        }
    });

    const double cpuBefore = CpuSeconds();
    QTimer poll;
    poll.setInterval(50);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        const bool drained = server.done && std::uint64_t(window.state().receivedTotal) >= server.bytesSent;
        if (drained || wall.elapsed() > qint64(seconds + 60) * 1000)
            QApplication::quit();
    });
    poll.start();
    QApplication::exec();
    clicking = false;
    clicker.join();
    serving.join();
    QApplication::processEvents();
    const double cpu = CpuSeconds() - cpuBefore;

    std::vector<double> sorted;
    {
        std::lock_guard<std::mutex> guard(lock);
        sorted = latencies;
    }
    std::sort(sorted.begin(), sorted.end());
    const double worst = sorted.empty() ? 0 : sorted.back();
    const double median = sorted.empty() ? 0 : sorted[sorted.size() / 2];
    const auto decoded = std::uint64_t(window.state().frameCount);
    const auto sent = server.framesSent.load();
    std::printf("window load, KISS over TCP at 10 MB/s for %d s with follow on: %llu of %llu frames decoded "
                "(%llu lost)\n",
                seconds, (unsigned long long)decoded, (unsigned long long)sent,
                (unsigned long long)(sent > decoded ? sent - decoded : 0));
    std::printf("window load, click latency worst: %.1f ms (%.2fx the 200 ms limit; median %.1f ms over %zu "
                "clicks)\n",
                worst, worst / 200.0, median, sorted.size());
    std::printf("window load, received: %.1f MB in %.1f s, CPU %.0f%% of a core\n",
                double(server.bytesSent) / 1e6, double(wall.elapsed()) / 1000.0,
                100.0 * cpu / (double(wall.elapsed()) / 1000.0));
    return decoded == sent && worst <= 200.0 ? 0 : 1;
}

// The resident set now, in KiB.
long ResidentKiB()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLong();
    return 0;
}

int Flood(int seconds, std::size_t ceiling, const QString& kind, std::size_t byteCeiling)
{
    // A block of whole frames, sent over and over.
    std::vector<std::uint8_t> block;
    std::size_t frameBytes = 1;
    QByteArray framing = "KISS";
    if (kind == "kiss") {
        // "C0 01": every FEND ends a frame of the one byte 01.
        for (std::size_t k = 0; k < std::size_t{1} << 15; ++k)
            block.insert(block.end(), {0xC0, 0x01});
    } else if (kind == "pdu-empty" || kind == "pdu-pieces") {
        framing = "PDU";
        // EPS frames of source 1: no 00 byte, so no separator within; each
        // differs from the one before, so that none shares its bytes.
        std::vector<std::uint8_t> piece(kind == "pdu-empty" ? 0 : kTncMinimumPiece, 0x55);
        if (!piece.empty()) {
            piece[2] = 1;
            piece[20] = 0x24;
        }
        frameBytes = std::max<std::size_t>(piece.size(), 1);
        for (int k = 0; block.size() < std::size_t{1} << 16; ++k) {
            if (!piece.empty())
                piece[100] = static_cast<std::uint8_t>(1 + k % 255);
            block.insert(block.end(), piece.begin(), piece.end());
            block.insert(block.end(), kSeparatorPdu.begin(), kSeparatorPdu.end());
        }
    } else {
        std::fprintf(stderr, "bench_window_live: flood takes kiss, pdu-empty or pdu-pieces\n");
        return 2;
    }
    int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(listener, 1) != 0 ||
        ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        std::fprintf(stderr, "bench_window_live: cannot listen on 127.0.0.1\n");
        return 1;
    }
    std::atomic<bool> done{false};
    std::atomic<std::uint64_t> sent{0};
    Scene scene("TNC_PORT=tcp://127.0.0.1:" + QByteArray::number(ntohs(address.sin_port)) +
                    "\nTNC_FRAMING=" + framing + "\nARCHIVE=NO\n",
                false, false);
    Form1Services services;
    services.programDirectory = scene.program();
    Form1 window(services);
    window.show();
    window.liveSource().setFrameCeiling(ceiling);
    window.liveSource().setByteCeiling(byteCeiling);
    QApplication::processEvents();
    const long idleKiB = ResidentKiB();
    std::thread serving([&] {
        const int client = ::accept(listener, nullptr, nullptr);
        const auto end = Clock::now() + std::chrono::seconds(seconds);
        while (client >= 0 && Clock::now() < end) {
            const auto k = ::send(client, block.data(), block.size(), MSG_NOSIGNAL);
            if (k <= 0)
                break;
            sent += std::uint64_t(k);
        }
        if (client >= 0)
            ::close(client);
        ::close(listener);
        done = true;
    });
    window.findChild<QCheckBox*>("Check2")->click();
    QElapsedTimer wall;
    wall.start();
    QTimer poll;
    poll.setInterval(50);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        const bool drained =
            done && std::uint32_t(window.state().receivedTotal) == std::uint32_t(sent.load());
        if (drained || wall.elapsed() > qint64(seconds + 60) * 1000)
            QApplication::quit();
    });
    poll.start();
    QApplication::exec();
    serving.join();
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    const long peakKiB = usage.ru_maxrss;
    const DecoderState& state = window.state();
    const double heldMiB = double(peakKiB - idleKiB) / 1024.0;
    // What the ceiling lets the window keep: the frames at their bytes plus
    // 16, or, where the bytes bind first, the ceiling's bytes plus 16 per
    // frame held.
    const double budgetMiB = std::min(double(ceiling) * double(frameBytes + 16),
                                      double(byteCeiling) + 16.0 * double(state.frames.count())) /
                             (1024.0 * 1024.0);
    std::printf("window live flood of %s over TCP, %d s: %.1f MB received, %d frames; the hex "
                "list holds %zu (%.2fx the ceiling of %zu), the frames kept %.1f MiB (%.2fx the ceiling of "
                "%zu MiB)\n",
                kind == "kiss"        ? "1-byte KISS frames"
                : kind == "pdu-empty" ? "raw PDU separators alone"
                                      : "raw PDU pieces of 501 bytes",
                seconds, double(sent) / 1e6, state.frameCount, state.HexFrameList.size(),
                double(state.HexFrameList.size()) / double(ceiling), ceiling,
                double(state.frames.keptBytes()) / (1024.0 * 1024.0),
                double(state.frames.keptBytes()) / double(byteCeiling), byteCeiling >> 20);
    std::printf("window live flood memory above the idle window: %.1f MiB (%.2fx what the ceiling keeps, "
                "%.1f MiB; %.3fx the bytes received)\n",
                heldMiB, heldMiB / budgetMiB, budgetMiB, heldMiB * 1024 * 1024 / std::max(1.0, double(sent)));
    return 0;
}

// A day of the raw PDU stream at the line rate, in simulated time: frame k
// of the pass (NetworkFrame: the eight transceivers in turn, EPS and ADCS,
// every parameter at a value of its whole raw range) at the on-board time
// the line would carry it, the pieces joined by the separator.
class LineRatePass {
public:
    // The next bytes of the stream, at least `bytes` of them.
    void append(std::vector<std::uint8_t>& out, std::size_t bytes)
    {
        const std::size_t end = out.size() + bytes;
        while (out.size() < end) {
            // A piece and its separator take 518 bytes of the line.
            const MissionTime t = bench::kPassStart + MissionTime(m_frame) * 518 / kTncBytesPerSecond;
            FrameContents frame = bench::NetworkFrame(m_frame++, m_sequence, t);
            frame.length = 512;
            std::vector<std::uint8_t> image = BuildFrameImage(frame);
            // No separator within a piece.
            for (std::size_t at = 0; (at = FindSeparatorPdu(image, at)) != kSeparatorNotFound;)
                image[at + 2] = 0x0D;
            out.insert(out.end(), image.begin(), image.end());
            out.insert(out.end(), kSeparatorPdu.begin(), kSeparatorPdu.end());
        }
    }
    std::uint64_t frames() const { return m_frame; }

private:
    bench::Sequence m_sequence{11};
    int m_frame = 0;
};

int Day(int hours, std::size_t eventBytes, std::size_t ceiling)
{
    // Limits for a few parameters: the full-range values go in and out of
    // them all the time, so the alarm watch keeps its ceiling of episodes.
    Scene scene("TNC_FRAMING=PDU\nARCHIVE=NO\nCAPTURE=NO\n", true, false);
    {
        QFile limits(scene.dir.filePath("program/limits.ini"));
        if (limits.open(QIODevice::WriteOnly))
            limits.write("Bat0 Temp = -10, -5, 40, 50\nBat0 Volt = 7.2, 7.5, 8.4, 8.6\n"
                         "Spinrate X = -20, -10, 10, 20\nOBC Curr = , , 600, 900\n");
    }
    auto transport = std::make_shared<PacedTransport>();
    Form1 window(PacedServices(scene, transport));
    window.show();
    window.liveSource().setFrameCeiling(ceiling);
    QApplication::processEvents();
    const long idleKiB = ResidentKiB();
    window.findChild<QCheckBox*>("Check2")->click();
    auto* bat0Temp = window.findChild<QLineEdit*>("Text1_17");
    const DecoderState& state = window.state();

    LineRatePass pass;
    std::vector<std::uint8_t> bytes;
    const std::uint64_t lineBytesPerHour = std::uint64_t(kTncBytesPerSecond) * 3600;
    std::uint64_t sent = 0;
    std::uint64_t events = 0, behind = 0;
    std::vector<double> beyondKept; // MiB per hour: the memory above what the ceiling keeps
    std::vector<double> resident;   // MiB per hour above the idle window
    const double cpuBefore = CpuSeconds();
    QElapsedTimer wall;
    wall.start();
    for (int hour = 1; hour <= hours; ++hour) {
        while (sent < lineBytesPerHour * std::uint64_t(hour)) {
            if (bytes.size() < eventBytes)
                pass.append(bytes, 64 * 1024);
            transport->deliver(bytes.data(), eventBytes);
            bytes.erase(bytes.begin(), bytes.begin() + std::ptrdiff_t(eventBytes));
            sent += eventBytes;
            ++events;
            // The panel after the event: the newest EPS record stored.
            if (const TelemetryRecord* newest = NewestRecord(state, TelemetryKind::Eps)) {
                QString shown =
                    QString::fromStdString(DisplayText(DisplayRule::TwoDecimals, newest->values[17]));
                shown.replace(QLatin1Char('.'), QLocale().decimalPoint());
                if (bat0Temp->text() != shown)
                    ++behind;
            }
            if (events % 512 == 0)
                QApplication::processEvents(); // timers: the chart, the alarm views
        }
        QApplication::processEvents();
        const double held = double(ResidentKiB() - idleKiB) / 1024.0;
        // What the live ceiling lets the window keep: the frames' bytes and
        // 16 each, and the pieces the raw framing holds to decode again.
        const auto* pdu = dynamic_cast<const PduLiveReceiver*>(&window.liveSource().framing());
        const double kept = (double(state.frames.keptBytes()) + 16.0 * double(state.frames.count()) +
                             double(pdu ? pdu->heldPieceBytes() : 0)) /
                            (1024.0 * 1024.0);
        resident.push_back(held);
        beyondKept.push_back(held - kept);
        std::fprintf(stderr,
                     "hour %d: %llu frames, memory above idle %.1f MiB, kept by the live ceiling %.1f MiB, "
                     "rest %.1f MiB\n",
                     hour, (unsigned long long)pass.frames(), held, kept, held - kept);
    }
    const double cpu = CpuSeconds() - cpuBefore;
    // Compared with the middle of the run, past the first hours in which
    // the episodes and the lists fill up.
    const std::size_t second = std::max<std::size_t>(1, beyondKept.size() / 2) - 1;
    std::printf("window live day, %d h at the line rate in %zu-byte events (%llu frames, %.0f MB, in %.0f s, "
                "%.0f%% of a core): panel behind the newest record after %llu of %llu events\n",
                hours, eventBytes, (unsigned long long)pass.frames(), double(sent) / 1e6,
                double(wall.elapsed()) / 1000.0, 100.0 * cpu / (double(wall.elapsed()) / 1000.0),
                (unsigned long long)behind, (unsigned long long)events);
    std::printf("window live day, memory above the idle window less what the live ceiling (%zu frames) lets "
                "it keep: %.1f MiB after hour %zu, %.1f MiB after hour %d (%.2fx)\n",
                ceiling, beyondKept[second], second + 1, beyondKept.back(), hours,
                beyondKept[second] > 0 ? beyondKept.back() / beyondKept[second] : 0.0);
    std::printf(
        "window live day, memory above the idle window: %.1f MiB after hour %zu, %.1f MiB after hour %d "
        "(%.2fx; %.3fx the bytes received)\n",
        resident[second], second + 1, resident.back(), hours,
        resident[second] > 0 ? resident.back() / resident[second] : 0.0,
        resident.back() * 1024 * 1024 / std::max(1.0, double(sent)));
    return behind == 0 ? 0 : 1;
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // The user's own settings are never touched.
    QTemporaryDir home;
    qputenv("XDG_CONFIG_HOME", home.filePath("config").toLocal8Bit());
    qputenv("XDG_DATA_HOME", home.filePath("data").toLocal8Bit());
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, home.filePath("config"));
    QApplication app(argc, argv);
    const QString mode = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString();
    const int seconds = argc > 2 ? std::max(1, std::atoi(argv[2]))
                                 : (mode == "load"      ? 30
                                    : mode == "flood"   ? 10
                                    : mode == "archive" ? 20
                                                        : 600);
    if (mode == "flood")
        return Flood(
            seconds, argc > 3 ? std::size_t(std::max(1ll, std::atoll(argv[3]))) : kDefaultLiveFrameCeiling,
            argc > 4 ? QString::fromLocal8Bit(argv[4]) : QStringLiteral("kiss"),
            argc > 5 ? std::size_t(std::max(1ll, std::atoll(argv[5]))) << 20 : kDefaultLiveByteCeiling);
    if (mode == "follow")
        return Follow(seconds);
    if (mode == "day")
        return Day(argc > 2 ? std::max(1, std::atoi(argv[2])) : 24,
                   argc > 3 ? std::size_t(std::max(1, std::atoi(argv[3]))) : 256,
                   argc > 4 ? std::size_t(std::max(1ll, std::atoll(argv[4]))) : kDefaultLiveFrameCeiling);
    if (mode == "load")
        return Load(seconds);
    if (mode == "archive" && argc > 3)
        return ArchiveStall(seconds, QByteArray(argv[3]));
    std::fprintf(stderr, "usage: bench_window_live follow|load|flood [SECONDS] [CEILING] [KIND] [MIB]\n"
                         "       bench_window_live day [HOURS] [EVENT_BYTES] [CEILING]\n"
                         "       bench_window_live archive SECONDS LOCATION\n");
    return 2;
}
