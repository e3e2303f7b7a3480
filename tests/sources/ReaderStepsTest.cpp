// SPDX-License-Identifier: GPL-3.0-or-later
// A long file is read in blocks, and the window gets its turn after each
// one: the frames decoded so far are in the state, and the rest follow.
#include <algorithm>
#include <memory>

#include "FileBlocks.h"
#include "KissReader.h"
#include "SourcesTestSupport.h"
#include "TextDumpReader.h"

namespace orvex::test {
namespace {

constexpr int kCopies = 40000;

// The frame count each time the host got its turn, and when it came.
class RespondingHost : public RecordingHost {
public:
    explicit RespondingHost(const DecoderState& state) : m_state(state) {}
    void keepResponding() override
    {
        countsSeen.push_back(m_state.frameCount);
        calls.push_back("respond");
    }
    std::vector<int> countsSeen;

private:
    const DecoderState& m_state;
};

struct LongFileCase {
    const char* name;
    // The file's bytes for count copies of one PDU.
    Bytes (*bytes)(const Bytes& pdu, int count);
    bool (*read)(DecoderState& state, ReaderHost& host, const std::string& path);
};

Bytes KissLog(const Bytes& pdu, int count)
{
    Bytes frame{0x00};
    frame.insert(frame.end(), pdu.begin(), pdu.end());
    const Bytes one = KissFrame(frame);
    Bytes out;
    for (int k = 0; k < count; ++k)
        out.insert(out.end(), one.begin(), one.end());
    return out;
}

Bytes TextDump(const Bytes& pdu, int count)
{
    const std::string one = TextDumpPdu(pdu);
    Bytes out;
    for (int k = 0; k < count; ++k)
        out.insert(out.end(), one.begin(), one.end());
    return out;
}

class LongFileTest : public ::testing::TestWithParam<LongFileCase> {};

TEST_P(LongFileTest, HostGetsATurnAfterEveryBlock)
{
    // A PDU of type 3 from source 1: counted and logged, never stored.
    Bytes pdu(40, 0x11);
    pdu[0] = 1;
    pdu[1] = 3;
    const Bytes bytes = GetParam().bytes(pdu, kCopies);
    ScratchDir dir;
    const std::string path = dir.file("long", bytes);
    const std::size_t blocks = (bytes.size() + kFileBlockSize - 1) / kFileBlockSize;
    ASSERT_GE(blocks, 2u);

    auto state = std::make_unique<DecoderState>(); // two stores of 1000 records: not on the stack
    InitialiseDecoder(*state);
    RespondingHost host(*state);
    ASSERT_TRUE(GetParam().read(*state, host, path));

    EXPECT_EQ(state->frameCount, kCopies);
    ASSERT_EQ(host.countsSeen.size(), blocks);
    // Each turn sees more frames than the one before, the last turn all of
    // them; every turn comes while the wait window is up.
    for (std::size_t k = 1; k < host.countsSeen.size(); ++k)
        EXPECT_GT(host.countsSeen[k], host.countsSeen[k - 1]);
    EXPECT_EQ(host.countsSeen.back(), kCopies);
    EXPECT_EQ(host.calls.front(), "wait");
    const auto close = std::find(host.calls.begin(), host.calls.end(), "close");
    EXPECT_EQ(std::count(host.calls.begin(), close, "respond"), static_cast<long>(blocks));
}

INSTANTIATE_TEST_SUITE_P(
    Readers, LongFileTest,
    ::testing::Values(LongFileCase{"Kiss", KissLog,
                                   [](DecoderState& s, ReaderHost& h, const std::string& p) {
                                       return ReadKissFile(s, h, p);
                                   }},
                      LongFileCase{"TextDump", TextDump,
                                   [](DecoderState& s, ReaderHost& h, const std::string& p) {
                                       return DecodefromFile(s, h, p);
                                   }}),
    [](const ::testing::TestParamInfo<LongFileCase>& info) { return std::string(info.param.name); });

} // namespace
} // namespace orvex::test
