// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include "DecodeBytes.h"
#include "FrameBuilder.h"
#include "FrameDecoder.h"
#include "KissReader.h"
#include "SourcesTestSupport.h"
#include "TextDumpReader.h"

using namespace orvex;
using namespace orvex::test;

namespace {

// A whole file's bytes and the unescaped pieces KissFramesOf must give for them; the same bytes
// then go through DecodeKissStream.
struct SplitCase {
    const char* name;
    Bytes file;
    std::vector<Bytes> frames; // examined pieces after unescaping
};

class KissSplit : public ::testing::TestWithParam<SplitCase> {};

TEST_P(KissSplit, FramesAndPlacement)
{
    const SplitCase& c = GetParam();
    EXPECT_EQ(KissFramesOf(c.file), c.frames);

    // Decoding the same bytes places the last frame from index 1, leaves
    // index 0 alone and dumps index 0 up to one byte before the frame's end.
    DecoderState state;
    // Marker values go in first, so the test can see that a frame never writes index 0 and that a
    // file with no frame leaves frameLength unchanged.
    InitialiseDecoder(state);
    state.FrameBuffer[0] = 0xAA;
    state.frameLength = 77;
    // No piece in these cases starts with command byte 9, so every piece is decoded and the return
    // value equals the number of pieces.
    EXPECT_EQ(DecodeKissStream(state, c.file), static_cast<int>(c.frames.size()));
    EXPECT_EQ(state.frameCount, static_cast<int>(c.frames.size()));
    EXPECT_EQ(state.FrameBuffer[0], 0xAA);
    if (c.frames.empty()) {
        EXPECT_EQ(state.frameLength, 77);
        return;
    }
    const Bytes& last = c.frames.back();
    EXPECT_EQ(state.frameLength, static_cast<int>(last.size()));
    EXPECT_TRUE(std::equal(last.begin(), last.end(), state.FrameBuffer.begin() + 1));
    // The dump starts at index 0 and stops one byte short of the frame's end. With AA at index 0
    // and 00 11 22 33 placed from index 1, the row is AA 00 11 22.
    Bytes dumped{0xAA};
    dumped.insert(dumped.end(), last.begin(), last.end() - 1);
    EXPECT_EQ(HexFrameListRow(state, state.HexFrameList.size() - 1), HexDumpText(dumped));
}

// Bytes before the first C0 form a frame, while bytes after the last C0 do not, so a file with no
// C0 at all gives nothing.
INSTANTIATE_TEST_SUITE_P(
    Files, KissSplit,
    ::testing::Values(
        SplitCase{"Framed", {0xC0, 0x00, 0x11, 0x22, 0x33, 0xC0}, {{0x00, 0x11, 0x22, 0x33}}},
        SplitCase{"NoLeadingFend", {0x00, 0x11, 0x22, 0x33, 0xC0}, {{0x00, 0x11, 0x22, 0x33}}},
        SplitCase{"NoFinalFend", {0xC0, 0x00, 0x11, 0x22, 0x33}, {}},
        SplitCase{"NoFendAtAll", {0x00, 0x11, 0x22}, {}}, SplitCase{"Empty", {}, {}},
        SplitCase{"EmptyPiecesSkipped", {0xC0, 0xC0, 0x00, 0x11, 0xC0, 0xC0}, {{0x00, 0x11}}},
        SplitCase{"TailAfterLastFendIgnored", {0xC0, 0x01, 0xC0, 0x02, 0x03}, {{0x01}}},
        SplitCase{"BothEscapes", {0xC0, 0x00, 0xDB, 0xDC, 0xDB, 0xDD, 0xC0}, {{0x00, 0xC0, 0xDB}}},
        SplitCase{"EscapedBytesNotReexamined", {0xC0, 0x00, 0xDB, 0xDD, 0xDC, 0xC0}, {{0x00, 0xDB, 0xDC}}},
        SplitCase{"UnknownEscapeKept", {0xC0, 0x00, 0xDB, 0x41, 0xC0}, {{0x00, 0xDB, 0x41}}},
        SplitCase{"EscapeStandingLast", {0xC0, 0x00, 0xDB, 0xC0}, {{0x00, 0xDB}}},
        SplitCase{"EscapeBeforeEscape", {0xC0, 0xDB, 0xDB, 0xDC, 0xC0}, {{0xDB, 0xC0}}},
        SplitCase{"TwoFrames", {0x01, 0x02, 0xC0, 0x03, 0xC0}, {{0x01, 0x02}, {0x03}}}),
    [](const auto& info) { return std::string(info.param.name); });

// A frame with command byte 9 is neither decoded nor placed: a short data
// frame after it reads, past its own end, the bytes the data frame before
// left, as it does without the frame between them (a capture's layout).
TEST(KissReader, CommandByteNineIsPassedOverAndLeavesTheFrameBuffer)
{
    DecoderState state;
    InitialiseDecoder(state);
    // This data frame fills indices 1 to 7. Index 3 holds 0x12, which the last check looks for
    // again.
    const Bytes first{0xC0, 0x00, 0x11, 0x12, 0x13, 0x14, 0x15, 0x16, 0xC0};
    EXPECT_EQ(DecodeKissStream(state, first), 1);
    const auto before = state.FrameBuffer;
    const std::int64_t lengthBefore = state.frameLength;
    // One command-9 frame is shorter than the data frame and one is longer; neither may write the
    // buffer, the length, the counts or the lists.
    EXPECT_EQ(DecodeKissStream(state, Bytes{0xC0, 0x09, 0x41, 0x42, 0xC0}), 0);
    EXPECT_EQ(DecodeKissStream(state, Bytes{0xC0, 0x09, 1, 2, 3, 4, 5, 6, 7, 8, 0xC0}), 0);
    EXPECT_EQ(state.frameCount, 1);
    EXPECT_EQ(state.HexFrameList.size(), 1u);
    EXPECT_EQ(state.FrameLog.size(), 1u);
    EXPECT_EQ(state.FrameBuffer, before);
    EXPECT_EQ(state.frameLength, lengthBefore);
    // The two-byte frame writes only indices 1 and 2. Index 3 keeps 0x12 from the first frame,
    // because placing a frame does not clear the buffer past the frame's end.
    EXPECT_EQ(DecodeKissStream(state, Bytes{0xC0, 0x00, 0x21, 0xC0}), 1);
    EXPECT_EQ(state.FrameBuffer[2], 0x21);
    EXPECT_EQ(state.FrameBuffer[3], 0x12); // from the first data frame
}

TEST(KissReader, LongFramesFillUpToIndex610AndKeepTheirLength)
{
    // 610 bytes fill the buffer exactly, while 700 and 40000 overrun it; each must keep its whole
    // length.
    for (const std::size_t length : {std::size_t{610}, std::size_t{700}, std::size_t{40000}}) {
        SCOPED_TRACE(length);
        Bytes frame(length);
        for (std::size_t i = 0; i < length; ++i)
            frame[i] = static_cast<std::uint8_t>((i * 7 + 1) % 0xC0); // no FEND, no FESC
        // Byte 0 is the command byte; setting it to 0x00, not 9, makes the frame get decoded.
        frame[0] = 0x00;
        DecoderState state;
        InitialiseDecoder(state);
        EXPECT_EQ(DecodeKissStream(state, KissFrame(frame)), 1);
        EXPECT_EQ(state.frameLength, static_cast<int>(length));
        // Indices 1 to 610 (or fewer, for a shorter frame) must hold the frame bytes, shifted up
        // by one.
        for (std::size_t j = 1; j <= std::min<std::size_t>(length, 610); ++j)
            ASSERT_EQ(state.FrameBuffer[j], frame[j - 1]) << j;
        // The dump holds the bytes that exist: at most indices 0 to 610.
        EXPECT_EQ(HexFrameListRow(state, 0).size(), 3 * std::min<std::size_t>(length, 611));
    }
}

// An EPS frame whose payload holds C0 and DB decodes to the value it was built from.
TEST(KissReader, EscapedPayloadDecodesToItsValue)
{
    FrameContents desc;
    desc.source = 3;
    desc.pduType = kEpsPduType;
    desc.values = {{17, -36.25}}; // raw -9280: bytes C0 DB at indices 60, 61
    const Bytes image = BuildFrameImage(desc);
    ASSERT_EQ(image[60], 0xC0);
    ASSERT_EQ(image[61], 0xDB);
    // Image index 0 is dropped, so the C0 and DB at 60 and 61 land in the payload and must be
    // escaped on the wire.
    const Bytes file = KissFrame(Bytes(image.begin() + 1, image.end()));

    DecoderState state;
    InitialiseDecoder(state);
    EXPECT_EQ(DecodeKissStream(state, file), 1);
    ASSERT_EQ(state.epsCount, 1);
    EXPECT_EQ(state.EpsStore[1].source, 3);
    EXPECT_DOUBLE_EQ(state.EpsStore[1].values[17], -36.25);
    // Row 3 of the source list counts the one frame from source 3.
    EXPECT_EQ(SourceStatsList(state)[3], "3: 1");
}

class KissFiles : public ::testing::Test {
protected:
    void SetUp() override { InitialiseDecoder(state); }

    Bytes EpsFrame(int source, double bat0Temp)
    {
        FrameContents desc;
        desc.source = source;
        desc.pduType = kEpsPduType;
        desc.values = {{17, bat0Temp}};
        const Bytes image = BuildFrameImage(desc);
        return KissFrame(Bytes(image.begin() + 1, image.end()));
    }

    ScratchDir dir;
    DecoderState state;
    RecordingHost host;
    // The host calls every read ends with, whether or not the file could be opened.
    const std::vector<std::string> handOver{"wait", "list4", "list2", "close", "select:17", "draw:17"};
};

TEST_F(KissFiles, ReadKissFileDecodesThenHandsOver)
{
    const std::string path = dir.file("a.kss", Concat({EpsFrame(1, 20), EpsFrame(2, 21)}));
    EXPECT_TRUE(ReadKissFile(state, host, path));
    EXPECT_EQ(host.calls, handOver);
    EXPECT_EQ(state.epsCount, 2);
    EXPECT_EQ(host.list4, (std::vector<std::string>{"9: 2"}));
    EXPECT_EQ(host.list2, SourceStatsList(state));
    EXPECT_EQ(host.list2[1], "1: 1");

    // A second read accumulates: nothing is reset between files.
    EXPECT_TRUE(ReadKissFile(state, host, path));
    EXPECT_EQ(state.epsCount, 4);
    EXPECT_EQ(state.frameCount, 4);
    // The fourth EPS record is the second file's second frame, value 21.
    EXPECT_DOUBLE_EQ(state.EpsStore[4].values[17], 21);
}

TEST_F(KissFiles, UnreadablePathStillHandsOver)
{
    // The status line names the file and the system's reason.
    const std::vector<std::pair<std::string, std::string>> cases{
        {dir.missing("nope.kss"), "No such file or directory"},
        {std::string(), "No such file or directory"},
        {dir.dir(), "Is a directory"}};
    for (const auto& [path, reason] : cases) {
        SCOPED_TRACE(path);
        host.calls.clear();
        std::optional<ReadError> problem;
        EXPECT_FALSE(ReadKissFile(state, host, path, &problem));
        ASSERT_TRUE(problem);
        EXPECT_EQ(*problem, (ReadError{path, reason}));
        std::vector<std::string> expected = handOver;
        // The status call, naming the path and the system's reason, comes right after "wait" and
        // before the lists.
        expected.insert(expected.begin() + 1, "status:" + path + ": " + reason);
        EXPECT_EQ(host.calls, expected);
        EXPECT_EQ(state.frameCount, 0);
        EXPECT_TRUE(host.list4.empty());
        // Even with no frame read, the source list has eight rows, beginning with "0: 0".
        EXPECT_EQ(host.list2.front(), "0: 0");
        EXPECT_EQ(host.list2.size(), 8u);
    }
}

// A file tells the frame counter once, with its last count, and nothing when
// it holds no frame; a message of the decoder still comes after the count of
// the frame that caused it.
TEST_F(KissFiles, CounterHearsEachFileOnceAndBeforeAMessage)
{
    // Records each observer call as text, so the order of count notices and store-full notices can
    // be compared.
    class Recorder : public DecoderObserver {
    public:
        std::vector<std::string> events;
        void frameCountChanged(std::int32_t frameCount) override
        {
            events.push_back("count:" + std::to_string(frameCount));
        }
        void storeFull(TelemetryKind) override { events.push_back("full"); }
    } recorder;
    state.observer = &recorder;
    auto frames = [this](int n) {
        Bytes bytes;
        const Bytes frame = EpsFrame(1, 20);
        for (int i = 0; i < n; ++i)
            bytes.insert(bytes.end(), frame.begin(), frame.end());
        return bytes;
    };

    // A file whose only frame has command byte 9 decodes nothing, so the counter hears nothing.
    EXPECT_TRUE(ReadKissFile(state, host, dir.file("none.kss", Bytes{0xC0, 0x09, 0x41, 0xC0})));
    EXPECT_TRUE(recorder.events.empty());

    EXPECT_TRUE(ReadKissFile(state, host, dir.file("five.kss", frames(5))));
    // Five frames give one notice with the final count, not one notice per frame.
    EXPECT_EQ(recorder.events, std::vector<std::string>{"count:5"});

    // 1000 more: the EPS store fills with the 1000th frame, and frame 1001 is the first it refuses.
    recorder.events.clear();
    EXPECT_TRUE(ReadKissFile(state, host, dir.file("full.kss", frames(1000))));
    // The count is told as 1001 before "full", so the message follows the count of the frame that
    // caused it; the file's final count of 1005 comes after.
    EXPECT_EQ(recorder.events, (std::vector<std::string>{"count:1001", "full", "count:1005"}));
    EXPECT_EQ(state.frameCount, 1005);
    EXPECT_EQ(state.observer, &recorder);

    // The text dump reader holds the counter back the same way.
    recorder.events.clear();
    // Three copies of the same dump block add three frames, and the counter hears only the final
    // total.
    const std::string pdu =
        "pdu_length = 30\n0000: 00 00 02\n0010: 00 00 00 00 24\n" + std::string(33, '*') + "\n";
    EXPECT_TRUE(DecodefromFile(state, host, dir.file("three.txt", pdu + pdu + pdu)));
    EXPECT_EQ(recorder.events, std::vector<std::string>{"count:1008"});
    EXPECT_EQ(state.observer, &recorder);
}

TEST_F(KissFiles, MenuActionReadsEveryChosenFileInOrder)
{
    dir.file("a.kss", EpsFrame(1, 20));
    dir.file("b.kss", EpsFrame(2, 30));
    std::vector<std::string> chosenFiles;
    // Folder first, then each name, all separated by NUL bytes.
    const std::string selection = dir.dir() + '\0' + "a.kss" + '\0' + "b.kss";
    OpenKissFiles(state, host, chosenFiles, DialogOutcome::FilesChosen, selection);

    // Expected paths are built with JoinPath, so the separator matches the platform.
    const std::vector<std::string> paths{JoinPath(dir.dir(), "a.kss"), JoinPath(dir.dir(), "b.kss")};
    EXPECT_EQ(chosenFiles, paths);
    // After a multi-file read, the current path is the last file read and the kind flag says KISS.
    EXPECT_EQ(state.currentInputPath, paths[1]);
    EXPECT_FALSE(state.currentInputIsTextDump);
    ASSERT_EQ(state.epsCount, 2);
    EXPECT_DOUBLE_EQ(state.EpsStore[1].values[17], 20);
    EXPECT_DOUBLE_EQ(state.EpsStore[2].values[17], 30);
    // Each file is announced on the status line before its own hand-over sequence.
    std::vector<std::string> expected{"status:" + paths[0]};
    expected.insert(expected.end(), handOver.begin(), handOver.end());
    expected.push_back("status:" + paths[1]);
    expected.insert(expected.end(), handOver.begin(), handOver.end());
    EXPECT_EQ(host.calls, expected);
}

TEST_F(KissFiles, CancelAndTooLongChangeNothing)
{
    const std::string first = dir.file("a.kss", EpsFrame(1, 20));
    std::vector<std::string> chosenFiles;
    OpenKissFiles(state, host, chosenFiles, DialogOutcome::FilesChosen, first);
    ASSERT_EQ(state.epsCount, 1);
    // Set to true so the checks below can see whether any case writes the flag.
    state.currentInputIsTextDump = true; // as if a text dump was read since

    struct Case {
        const char* name;
        DialogOutcome outcome;
        std::string selection;
        std::vector<std::string> calls;
    };
    // One byte over kSelectionCapacity is refused with the same message as SelectionTooLong, even
    // though the dialog reported files chosen.
    const std::string tooLong(kSelectionCapacity + 1, 'x');
    for (const Case& c :
         {Case{"cancel", DialogOutcome::Cancelled, "", {}},
          Case{"too long", DialogOutcome::SelectionTooLong, "", {"message:too many files selected :-("}},
          Case{"over capacity",
               DialogOutcome::FilesChosen,
               tooLong,
               {"message:too many files selected :-("}}}) {
        SCOPED_TRACE(c.name);
        host.calls.clear();
        OpenKissFiles(state, host, chosenFiles, c.outcome, c.selection);
        EXPECT_EQ(host.calls, c.calls);
        // In every case, chosenFiles, the current path, the kind flag and the counts stay as the
        // first read left them.
        EXPECT_EQ(chosenFiles, std::vector<std::string>{first});
        EXPECT_EQ(state.currentInputPath, first);
        EXPECT_TRUE(state.currentInputIsTextDump);
        EXPECT_EQ(state.epsCount, 1);
        EXPECT_EQ(state.frameCount, 1);
    }
}

// An empty selection is one empty path: chosenFiles becomes {""} and the status line shows it, but
// no hand-over calls follow.
TEST_F(KissFiles, EmptyEntryShowsItsPathAndReadsNothing)
{
    std::vector<std::string> chosenFiles{"old"};
    OpenKissFiles(state, host, chosenFiles, DialogOutcome::FilesChosen, "");
    EXPECT_EQ(chosenFiles, std::vector<std::string>{""});
    EXPECT_EQ(host.calls, std::vector<std::string>{"status:"});
    EXPECT_EQ(state.currentInputPath, "");
}

struct SelectionCase {
    const char* name;
    std::string selection;
    std::vector<std::string> paths;
};

TEST(FileSelection, ListSelectedFiles)
{
    using namespace std::string_literals;
    // A selection without a NUL is one path, kept as it is. With NULs, the first part is the
    // folder and each later part is a name joined to it, in order.
    const std::vector<SelectionCase> cases{
        {"single path kept as returned", "D:\\logs\\a.kss", {"D:\\logs\\a.kss"}},
        {"empty selection is one empty entry", "", {""}},
        {"directory then names in order",
         "D:\\logs\0a.kss\0b.kss"s,
         {JoinPath("D:\\logs", "a.kss"), JoinPath("D:\\logs", "b.kss")}},
        {"one separator whatever the directory ends in", "/data/\0a.kss"s, {JoinPath("/data/", "a.kss")}},
        {"names keep their spaces",
         "/d\0my log.kss\0z.kss"s,
         {JoinPath("/d", "my log.kss"), JoinPath("/d", "z.kss")}},
    };
    for (const SelectionCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ListSelectedFiles(c.selection), c.paths);
    }
#ifdef _WIN32
    EXPECT_EQ(JoinPath("D:\\logs", "a.kss"), "D:\\logs\\a.kss");
#else
    EXPECT_EQ(JoinPath("/data/logs", "a.kss"), "/data/logs/a.kss");
    // Outside Windows, JoinPath adds a slash even when the folder already ends in one.
    EXPECT_EQ(JoinPath("/data/", "a.kss"), "/data//a.kss");
#endif
}

} // namespace
