// SPDX-License-Identifier: GPL-3.0-or-later
// Random bytes, random texts and random streams fed to the three readers:
// none may crash or touch memory outside its buffers (run this suite under
// the address and undefined-behaviour sanitizers when the readers change).
#include <gtest/gtest.h>

#include <random>

#include "DecodeBytes.h"
#include "KissReader.h"
#include "SourcesTestSupport.h"
#include "TextDumpReader.h"
#include "TncStreams.h"

using namespace orvex;
using namespace orvex::test;

namespace {

// The length is uniform over 0 to maxLength inclusive, so empty inputs occur. With no alphabet,
// each byte is the generator's output cut to its low 8 bits; otherwise it is drawn uniformly from
// the alphabet, whose size - 1 is used only when it is not empty.
Bytes RandomBytes(std::mt19937& rng, std::size_t maxLength, std::span<const std::uint8_t> alphabet = {})
{
    Bytes bytes(std::uniform_int_distribution<std::size_t>(0, maxLength)(rng));
    for (auto& b : bytes) {
        b = alphabet.empty()
                ? static_cast<std::uint8_t>(rng())
                : alphabet[std::uniform_int_distribution<std::size_t>(0, alphabet.size() - 1)(rng)];
    }
    return bytes;
}

// Lines made of the pieces the text reader looks for, glued at random.
Bytes RandomText(std::mt19937& rng)
{
    // Static, so the fragments are built once. They include a NUL and a byte above 0x7F, so the
    // text reader also meets bytes that are not text.
    static const std::vector<std::string> parts{"pdu_length = ",
                                                "pdu_length=",
                                                "00",
                                                "0000: ",
                                                "0x",
                                                "&H",
                                                "FF",
                                                "1ff",
                                                "100",
                                                ":",
                                                " ",
                                                "  ",
                                                "\t",
                                                "\r",
                                                "\n",
                                                "-",
                                                ".",
                                                "5",
                                                "9e9",
                                                "E",
                                                "zz",
                                                std::string(33, '*'),
                                                "*",
                                                "00 00 0C 00 00 00",
                                                "00FFFFFF: ",
                                                "0260: ",
                                                "99999999999999999999",
                                                "\xff",
                                                std::string(1, '\0')};
    std::string text;
    // Up to 200 fragments, and possibly none, which gives an empty input.
    for (int i = std::uniform_int_distribution<int>(0, 200)(rng); i > 0; --i)
        text += parts[std::uniform_int_distribution<std::size_t>(0, parts.size() - 1)(rng)];
    return Bytes(text.begin(), text.end());
}

TEST(RandomInput, ReadersNeverFailOnAnyBytes)
{
    // A fixed seed gives the same inputs on every run, so a failure can be replayed.
    std::mt19937 rng(20240611);
    // 0xC0, 0xDB, 0xDC and 0xDD are the KISS framing and escape bytes, so random streams often
    // open, escape and close frames.
    const Bytes kissAlphabet{0xC0, 0xDB, 0xDC, 0xDD, 0x09, 0x00, 0x24, 0x01};
    // 0x00 appears twice, so it is drawn twice as often as the other bytes.
    const Bytes tncAlphabet{0x00, 0x00, 0x0C, 0x24, 0x01, 0xFF};
    DecoderState state;
    InitialiseDecoder(state);
    RecordingTncHost host;
    PduLiveReceiver receiver(state, host);
    receiver.startReceiving();
    // All six kinds of input go to one shared state in turn, so each reader meets whatever the
    // others left behind.
    for (int round = 0; round < 3000; ++round) {
        switch (round % 6) {
        case 0: DecodeKissStream(state, RandomBytes(rng, 3000)); break;
        case 1: DecodeKissStream(state, RandomBytes(rng, 3000, kissAlphabet)); break;
        case 2: DecodeTextDump(state, RandomBytes(rng, 2000)); break;
        case 3: DecodeTextDump(state, RandomText(rng)); break;
        case 4: receiver.OnComm(kCommEventReceive, RandomBytes(rng, 1500)); break;
        case 5: receiver.OnComm(kCommEventReceive, RandomBytes(rng, 1500, tncAlphabet)); break;
        }
        // Restarting empties the receive buffer; without it, each live event would reparse an ever
        // longer buffer.
        if (round % 500 == 499)
            receiver.startReceiving(); // keeps the buffer, and the run, short
        // Invariants after every round: both store counts stay within 0 to kStoreCapacity.
        ASSERT_GE(state.epsCount, 0);
        ASSERT_LE(state.epsCount, kStoreCapacity);
        ASSERT_LE(state.adcsCount, kStoreCapacity);
        // The expression is 1 only when FrameLog is not empty and its last index lies outside
        // frames.
        ASSERT_EQ(state.FrameLog.empty() ? 0u : state.FrameLog.back() < state.frames.size() ? 0u : 1u, 0u);
    }
    // Everything decoded can still be rendered.
    for (std::size_t i = 0; i < state.HexFrameList.size(); i += 97)
        EXPECT_EQ(HexFrameListRow(state, i).size() % 3, 0u);
    // Over 3000 rounds, at least one input must have produced a frame.
    EXPECT_FALSE(state.FrameLog.empty());
}

} // namespace
