// SPDX-License-Identifier: GPL-3.0-or-later
// Fixtures shared by the frame source tests: recording hosts of the readers
// and the live receivers, a scratch directory, and small builders for KISS
// and text dump bytes (TNC streams: TncStreams.h).
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "CaptureWriter.h"
#include "DecodeBytes.h"
#include "DecoderState.h"
#include "KissReader.h"
#include "PduLiveReceiver.h"
#include "ReaderHost.h"
#include "SameRecords.h"
#include "ScratchFiles.h"

namespace orvex::test {

using scratch::Bytes;
using scratch::ScratchDir;

// Records every call as one line, e.g. "status:Read from: a.txt".
class RecordingHost : public ReaderHost {
public:
    std::vector<std::string> calls;
    std::vector<std::string> list2;
    std::vector<std::string> list4;

    void showWaitWindow() override { calls.push_back("wait"); }
    void closeWaitWindow() override { calls.push_back("close"); }
    void setStatusText(const std::string& text) override { calls.push_back("status:" + text); }
    void setFileList(const std::vector<std::string>& paths) override
    {
        list2 = paths;
        calls.push_back("list2");
    }
    void setSourceStatsList(const std::vector<std::string>& rows) override
    {
        list2 = rows;
        calls.push_back("list2");
    }
    void setTypeStatsList(const std::vector<std::string>& rows) override
    {
        list4 = rows;
        calls.push_back("list4");
    }
    void selectParameter(int index) override { calls.push_back("select:" + std::to_string(index)); }
    void drawParameterChart(int index) override { calls.push_back("draw:" + std::to_string(index)); }
    void showMessage(const std::string& text) override { calls.push_back("message:" + text); }
};

// Records what a live receiver shows, e.g. "status:..." and "text6:...".
class RecordingTncHost : public LiveHost {
public:
    std::string Text6 = "Text6";
    std::vector<std::string> calls;
    std::vector<std::string> list4;

    std::string lastCount() const override { return Text6; }
    void setLastCount(const std::string& text) override
    {
        Text6 = text;
        calls.push_back("text6:" + text);
    }
    void setStatusText(const std::string& text) override { calls.push_back("status:" + text); }
    void setTypeStatsList(const std::vector<std::string>& rows) override
    {
        list4 = rows;
        calls.push_back("list4");
    }
    void showTimeSpan() override { calls.push_back("timespan"); }
};

// One KISS frame: FEND, the escaped bytes, FEND.
inline Bytes KissFrame(const Bytes& frame)
{
    Bytes out{0xC0};
    for (const std::uint8_t b : frame) {
        if (b == 0xC0) {
            out.push_back(0xDB);
            out.push_back(0xDC);
        } else if (b == 0xDB) {
            out.push_back(0xDB);
            out.push_back(0xDD);
        } else {
            out.push_back(b);
        }
    }
    out.push_back(0xC0);
    return out;
}

// One PDU as a text dump: length line, hex lines of 16 bytes, closing line.
inline std::string TextDumpPdu(const Bytes& pdu, const std::string& lineEnd = "\n")
{
    static constexpr char kDigits[] = "0123456789ABCDEF";
    auto hex = [](unsigned v, int digits) {
        std::string s(static_cast<std::size_t>(digits), '0');
        for (int i = digits - 1; i >= 0; --i, v >>= 4)
            s[static_cast<std::size_t>(i)] = kDigits[v & 0xF];
        return s;
    };
    std::string text = "pdu_length = " + std::to_string(pdu.size()) + lineEnd;
    for (std::size_t offset = 0; offset < pdu.size(); offset += 16) {
        text += hex(static_cast<unsigned>(offset), 4) + ":";
        for (std::size_t i = offset; i < std::min(pdu.size(), offset + 16); ++i) {
            text += ' ';
            text += hex(pdu[i], 2);
        }
        text += lineEnd;
    }
    text += std::string(33, '*') + lineEnd;
    return text;
}

inline Bytes Concat(std::initializer_list<Bytes> parts)
{
    Bytes out;
    for (const Bytes& p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

inline std::vector<std::string> HexListRows(const DecoderState& state)
{
    std::vector<std::string> rows;
    for (std::size_t i = 0; i < state.HexFrameList.size(); ++i)
        rows.push_back(HexFrameListRow(state, i));
    return rows;
}

// The counts, the frame buffer, the frame log and every record place (1 to
// the capacity, in RecordAt's order) of two states are equal (the hex lists
// are compared by the caller where they must be).
inline void ExpectSameCountsLogAndRecords(const DecoderState& a, const DecoderState& b)
{
    ASSERT_EQ(a.frameCount, b.frameCount);
    ASSERT_EQ(a.epsCount, b.epsCount);
    ASSERT_EQ(a.adcsCount, b.adcsCount);
    ASSERT_EQ(a.epsLeft, b.epsLeft);
    ASSERT_EQ(a.adcsLeft, b.adcsLeft);
    ASSERT_EQ(a.TypeHistogram, b.TypeHistogram);
    ASSERT_EQ(a.SourceCounts, b.SourceCounts);
    ASSERT_EQ(a.FrameBuffer, b.FrameBuffer);
    ASSERT_EQ(a.frameLength, b.frameLength);
    ASSERT_EQ(FrameLogListing(a), FrameLogListing(b));
    for (int i = 1; i <= kStoreCapacity; ++i) {
        const auto& ea = RecordAt(a, TelemetryKind::Eps, i);
        const auto& eb = RecordAt(b, TelemetryKind::Eps, i);
        ASSERT_TRUE(ea.source == eb.source && ea.time == eb.time && ea.values == eb.values)
            << "EPS slot " << i;
        const auto& aa = RecordAt(a, TelemetryKind::Adcs, i);
        const auto& ab = RecordAt(b, TelemetryKind::Adcs, i);
        ASSERT_TRUE(aa.source == ab.source && aa.time == ab.time && aa.values == ab.values)
            << "ADCS slot " << i;
    }
}

// A frame sink of a live framing that appends each frame to capture as the
// window's capture writes it (reception times made up, increasing).
inline auto CaptureInto(Bytes& capture)
{
    return [&capture](std::span<const std::uint8_t> frame) {
        const Bytes record = CaptureRecord(frame, 1'700'000'000'000 + std::int64_t(capture.size()));
        capture.insert(capture.end(), record.begin(), record.end());
    };
}

// A capture, written to a file of dir and read with ReadKissFile, gives the
// records that live shows.
inline void ExpectCaptureReadsBackTo(const DecoderState& live, ScratchDir& dir, const std::string& name,
                                     const Bytes& capture)
{
    auto readBack = std::make_unique<DecoderState>();
    InitialiseDecoder(*readBack);
    RecordingHost host;
    ASSERT_TRUE(ReadKissFile(*readBack, host, dir.file(name, capture)));
    ExpectSameRecords(live, *readBack);
}

} // namespace orvex::test
