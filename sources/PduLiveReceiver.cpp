// SPDX-License-Identifier: GPL-3.0-or-later
#include "PduLiveReceiver.h"

#include <algorithm>

#include "CaptureWriter.h"
#include "CounterQuietObserver.h"
#include "FrameDecoder.h"
#include "SeparatorPdu.h"

namespace orvex {

namespace {

constexpr std::size_t kSeparatorLength = kSeparatorPdu.size();
// No listing of the open piece.
constexpr std::size_t kNotListed = static_cast<std::size_t>(-1);

// Zeros on each side of the zeros a receive event counts without keeping
// them (see receiveWithZeros): a separator begun or ended by zeros is found
// in the kept ones, and the piece the counted zeros lengthen keeps its first
// kFrameBufferSize bytes.
constexpr std::size_t kKeptZeros = kFrameBufferSize + kSeparatorLength;

// Pieces of more than 611 bytes reach the buffer up to index 610 and are
// decoded with their full length, like long KISS frames. length is the
// piece's bytes and the zeros counted in it.
std::size_t CopyPiece(DecoderState& state, std::span<const std::uint8_t> piece, std::uint64_t length)
{
    const std::size_t copied = std::min<std::size_t>(piece.size(), kFrameBufferSize);
    std::copy_n(piece.begin(), copied, state.FrameBuffer.begin());
    state.frameLength = FrameLengthOf(length);
    return copied;
}

} // namespace

std::optional<std::string> CommEventMessage(int code)
{
    switch (code) {
    case kCommEventSend: return "There are characters in the transmit buffer.";
    case kCommEventCts: return "Change in the CTS line.";
    case kCommEventDsr: return "Change in the DSR line.";
    case kCommEventCd: return "Change in the CD line.";
    case kCommEventRing: return "Ring Indicator";
    case kCommErrorBreak: return "A Break was received.";
    case kCommErrorCtsTimeout: return "CTS Timeout.";
    case kCommErrorDsrTimeout: return "DSR Timeout.";
    case kCommErrorFraming: return "Framing Error";
    case kCommErrorOverrun: return "Data Lost";
    case kCommErrorCdTimeout: return "CD (RLSD) Timeout.";
    case kCommErrorRxOverflow: return "Receive Buffer Overflow";
    case kCommErrorParity: return "Parity Error";
    case kCommErrorTxFull: return "Transmit Buffer full";
    case kCommErrorDcb: return "Unexpected error retrieving DCB";
    default: return std::nullopt;
    }
}

std::string ReceiveStatusText(std::int32_t receivedTotal, std::size_t bufferSize, std::string_view lastCount)
{
    std::string text = std::to_string(receivedTotal);
    text += " Bytes received ";
    text += " Readbuffer: ";
    text += std::to_string(bufferSize);
    text += "  (";
    text += lastCount;
    text += ")";
    return text;
}

int FullReparseReceiveBuffer(DecoderState& state)
{
    state.FrameLog.clear();
    ResetDecoder(state);
    const std::span<const std::uint8_t> buffer(state.ReceiveBuffer);
    int separators = 0;
    std::size_t start = 0;
    for (;;) {
        const std::size_t match = FindSeparatorPdu(buffer, start);
        const std::size_t end = match == kSeparatorNotFound ? buffer.size() : match;
        const auto piece = buffer.subspan(start, end - start);
        if (piece.size() >= kTncCopiedPiece) {
            CopyPiece(state, piece, piece.size());
            if (piece.size() >= kTncMinimumPiece)
                DecodeFrame(state);
        }
        if (match == kSeparatorNotFound)
            break;
        ++separators;
        start = match + kSeparatorLength;
    }
    return separators;
}

// What the complete pieces (those a separator ends) have done to the state.
// They never change once complete, so a re-parse starts from here.
struct Checkpoint {
    std::int32_t frameCount = 0;
    std::int16_t epsCount = 0;
    std::int16_t adcsCount = 0;
    bool epsFullReported = false;
    bool adcsFullReported = false;
    orvex::PduTypeCounts TypeHistogram{};
    orvex::SourceFrameCounts SourceCounts{};
    std::size_t logSize = 0;
    bool lengthSet = false; // some complete piece set frameLength
    std::int32_t frameLength = 0;
    bool frameDecoded = false; // some complete piece was decoded
    std::int16_t frameSource = 0;
    MissionTime frameTime = 0;
    // Composite of all copied complete pieces: byte i of the last one longer than i.
    orvex::FrameBufferBytes prefix{};
    std::size_t prefixLength = 0;
};

struct PduLiveReceiver::Impl {
    bool resumable = false;
    std::uint64_t revision = 0;
    std::size_t knownSize = 0;
    std::size_t openStart = 0; // first byte of the open (last) piece
    std::size_t scanFrom = 0;  // the separator search resumes here
    int separators = 0;        // = index of the open piece
    Checkpoint checkpoint;

    // Without a second copy: complete pieces leave the receive buffer once
    // processed. A decoded one is read back from the frame archive, which
    // holds exactly its bytes; any other is kept here. The archive keeps at
    // least archiveFloor frames.
    struct StoredPiece {
        std::size_t keptOffset = 0;
        std::uint32_t length = 0;
        std::uint64_t zeros = 0; // counted, not kept
        FrameId id = 0;
        bool archived = false;
    };
    bool dropComplete = false;
    std::uint64_t droppedBytes = 0;
    std::vector<StoredPiece> stored;
    std::vector<std::uint8_t> kept;
    std::size_t archiveFloor = 0;
    std::vector<std::uint8_t> scratch;

    // Zeros counted, not kept (receiveWithZeros): each run lies inside one
    // piece, past its first kFrameBufferSize bytes and away from any
    // separator; at is the number of kept bytes received before it (dropped
    // ones included). Runs of pieces that left the buffer are in stored.
    struct ZeroRun {
        std::uint64_t at = 0;
        std::uint64_t count = 0;
    };
    std::vector<ZeroRun> zeroRuns;
    std::uint64_t countedZeros = 0; // every zero counted since the box was ticked

    // The zeros counted inside the piece at buffer[start, end).
    std::uint64_t zerosIn(std::size_t start, std::size_t end) const
    {
        const std::uint64_t from = droppedBytes + start;
        const std::uint64_t to = droppedBytes + end;
        auto run = std::ranges::upper_bound(zeroRuns, from, {}, &ZeroRun::at);
        std::uint64_t zeros = 0;
        for (; run != zeroRuns.end() && run->at < to; ++run)
            zeros += run->count;
        return zeros;
    }

    // Capture: complete pieces below capturedPieces were handed to the sink
    // (or were too short to be); the open piece was handed over at the end.
    std::size_t capturedPieces = 0;
    bool openPieceCaptured = false;

    // Hex list memory. Complete pieces below listedComplete are listed in their
    // final form (or never decoded); the open piece was last listed with these bytes.
    std::size_t listedComplete = 0;
    std::size_t openListedIndex = kNotListed;
    std::vector<std::uint8_t> openListedBytes;

    void forgetListings()
    {
        listedComplete = 0;
        openListedIndex = kNotListed;
        openListedBytes.clear();
    }

    void startOver()
    {
        resumable = false;
        openStart = 0;
        scanFrom = 0;
        separators = 0;
        checkpoint = Checkpoint{};
    }

    HexListing listing(std::size_t index, std::span<const std::uint8_t> dumped, bool complete)
    {
        HexListing result = HexListing::Add;
        if (index < listedComplete)
            result = HexListing::Skip;
        else if (index == openListedIndex && std::ranges::equal(dumped, openListedBytes))
            result = HexListing::Skip;
        if (complete) {
            listedComplete = std::max(listedComplete, index + 1);
            if (openListedIndex != kNotListed && openListedIndex <= index) {
                openListedIndex = kNotListed;
                openListedBytes.clear();
            }
        } else if (result == HexListing::Add) {
            openListedIndex = index;
            openListedBytes.assign(dumped.begin(), dumped.end());
        }
        return result;
    }

    // zeros: those counted inside the piece, beyond its bytes.
    void processPiece(DecoderState& state, std::span<const std::uint8_t> piece, bool complete,
                      std::uint64_t zeros)
    {
        const std::size_t index = static_cast<std::size_t>(separators);
        const std::uint64_t length = piece.size() + zeros;
        if (length < kTncCopiedPiece) {
            if (complete)
                listing(index, {}, true);
            return;
        }
        const std::size_t copied = CopyPiece(state, piece, length);
        if (complete) {
            std::copy_n(piece.begin(), copied, checkpoint.prefix.begin());
            checkpoint.prefixLength = std::max(checkpoint.prefixLength, copied);
            checkpoint.lengthSet = true;
        }
        if (length >= kTncMinimumPiece) {
            DecodeFrame(state, listing(index, piece.first(copied), complete));
            if (complete)
                checkpoint.frameDecoded = true;
        } else if (complete) {
            listing(index, {}, true);
        }
    }

    void restore(DecoderState& state) const
    {
        const Checkpoint& c = checkpoint;
        state.FrameLog.resize(c.logSize);
        // The open piece's decodes since the checkpoint kept their bytes; the
        // ones neither the log nor the hex list refers to are dropped, so
        // that a piece arriving in many events does not pile up copies.
        std::size_t referenced = 0;
        if (!state.FrameLog.empty())
            referenced = std::size_t{state.FrameLog.back()} + 1;
        if (!state.HexFrameList.empty())
            referenced = std::max(referenced, std::size_t{state.HexFrameList.back()} + 1);
        state.frames.truncate(std::max(referenced, archiveFloor));
        state.frameCount = c.frameCount;
        state.epsCount = c.epsCount;
        state.adcsCount = c.adcsCount;
        state.epsFullReported = c.epsFullReported;
        state.adcsFullReported = c.adcsFullReported;
        state.TypeHistogram = c.TypeHistogram;
        state.SourceCounts = c.SourceCounts;
        std::copy_n(c.prefix.begin(), c.prefixLength, state.FrameBuffer.begin());
        if (c.lengthSet)
            state.frameLength = c.frameLength;
        if (c.frameDecoded) {
            state.frameSource = c.frameSource;
            state.frameTime = c.frameTime;
        }
    }

    void save(const DecoderState& state)
    {
        Checkpoint& c = checkpoint;
        c.logSize = state.FrameLog.size();
        c.frameCount = state.frameCount;
        c.epsCount = state.epsCount;
        c.adcsCount = state.adcsCount;
        c.epsFullReported = state.epsFullReported;
        c.adcsFullReported = state.adcsFullReported;
        c.TypeHistogram = state.TypeHistogram;
        c.SourceCounts = state.SourceCounts;
        c.frameLength = state.frameLength;
        c.frameSource = state.frameSource;
        c.frameTime = state.frameTime;
    }

    template <typename Capture> int reparse(DecoderState& state, Capture&& capture)
    {
        const std::span<const std::uint8_t> buffer(state.ReceiveBuffer);
        if (buffer.size() < knownSize) {
            // The buffer was replaced: nothing listed, captured or counted
            // in it stands.
            forgetListings();
            startOver();
            capturedPieces = 0;
            openPieceCaptured = false;
            zeroRuns.clear();
        }
        // Anything else that changed the state since the last re-parse (a file
        // read, a reset, a new source filter) makes this one start from byte 0.
        const bool fresh =
            !resumable || state.revision != revision || state.FrameLog.size() < checkpoint.logSize;
        if (fresh)
            startOver();
        restore(state);

        bool newComplete = false;
        if (fresh && !stored.empty()) {
            // The complete pieces that left the buffer, from where they are kept.
            for (const StoredPiece& s : stored) {
                const auto bytes = s.archived
                                       ? state.frames.bytes(s.id)
                                       : std::span<const std::uint8_t>(kept).subspan(s.keptOffset, s.length);
                scratch.assign(bytes.begin(), bytes.end()); // decoding adds to the archive
                processPiece(state, scratch, true, s.zeros);
                ++separators;
            }
            newComplete = true;
        }
        // Complete pieces of this event, for dropping them from the buffer.
        std::vector<CompletedPiece> completed;
        for (;;) {
            const std::size_t match = FindSeparatorPdu(buffer, scanFrom);
            if (match == kSeparatorNotFound)
                break;
            const auto piece = buffer.subspan(openStart, match - openStart);
            const std::uint64_t zeros = zerosIn(openStart, match);
            processPiece(state, piece, true, zeros);
            if (dropComplete)
                completed.push_back({piece, zeros, state.frames.size()});
            if (static_cast<std::size_t>(separators) >= capturedPieces) {
                capturedPieces = static_cast<std::size_t>(separators) + 1;
                if (piece.size() + zeros >= kTncMinimumPiece)
                    capture(piece);
            }
            newComplete = true;
            ++separators;
            openStart = match + kSeparatorLength;
            scanFrom = openStart;
        }
        if (newComplete)
            save(state);
        // A separator may straddle the end: resume a few bytes before it.
        scanFrom = std::max(
            openStart, buffer.size() >= kSeparatorLength - 1 ? buffer.size() - (kSeparatorLength - 1) : 0);

        processPiece(state, buffer.subspan(openStart), false, zerosIn(openStart, buffer.size()));

        if (dropComplete && openStart > 0)
            dropCompletePieces(state, completed);

        resumable = true;
        knownSize = state.ReceiveBuffer.size();
        revision = state.revision;
        return separators;
    }

    struct CompletedPiece {
        std::span<const std::uint8_t> piece;
        std::uint64_t zeros = 0;
        std::size_t archiveSize = 0; // the frame archive's size after it
    };

    // Moves the complete pieces before openStart out of the receive buffer.
    void dropCompletePieces(DecoderState& state, const std::vector<CompletedPiece>& completed)
    {
        for (const auto& [piece, zeros, archiveSize] : completed) {
            StoredPiece s;
            s.length = static_cast<std::uint32_t>(piece.size());
            s.zeros = zeros;
            const bool decoded = piece.size() >= kTncMinimumPiece && zeros == 0 && archiveSize > 0;
            if (decoded) {
                const auto id = static_cast<FrameId>(archiveSize - 1);
                const auto archivedBytes = state.frames.bytes(id);
                if (std::ranges::equal(archivedBytes, piece)) {
                    s.archived = true;
                    s.id = id;
                    archiveFloor = std::max(archiveFloor, archiveSize);
                }
            }
            if (!s.archived) {
                s.keptOffset = kept.size();
                kept.insert(kept.end(), piece.begin(), piece.end());
            }
            stored.push_back(s);
        }
        // Only the open piece (and a separator still arriving) stays.
        state.ReceiveBuffer.erase(state.ReceiveBuffer.begin(),
                                  state.ReceiveBuffer.begin() + static_cast<std::ptrdiff_t>(openStart));
        droppedBytes += openStart;
        std::erase_if(zeroRuns, [&](const ZeroRun& run) { return run.at < droppedBytes; });
        scanFrom -= openStart;
        openStart = 0;
    }
};

PduLiveReceiver::PduLiveReceiver(DecoderState& state, LiveHost& host)
    : m_state(state), m_host(host), m_impl(std::make_shared<Impl>())
{
}

void PduLiveReceiver::startReceiving()
{
    m_state.ReceiveBuffer.clear();
    m_state.frameCount = 0;
    const bool drop = m_impl->dropComplete;
    *m_impl = Impl{};
    m_impl->dropComplete = drop;
}

void PduLiveReceiver::OnComm(int code, std::span<const std::uint8_t> bytes)
{
    if (code == kCommEventReceive) {
        m_state.ReceiveBuffer.insert(m_state.ReceiveBuffer.end(), bytes.begin(), bytes.end());
        received(bytes.size());
        return;
    }
    if (const auto message = CommEventMessage(code))
        m_host.setStatusText(*message + "\r\n");
}

void PduLiveReceiver::receiveWithZeros(std::span<const std::uint8_t> bytes, std::uint64_t zeros)
{
    std::vector<std::uint8_t>& buffer = m_state.ReceiveBuffer;
    if (hasFrameSink() && zeros > kKeptZeros) {
        // The capture keeps every byte: all the zeros are received, in
        // events of a block at most. The first one makes the piece longer
        // than the FrameBuffer, so the ones after change nothing else.
        constexpr std::size_t kBlock = std::size_t{1} << 20;
        const std::size_t now = static_cast<std::size_t>(std::min<std::uint64_t>(zeros, kBlock));
        buffer.insert(buffer.end(), bytes.begin(), bytes.end());
        buffer.resize(buffer.size() + now, 0);
        received(bytes.size() + now);
        for (std::uint64_t left = zeros - now; left > 0;) {
            const std::size_t next = static_cast<std::size_t>(std::min<std::uint64_t>(left, kBlock));
            buffer.resize(buffer.size() + next, 0);
            received(next);
            left -= next;
        }
        return;
    }
    buffer.insert(buffer.end(), bytes.begin(), bytes.end());
    const std::uint64_t counted = zeros > 2 * kKeptZeros ? zeros - 2 * kKeptZeros : 0;
    if (counted == 0) {
        buffer.resize(buffer.size() + static_cast<std::size_t>(zeros), 0);
    } else {
        buffer.resize(buffer.size() + kKeptZeros, 0);
        m_impl->zeroRuns.push_back({m_impl->droppedBytes + buffer.size(), counted});
        m_impl->countedZeros += counted;
        buffer.resize(buffer.size() + kKeptZeros, 0);
    }
    received(bytes.size() + zeros);
}

void PduLiveReceiver::received(std::uint64_t count)
{
    // The total wraps like the 32-bit counter it is, without overflowing.
    m_state.receivedTotal = static_cast<std::int32_t>(static_cast<std::uint32_t>(m_state.receivedTotal) +
                                                      static_cast<std::uint32_t>(count));
    m_host.setStatusText(ReceiveStatusText(
        m_state.receivedTotal, static_cast<std::size_t>(receiveBufferSize()), m_host.lastCount()));
    ReparseReceiveBuffer();
}

void PduLiveReceiver::setDropDecodedPieces(bool drop)
{
    m_impl->dropComplete = drop;
}

std::uint64_t PduLiveReceiver::receiveBufferSize() const
{
    return m_impl->droppedBytes + m_state.ReceiveBuffer.size() + m_impl->countedZeros;
}

void PduLiveReceiver::finishReceiving()
{
    Impl& impl = *m_impl;
    if (impl.openPieceCaptured)
        return;
    impl.openPieceCaptured = true;
    // The open piece: the bytes after the last separator of the buffer.
    const std::span<const std::uint8_t> buffer(m_state.ReceiveBuffer);
    std::size_t start = 0;
    std::size_t index = impl.stored.size();
    for (;;) {
        const std::size_t match = FindSeparatorPdu(buffer, start);
        if (match == kSeparatorNotFound)
            break;
        start = match + kSeparatorLength;
        ++index;
    }
    const auto piece = buffer.subspan(start);
    if (index >= impl.capturedPieces && piece.size() >= kTncMinimumPiece)
        frameComplete(KissFrameOfPiece(piece));
}

void PduLiveReceiver::ReparseReceiveBuffer()
{
    DecoderObserver* const observer = m_state.observer;
    int separators = 0;
    {
        // The counter is told once, at the end, what a full re-parse would
        // leave it showing, even when this one decoded nothing new.
        CounterQuietObserver quiet(m_state);
        try {
            separators = m_impl->reparse(m_state, [this](std::span<const std::uint8_t> piece) {
                frameComplete(KissFrameOfPiece(piece));
            });
        } catch (...) {
            m_impl->resumable = false;
            throw;
        }
    }
    if (observer && m_state.frameCount > 0)
        observer->frameCountChanged(m_state.frameCount);

    m_host.setLastCount(std::to_string(separators));
    m_host.setTypeStatsList(TypeStatsList(m_state));
    m_host.showTimeSpan();
}

} // namespace orvex
