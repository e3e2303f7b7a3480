// SPDX-License-Identifier: GPL-3.0-or-later
#include "Palette.h"

#include <algorithm>
#include <array>
#include <vector>

namespace orvex::nconvert {

namespace {

// One distinct colour of a picture: how many pixels have it, and its rank
// among the distinct colours in the order of their values.
struct Colour {
    QRgb rgb;
    quint32 count;
    quint32 rank;
};
using ColourIt = std::vector<Colour>::iterator;

// One box of the median cut: a run of distinct colours, and the widest of its
// channels with that channel's range, found once when the box is made.
struct Box {
    ColourIt begin, end;
    int channel = 0;
    int range = -1;
};

int Channel(QRgb c, int channel)
{
    return channel == 0 ? qRed(c) : channel == 1 ? qGreen(c) : qBlue(c);
}

Box MakeBox(ColourIt begin, ColourIt end)
{
    Box box{begin, end};
    int low[3] = {255, 255, 255}, high[3] = {0, 0, 0};
    for (auto it = begin; it != end; ++it) {
        for (int ch = 0; ch < 3; ++ch) {
            low[ch] = std::min(low[ch], Channel(it->rgb, ch));
            high[ch] = std::max(high[ch], Channel(it->rgb, ch));
        }
    }
    for (int ch = 0; ch < 3; ++ch) {
        if (high[ch] - low[ch] > box.range) {
            box.range = high[ch] - low[ch];
            box.channel = ch;
        }
    }
    return box;
}

// Median cut over the distinct colours, weighted by how often each occurs:
// the box of the widest range is cut on that channel where half its pixels
// lie below, until there are count boxes or no box has two colours. A cut
// sorts nothing: it counts the box's pixels per channel value and partitions.
// Returns the palette, each box's mean, and sets entryOfRank[rank] to the
// entry of each colour.
QList<QRgb> ReducedPalette(std::vector<Colour>& colours, int count, std::vector<uchar>& entryOfRank)
{
    std::vector<Box> boxes{MakeBox(colours.begin(), colours.end())};
    while (static_cast<int>(boxes.size()) < count) {
        int pick = -1, pickRange = 0;
        for (int b = 0; b < static_cast<int>(boxes.size()); ++b) {
            if (boxes[b].end - boxes[b].begin >= 2 && boxes[b].range > pickRange) {
                pick = b, pickRange = boxes[b].range;
            }
        }
        if (pick < 0) {
            break;
        }
        const Box box = boxes[pick];
        const int channel = box.channel;
        std::array<qint64, 256> weight{};
        qint64 total = 0;
        int low = 255, high = 0;
        for (auto it = box.begin; it != box.end; ++it) {
            const int value = Channel(it->rgb, channel);
            weight[static_cast<std::size_t>(value)] += it->count;
            total += it->count;
            low = std::min(low, value), high = std::max(high, value);
        }
        // The largest value up to which at most half the pixels lie, kept
        // within [low, high) so that both halves hold colours.
        int cut = low;
        qint64 seen = weight[static_cast<std::size_t>(low)];
        for (int v = low + 1; v < high && seen + weight[static_cast<std::size_t>(v)] <= total / 2; ++v) {
            seen += weight[static_cast<std::size_t>(v)];
            cut = v;
        }
        const auto split = std::partition(
            box.begin, box.end, [channel, cut](const Colour& c) { return Channel(c.rgb, channel) <= cut; });
        boxes[pick] = MakeBox(box.begin, split);
        boxes.push_back(MakeBox(split, box.end));
    }
    QList<QRgb> palette;
    entryOfRank.assign(colours.size(), 0);
    for (const Box& box : boxes) {
        double r = 0, g = 0, b = 0, n = 0;
        for (auto it = box.begin; it != box.end; ++it) {
            const double w = static_cast<double>(it->count);
            r += qRed(it->rgb) * w, g += qGreen(it->rgb) * w, b += qBlue(it->rgb) * w, n += w;
            entryOfRank[it->rank] = static_cast<uchar>(palette.size());
        }
        palette << qRgb(qRound(r / n), qRound(g / n), qRound(b / n));
    }
    return palette;
}

} // namespace

// The picture as an 8-bit indexed image of at most `colors` entries. Pixels of
// the transparent colour get an entry of their own with alpha 0; no other
// pixel is mapped to it. A picture of more colours than entries is reduced
// by median cut, each colour to the mean of its box. The pixels are sorted
// by colour once, with their places: the distinct colours are the runs, and
// each run's entry is written back to its places. Memory and time stay in
// proportion to the pixels, whatever their colours.
QImage Indexed(const QImage& source, int colors, std::optional<QRgb> transparent)
{
    const QImage image = source.convertToFormat(QImage::Format_RGB32);
    const int width = image.width();
    std::vector<quint64> placed; // colour in the high half, place in the low
    placed.reserve(static_cast<std::size_t>(width) * static_cast<std::size_t>(image.height()));
    for (int y = 0; y < image.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < width; ++x) {
            placed.push_back(quint64(line[x] | 0xFF000000u) << 32 | quint64(placed.size()));
        }
    }
    std::sort(placed.begin(), placed.end());
    const QRgb key = transparent ? (*transparent | 0xFF000000u) : 0;
    const auto colourAt = [&](std::size_t i) { return static_cast<QRgb>(placed[i] >> 32); };
    bool hasTransparent = false;
    std::vector<Colour> colours; // in the order of their values
    for (std::size_t i = 0; i < placed.size();) {
        std::size_t j = i;
        while (j < placed.size() && colourAt(j) == colourAt(i)) {
            ++j;
        }
        if (transparent && colourAt(i) == key) {
            hasTransparent = true;
        } else {
            colours.push_back(
                {colourAt(i), static_cast<quint32>(j - i), static_cast<quint32>(colours.size())});
        }
        i = j;
    }
    const int room = colors - (hasTransparent ? 1 : 0);

    std::vector<uchar> entryOfRank;
    QList<QRgb> palette;
    if (static_cast<int>(colours.size()) <= room) {
        for (const Colour& colour : colours) {
            entryOfRank.push_back(static_cast<uchar>(palette.size()));
            palette << colour.rgb;
        }
    } else {
        palette = ReducedPalette(colours, room, entryOfRank);
    }
    std::vector<Colour>().swap(colours);
    int transparentIndex = -1;
    if (hasTransparent) {
        transparentIndex = static_cast<int>(palette.size());
        palette << (*transparent & 0x00FFFFFFu); // alpha 0
    }
    if (palette.isEmpty()) {
        palette << qRgb(0, 0, 0);
    }

    QImage out(image.size(), QImage::Format_Indexed8);
    out.setColorTable(palette);
    uchar* bits = out.bits();
    const qsizetype stride = out.bytesPerLine();
    std::size_t rank = 0;
    for (std::size_t i = 0; i < placed.size();) {
        const QRgb colour = colourAt(i);
        const bool clear = transparent && colour == key;
        const auto entry = static_cast<uchar>(clear ? transparentIndex : entryOfRank[rank]);
        for (; i < placed.size() && colourAt(i) == colour; ++i) {
            const auto place = static_cast<qsizetype>(placed[i] & 0xFFFFFFFFu);
            bits[place / width * stride + place % width] = entry;
        }
        rank += clear ? 0 : 1;
    }
    return out;
}

} // namespace orvex::nconvert
