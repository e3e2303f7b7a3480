/*
 * Decodes one hand-set EPS frame into a stored record and spot-checks two number formats, as a
 * quick check that the core library links and runs.
 */
#include <gtest/gtest.h>

#include "FrameDecoder.h"
#include "NumberText.h"

using namespace orvex;

TEST(CoreSmoke, EpsFrameBecomesRecord)
{
    DecoderState state;
    InitialiseDecoder(state);
    state.FrameBuffer[20] = 0x27;  // type 9
    state.FrameBuffer[60] = 0x00;
    state.FrameBuffer[61] = 0x19;  // 6400 / 256 = 25 C
    state.frameLength = 80;
    DecodeFrame(state);
    ASSERT_EQ(state.epsCount, 1);
    EXPECT_DOUBLE_EQ(state.EpsStore[1].values[17], 25.0);
    EXPECT_EQ(TwoDecimalsText(1.005), "1.01");
    EXPECT_EQ(GeneralNumberText(0.00001), "1E-05");
}
