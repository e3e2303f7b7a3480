// SPDX-License-Identifier: GPL-3.0-or-later
#include "PduLiveReceiver.h"

#include <algorithm>
#include <deque>

#include "CaptureWriter.h"
#include "CounterQuietObserver.h"
#include "FrameDecoder.h"
#include "SeparatorPdu.h"

namespace orvex {

namespace {

constexpr std::size_t kSeparatorLength = kSeparatorPdu.size();
// No listing of the open piece.
constexpr std::size_t kNotListed = static_cast<std::size_t>(-1);

// The bytes of a piece that the frame buffer and the capture use: the first
// 611 of a longer one.
std::span<const std::uint8_t> ReadPart(std::span<const std::uint8_t> piece)
{
    return piece.first(std::min<std::size_t>(piece.size(), kFrameBufferSize));
}

// A piece of `length` bytes of which `bytes` are at hand: all of them, or at
// least the first 611, all that the frame buffer takes. Pieces of more than
// 611 bytes reach the buffer up to index 610 and are decoded with their full
// length, like long KISS frames.
std::size_t CopyPiece(DecoderState& state, std::span<const std::uint8_t> bytes, std::uint64_t length)
{
    const auto copied = ReadPart(bytes);
    std::ranges::copy(copied, state.FrameBuffer.begin());
    state.frameLength = FrameLengthOf(length);
    return copied.size();
}

// The newest row shows `frame` where it showed `copy`.
void ShowFrameInstead(FrameIdList& rows, FrameId copy, FrameId frame)
{
    if (rows.empty() || rows.back() != copy)
        return;
    rows.resize(rows.size() - 1);
    rows.push_back(frame);
}

// An open piece is cut once it is this much longer than what is read of it.
constexpr std::size_t kOpenPieceSlack = std::size_t{64} << 10;

// Zeros kept as bytes on each side of the zeros a receive event counts
// (receiveWithZeros): a separator begun or ended by zeros is found in them,
// and the piece the counted zeros lengthen has its first 611 bytes at hand.
constexpr std::size_t kKeptZeros = kFrameBufferSize + kSeparatorLength;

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
    state.storesRoll = true;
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
    std::uint64_t epsLeft = 0;
    std::uint64_t adcsLeft = 0;
    bool epsFullReported = false;
    bool adcsFullReported = false;
    orvex::PduTypeCounts TypeHistogram{};
    orvex::SourceFrameCounts SourceCounts{};
    std::uint64_t logEnd = 0; // FrameLog.rowsSinceClear()
    bool lengthSet = false;   // some complete piece set frameLength
    std::int32_t frameLength = 0;
    bool frameDecoded = false; // some complete piece was decoded
    std::int16_t frameSource = 0;
    MissionTime frameTime = 0;
    // Composite of all copied complete pieces: byte i of the last one longer than i.
    orvex::FrameBufferBytes prefix{};
    std::size_t prefixLength = 0;
};

// A complete piece that left the receive buffer, with what a re-parse needs
// of it: a piece too short to be copied needs nothing but its count, so a
// run of them shares one record; a decoded piece is read back from the frame
// archive, which holds its first 611 bytes; any other keeps its bytes.
struct HeldPiece {
    enum class Kind : std::uint8_t { ShortRun, Kept, Archived };
    // Archived: the frame id. Kept: where its bytes start among the kept
    // bytes, counted since reception started.
    std::uint64_t at = 0;
    // The piece's length; for a run, the number of pieces in it.
    std::uint64_t length = 0;
    Kind kind = Kind::ShortRun;
};

// A complete piece of this event, before it leaves the buffer.
struct CompletedPiece {
    std::span<const std::uint8_t> bytes; // all of it, or its first 611 bytes
    std::uint64_t length = 0;
    std::size_t archiveSize = 0; // the frame archive's size after it
    std::size_t end = 0;         // where the piece and its separator end in the buffer
};

struct PduLiveReceiver::Impl {
    bool resumable = false;
    std::uint64_t revision = 0;
    std::size_t knownSize = 0;
    std::size_t openStart = 0;    // first byte of the open (last) piece
    std::size_t scanFrom = 0;     // the separator search resumes here
    std::uint64_t separators = 0; // = index of the open piece
    Checkpoint checkpoint;

    // Without a second copy: complete pieces leave the receive buffer once
    // processed (HeldPiece), and the open one keeps, once it is long, only
    // its first 611 bytes and the last bytes a separator may begin in:
    // openCut bytes between them went. The archive keeps at least
    // archiveFloor frames.
    bool dropComplete = false;
    std::uint64_t droppedBytes = 0;
    std::uint64_t openCut = 0;
    // Zeros of this event counted, not kept: they lengthen the open piece
    // (receiveWithZeros).
    std::uint64_t countedZeros = 0;
    std::deque<HeldPiece> held;
    std::deque<std::uint8_t> kept;
    std::uint64_t keptBase = 0;      // where kept.front() stands among the kept bytes
    std::uint64_t piecesLeft = 0;    // complete pieces that left the buffer
    std::uint64_t piecesDropped = 0; // of them, those no longer held
    std::size_t unarchivedFront = 0; // held records before the first decoded one
    std::size_t archiveFloor = 0;
    std::vector<std::uint8_t> scratch;
    // The most records and kept bytes held; past either the oldest go.
    std::size_t heldCeiling = static_cast<std::size_t>(-1);
    std::size_t heldByteCeiling = static_cast<std::size_t>(-1);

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
        // The join of what stays of a cut open piece is no place to look
        // for a separator.
        scanFrom = openCut > 0 ? kFrameBufferSize : 0;
        // The pieces no longer held are counted, not decoded again.
        separators = piecesDropped;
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

    // A piece of `length` bytes, of which `bytes` are at hand (at least the
    // first 611). True when it was decoded.
    bool processPiece(DecoderState& state, std::span<const std::uint8_t> bytes, std::uint64_t length,
                      bool complete)
    {
        const std::size_t index = static_cast<std::size_t>(separators);
        if (length < kTncCopiedPiece) {
            if (complete)
                listing(index, {}, true);
            return false;
        }
        const std::size_t copied = CopyPiece(state, bytes, length);
        if (complete) {
            std::copy_n(bytes.begin(), copied, checkpoint.prefix.begin());
            checkpoint.prefixLength = std::max(checkpoint.prefixLength, copied);
            checkpoint.lengthSet = true;
        }
        if (length >= kTncMinimumPiece) {
            DecodeFrame(state, listing(index, bytes.first(copied), complete));
            if (complete)
                checkpoint.frameDecoded = true;
            return true;
        }
        if (complete)
            listing(index, {}, true);
        return false;
    }

    void restore(DecoderState& state) const
    {
        const Checkpoint& c = checkpoint;
        // Rows count on past those the live ceiling dropped from the front.
        const std::uint64_t dropped = state.FrameLog.droppedRows();
        state.FrameLog.resize(static_cast<std::size_t>(c.logEnd > dropped ? c.logEnd - dropped : 0));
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
        state.epsLeft = c.epsLeft;
        state.adcsLeft = c.adcsLeft;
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
        c.logEnd = state.FrameLog.rowsSinceClear();
        c.frameCount = state.frameCount;
        c.epsCount = state.epsCount;
        c.adcsCount = state.adcsCount;
        c.epsLeft = state.epsLeft;
        c.adcsLeft = state.adcsLeft;
        c.epsFullReported = state.epsFullReported;
        c.adcsFullReported = state.adcsFullReported;
        c.TypeHistogram = state.TypeHistogram;
        c.SourceCounts = state.SourceCounts;
        c.frameLength = state.frameLength;
        c.frameSource = state.frameSource;
        c.frameTime = state.frameTime;
    }

    // Decodes the held pieces again, oldest first.
    void reprocessHeld(DecoderState& state)
    {
        // Only pieces whose frames the archive still has.
        framesDropped(state.frames.firstId());
        for (const HeldPiece& h : held) {
            switch (h.kind) {
            case HeldPiece::Kind::ShortRun:
                // Each piece of the run only ends its listing.
                listing(static_cast<std::size_t>(separators + h.length - 1), {}, true);
                separators += h.length;
                continue;
            case HeldPiece::Kind::Kept: {
                const auto from = kept.begin() + static_cast<std::ptrdiff_t>(h.at - keptBase);
                scratch.assign(from, from + static_cast<std::ptrdiff_t>(
                                                std::min<std::uint64_t>(h.length, kFrameBufferSize)));
                processPiece(state, scratch, h.length, true);
                break;
            }
            case HeldPiece::Kind::Archived: {
                const auto bytes = state.frames.bytes(h.at);
                scratch.assign(bytes.begin(), bytes.end()); // decoding adds to the archive
                const FrameId copy = state.frames.size();
                processPiece(state, scratch, h.length, true);
                // The piece is the frame it was: the rows show that one, and
                // the copy decoding made goes.
                if (state.frames.size() == copy + 1) {
                    ShowFrameInstead(state.FrameLog, copy, h.at);
                    ShowFrameInstead(state.HexFrameList, copy, h.at);
                    state.frames.truncate(copy);
                }
                break;
            }
            }
            ++separators;
        }
    }

    // capture(bytes): a complete piece decoded for the first time, for the
    // capture; judge(complete): the piece just decoded, its record for the
    // watch (complete pieces once), or judge(std::nullopt): the open piece
    // makes no record.
    template <typename Capture, typename Judge>
    std::uint64_t reparse(DecoderState& state, Capture&& capture, Judge&& judge)
    {
        const std::span<const std::uint8_t> buffer(state.ReceiveBuffer);
        if (buffer.size() < knownSize) {
            // The buffer was replaced: nothing listed or captured from it stands.
            forgetListings();
            startOver();
            capturedPieces = 0;
            openPieceCaptured = false;
            openCut = 0;
        }
        // Anything else that changed the state since the last re-parse (a file
        // read, a reset, a new source filter) makes this one start from the
        // oldest piece held.
        const bool fresh =
            !resumable || state.revision != revision || state.FrameLog.rowsSinceClear() < checkpoint.logEnd;
        if (fresh)
            startOver();
        restore(state);

        bool newComplete = false;
        if (fresh && (!held.empty() || piecesDropped > 0)) {
            reprocessHeld(state);
            newComplete = true;
        }
        // Complete pieces of this event, for dropping them from the buffer.
        std::vector<CompletedPiece> completed;
        for (;;) {
            const std::size_t match = FindSeparatorPdu(buffer, scanFrom);
            if (match == kSeparatorNotFound)
                break;
            const auto piece = buffer.subspan(openStart, match - openStart);
            // A cut piece has only its first 611 bytes at hand.
            const auto bytes = openCut > 0 ? ReadPart(piece) : piece;
            const std::uint64_t length = piece.size() + openCut;
            openCut = 0;
            processPiece(state, bytes, length, true);
            if (dropComplete)
                completed.push_back({bytes, length, state.frames.size(), match + kSeparatorLength});
            if (static_cast<std::size_t>(separators) >= capturedPieces) {
                capturedPieces = static_cast<std::size_t>(separators) + 1;
                if (length >= kTncMinimumPiece) {
                    capture(bytes);
                    judge(true);
                }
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

        // Zeros counted in this event lie in the open piece, past its first
        // 611 bytes: no separator can end after them.
        const auto open = buffer.subspan(openStart);
        if (processPiece(state, ReadPart(open), open.size() + openCut + countedZeros, false))
            judge(false);
        else
            judge(std::nullopt);

        if (dropComplete && openStart > 0)
            dropCompletePieces(state, completed);
        if (dropComplete)
            cutOpenPiece(state);

        resumable = true;
        knownSize = state.ReceiveBuffer.size();
        revision = state.revision;
        return separators;
    }

    // Moves the complete pieces before openStart out of the receive buffer.
    void dropCompletePieces(DecoderState& state, const std::vector<CompletedPiece>& completed)
    {
        std::size_t heldUpTo = 0;
        try {
            for (const CompletedPiece& piece : completed) {
                hold(state, piece);
                heldUpTo = piece.end;
            }
        } catch (...) {
            // The pieces held leave the buffer all the same, so that the
            // re-parse from the start that follows sees each piece once.
            eraseFront(state, heldUpTo);
            throw;
        }
        // Only the open piece (and a separator still arriving) stays.
        eraseFront(state, openStart);
    }

    void eraseFront(DecoderState& state, std::size_t bytes)
    {
        state.ReceiveBuffer.erase(state.ReceiveBuffer.begin(),
                                  state.ReceiveBuffer.begin() + static_cast<std::ptrdiff_t>(bytes));
        droppedBytes += bytes;
        scanFrom -= std::min(scanFrom, bytes);
        openStart -= std::min(openStart, bytes);
    }

    void hold(const DecoderState& state, const CompletedPiece& piece)
    {
        if (piece.length < kTncCopiedPiece) {
            if (!held.empty() && held.back().kind == HeldPiece::Kind::ShortRun)
                ++held.back().length;
            else
                pushHeld({0, 1, HeldPiece::Kind::ShortRun});
        } else {
            HeldPiece h{0, piece.length, HeldPiece::Kind::Kept};
            const auto bytes = ReadPart(piece.bytes);
            // A decoded piece became the archive's newest frame, which holds
            // the same bytes unless the archive was told not to keep them.
            if (piece.length >= kTncMinimumPiece && piece.archiveSize > 0) {
                const auto id = static_cast<FrameId>(piece.archiveSize - 1);
                if (std::ranges::equal(state.frames.bytes(id), bytes)) {
                    h.kind = HeldPiece::Kind::Archived;
                    h.at = id;
                    archiveFloor = std::max(archiveFloor, piece.archiveSize);
                }
            }
            if (h.kind == HeldPiece::Kind::Kept) {
                h.at = keptBase + kept.size();
                kept.insert(kept.end(), bytes.begin(), bytes.end());
            }
            pushHeld(h);
        }
        ++piecesLeft;
        while (!held.empty() && (held.size() > heldCeiling || kept.size() > heldByteCeiling))
            dropOldestHeld();
    }

    void pushHeld(const HeldPiece& h)
    {
        if (h.kind != HeldPiece::Kind::Archived && unarchivedFront == held.size())
            ++unarchivedFront;
        held.push_back(h);
    }

    void dropOldestHeld()
    {
        const HeldPiece h = held.front();
        held.pop_front();
        if (h.kind == HeldPiece::Kind::ShortRun) {
            piecesDropped += h.length;
        } else {
            ++piecesDropped;
            if (h.kind == HeldPiece::Kind::Kept) {
                const auto end = h.at + std::min<std::uint64_t>(h.length, kFrameBufferSize);
                kept.erase(kept.begin(), kept.begin() + static_cast<std::ptrdiff_t>(end - keptBase));
                keptBase = end;
            }
        }
        if (h.kind != HeldPiece::Kind::Archived) {
            --unarchivedFront;
        } else {
            // Each record is passed here once after the decoded piece before it goes.
            while (unarchivedFront < held.size() && held[unarchivedFront].kind != HeldPiece::Kind::Archived)
                ++unarchivedFront;
        }
    }

    // The frames before `before` left the archive: the pieces up to the last
    // of them go too, so that the pieces held follow on from each other.
    void framesDropped(FrameId before)
    {
        while (unarchivedFront < held.size() && held[unarchivedFront].at < before) {
            for (std::size_t k = unarchivedFront + 1; k > 0; --k)
                dropOldestHeld();
        }
    }

    // An open piece that grew long keeps its first 611 bytes and the last
    // ones a separator may begin in; the bytes between go.
    // Zeros counted in this event are cut at once.
    void cutOpenPiece(DecoderState& state)
    {
        std::vector<std::uint8_t>& buffer = state.ReceiveBuffer;
        const std::size_t tail = kSeparatorLength - 1;
        if (countedZeros == 0 && buffer.size() <= kFrameBufferSize + tail + kOpenPieceSlack)
            return;
        const std::size_t cut = buffer.size() - tail - kFrameBufferSize;
        buffer.erase(buffer.begin() + kFrameBufferSize, buffer.end() - static_cast<std::ptrdiff_t>(tail));
        openCut += cut + countedZeros;
        droppedBytes += cut + countedZeros;
        countedZeros = 0;
        scanFrom = buffer.size() - tail;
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
    m_state.storesRoll = true;
    noRecordArriving();
    Impl& impl = *m_impl;
    const bool drop = impl.dropComplete;
    const std::size_t ceiling = impl.heldCeiling;
    const std::size_t byteCeiling = impl.heldByteCeiling;
    impl = Impl{};
    impl.dropComplete = drop;
    impl.heldCeiling = ceiling;
    impl.heldByteCeiling = byteCeiling;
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
    buffer.insert(buffer.end(), bytes.begin(), bytes.end());
    const std::uint64_t counted = m_impl->dropComplete && zeros > 2 * kKeptZeros ? zeros - 2 * kKeptZeros : 0;
    if (counted == 0) {
        buffer.resize(buffer.size() + static_cast<std::size_t>(zeros), 0);
    } else {
        // The counted ones stand between the kept ones; as no separator ends
        // after them, the re-parse finds them in the open piece.
        buffer.resize(buffer.size() + 2 * kKeptZeros, 0);
        m_impl->countedZeros += counted;
    }
    received(bytes.size() + zeros);
}

void PduLiveReceiver::received(std::uint64_t count)
{
    m_state.storesRoll = true;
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

void PduLiveReceiver::setHeldCeiling(std::size_t pieces, std::size_t bytes)
{
    m_impl->heldCeiling = std::max<std::size_t>(pieces, 1);
    m_impl->heldByteCeiling = bytes;
}

void PduLiveReceiver::oldestFramesDropped(FrameId before)
{
    m_impl->framesDropped(before);
}

std::size_t PduLiveReceiver::heldPieceRecords() const
{
    return m_impl->held.size();
}

std::size_t PduLiveReceiver::heldPieceBytes() const
{
    return m_impl->held.size() * sizeof(HeldPiece) + m_impl->kept.size();
}

std::uint64_t PduLiveReceiver::piecesNoLongerHeld() const
{
    return m_impl->piecesDropped;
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
    auto index = static_cast<std::size_t>(impl.piecesLeft);
    // A cut piece is the whole buffer, with its first 611 bytes at hand; the
    // join of what stayed of it is no place to look for a separator.
    const std::uint64_t cut = impl.openCut;
    while (cut == 0) {
        const std::size_t match = FindSeparatorPdu(buffer, start);
        if (match == kSeparatorNotFound)
            break;
        start = match + kSeparatorLength;
        ++index;
    }
    const auto piece = buffer.subspan(start);
    if (index >= impl.capturedPieces && piece.size() + cut >= kTncMinimumPiece)
        frameComplete(KissFrameOfPiece(cut > 0 ? ReadPart(piece) : piece));
    finishArriving();
}

void PduLiveReceiver::ReparseReceiveBuffer()
{
    DecoderObserver* const observer = m_state.observer;
    std::uint64_t separators = 0;
    {
        // The counter is told once, at the end, what a full re-parse would
        // leave it showing, even when this one decoded nothing new.
        CounterQuietObserver quiet(m_state);
        try {
            separators = m_impl->reparse(
                m_state,
                [this](std::span<const std::uint8_t> piece) { frameComplete(KissFrameOfPiece(piece)); },
                [this](std::optional<bool> complete) {
                    if (complete)
                        recordDecoded(m_state, *complete);
                    else
                        noRecordArriving();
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
