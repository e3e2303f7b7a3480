// SPDX-License-Identifier: GPL-3.0-or-later
// DecodeFrame: the one entry every frame of every source passes, and the two
// telemetry decoders it dispatches to.
#pragma once

#include <optional>

#include "DecoderState.h"

namespace orvex {

enum class HexListing { Add, Skip };

// Counts the frame, keeps its bytes, appends its log line (and, unless told to
// skip, its hex list row), reads the header, counts type and source and, when
// the source passes the SourceFilter, dispatches PDU type 9 to DecodeEps and
// type 0 to DecodeAdcs. A failing step is skipped. Returns the frame's id.
FrameId DecodeFrame(DecoderState& state, HexListing hexListing = HexListing::Add);

// One EpsRecord / AdcsRecord from the FrameBuffer, using frameSource and
// frameTime. When the store is full and storesRoll is set, its oldest
// record leaves; when it is not set, the frame makes no record and the
// observer hears storeFull once until the next ResetDecoder.
void DecodeEps(DecoderState& state);
// The record the frame in the FrameBuffer makes as one of kind, whether or
// not it passes the SourceFilter: frameSource, frameTime and the value of
// each parameter of kind (the other places of record stay as they are).
void DecodeRecord(const DecoderState& state, TelemetryKind kind, TelemetryRecord& record);
// The kind of record a frame of this PDU type makes (9 EPS, 0 ADCS), if any.
std::optional<TelemetryKind> TelemetryKindOf(int pduType);
void DecodeAdcs(DecoderState& state);

} // namespace orvex
