// SPDX-License-Identifier: GPL-3.0-or-later
// nconvert: turns the window's screenshot bitmaps into indexed PNG files.
//
//   nconvert -out png -transpcolor R G B -colors N -quiet -D FILE...
//
// Each FILE is read, reduced to at most N colours (exactly, when it has no
// more), the colour R G B is made fully transparent, and FILE's name with the
// extension ".png" is written next to it; an earlier PNG of that name is
// replaced: the PNG goes to a temporary file in that folder that is then renamed
// over the name, so a link at the name is replaced, never written through.
// -D deletes FILE once its PNG is complete and renamed; a FILE that failed is
// kept. Only regular files are read; a bitmap whose pixel data is shorter than
// its header says, or whose size exceeds 16384 x 16384, is refused.
// -quiet prints nothing on success; errors are always written to stderr.
// Exit status: 0 when every file was converted, 1 when one failed, 2 for a
// command line that cannot be understood (one line saying what is wrong).
#include <algorithm>
#include <array>
#include <cstdio>
#include <optional>
#include <span>
#include <vector>

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QStringList>

#include "ArgumentError.h"
#include "BitmapCheck.h"
#include "SafeFiles.h"
#include "orvex_version.h"

namespace {

struct Options {
    std::optional<QRgb> transparent;
    int colors = 256;
    bool quiet = false;
    bool deleteInput = false;
    QStringList files;
};

// What the command line asks for besides converting.
enum class Request { Convert, Help, Version };

constexpr int kExitOk = 0;
constexpr int kExitFailed = 1;

using orvex::nconvert::BitmapProblem;
using orvex::nconvert::kMaxSide;

constexpr const char* kHelp =
    R"(Usage: nconvert -out png [-transpcolor R G B] [-colors N] [-quiet] [-D] FILE...

Turns each bitmap FILE into an indexed PNG of the same name with the extension
.png, next to FILE; an earlier PNG of that name is replaced. The screenshot
button of orvex-telemetry starts it after saving the window as a bitmap.

  -out png              the output format; only png is written (required)
  -transpcolor R G B    make the colour R G B (0-255 each) fully transparent
  -colors N             at most N colours, 2 to 256 (default 256)
  -quiet                print nothing when a file was converted
  -D                    delete FILE once its PNG is written (never on failure)
  -h, --help            show this help
      --version         show the version

Exit status: 0 when every file was converted, 1 when one failed, 2 for bad
arguments.
)";

void PrintError(const QString& text)
{
    std::fprintf(stderr, "nconvert: %s\n", text.toLocal8Bit().constData());
}

// The whole number after args[i], from low to high, as a user writes it
// ("16", "16.", "16.0"); steps i over it. Otherwise throws ArgumentError
// with message, about option.
int TakeWholeNumber(const QStringList& args, int& i, int low, int high, const std::string& option,
                    const char* message)
{
    const auto value =
        i + 1 < args.size() ? orvex::ReadWholeNumber(args[i + 1].toStdString(), low, high) : std::nullopt;
    if (!value) {
        throw orvex::ArgumentError(message, option);
    }
    ++i;
    return static_cast<int>(*value);
}

// The options; throws ArgumentError for a command line that cannot be
// understood. --help and --version anywhere win over everything else.
Options ParseArguments(const QStringList& args, Request& request)
{
    Options options;
    bool formatGiven = false;
    request = Request::Convert;
    for (int i = 1; i < args.size(); ++i) {
        const QString& arg = args[i];
        if (arg == QLatin1String("--help") || arg == QLatin1String("-h") || arg == QLatin1String("-help")) {
            request = Request::Help;
            return options;
        }
        if (arg == QLatin1String("--version")) {
            request = Request::Version;
            return options;
        }
    }
    for (int i = 1; i < args.size(); ++i) {
        const QString& arg = args[i];
        if (arg == QLatin1String("-out")) {
            if (i + 1 >= args.size() || args[i + 1].compare(QLatin1String("png"), Qt::CaseInsensitive) != 0) {
                throw orvex::ArgumentError("-out: only png can be written", "-out");
            }
            formatGiven = true;
            ++i;
        } else if (arg == QLatin1String("-transpcolor")) {
            constexpr const char* kMessage = "-transpcolor needs three numbers from 0 to 255";
            const int r = TakeWholeNumber(args, i, 0, 255, "-transpcolor", kMessage);
            const int g = TakeWholeNumber(args, i, 0, 255, "-transpcolor", kMessage);
            const int b = TakeWholeNumber(args, i, 0, 255, "-transpcolor", kMessage);
            options.transparent = qRgb(r, g, b);
        } else if (arg == QLatin1String("-colors")) {
            options.colors =
                TakeWholeNumber(args, i, 2, 256, "-colors", "-colors needs a number from 2 to 256");
        } else if (arg == QLatin1String("-quiet")) {
            options.quiet = true;
        } else if (arg == QLatin1String("-D")) {
            options.deleteInput = true;
        } else if (arg.startsWith(QLatin1Char('-')) && arg.size() > 1) {
            const std::string name = arg.toLocal8Bit().toStdString();
            throw orvex::ArgumentError("unknown option " + name, name);
        } else {
            options.files << arg;
        }
    }
    if (!formatGiven) {
        throw orvex::ArgumentError("-out png is required", "-out");
    }
    if (options.files.isEmpty()) {
        throw orvex::ArgumentError("no input file");
    }
    return options;
}

QString OutputPath(const QString& input)
{
    const QFileInfo info(input);
    QString name = info.fileName();
    const auto dot = name.lastIndexOf(QLatin1Char('.'));
    if (dot > 0) {
        name.truncate(dot);
    }
    return info.dir().filePath(name + QStringLiteral(".png"));
}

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

// The first kHeaderBytes of an input opened as a regular file, then the
// rest once the header says it is a picture this converter takes: a file of
// another kind, or a bitmap whose header asks for too much, is refused
// before the rest is read.
QImage ReadPicture(const QString& input)
{
    const std::string inputPath = QFile::encodeName(input).toStdString();
    orvex::InputFile file(inputPath);
    const auto fail = [&](const QString& why) {
        PrintError(QStringLiteral("cannot read %1: %2").arg(input, why));
        return QImage();
    };
    if (!file.isOpen()) {
        return fail(QString::fromLocal8Bit(file.error()));
    }
    const auto size = static_cast<qint64>(file.size());
    if (size > orvex::nconvert::kMaxInputBytes) {
        return fail(QStringLiteral("%1 bytes is more than a picture of %2 x %2 pixels holds")
                        .arg(size)
                        .arg(kMaxSide));
    }
    // The header first, into a buffer of its own size; the whole file only
    // once the header is a picture's.
    QByteArray bytes(std::min(size, orvex::nconvert::kHeaderBytes), Qt::Uninitialized);
    const auto readUpTo = [&](qint64 from, qint64 to) {
        while (from < to) {
            const std::size_t n = file.read(std::span(reinterpret_cast<std::uint8_t*>(bytes.data()) + from,
                                                      static_cast<std::size_t>(to - from)));
            if (n == 0) {
                break;
            }
            from += static_cast<qint64>(n);
        }
        return from;
    };
    const qint64 header = readUpTo(0, bytes.size());
    if (!file.error().empty()) {
        return fail(QString::fromLocal8Bit(file.error()));
    }
    bytes.truncate(header);
    if (const QString problem = BitmapProblem(bytes, size); !problem.isEmpty()) {
        return fail(problem);
    }
    {
        QBuffer probe(&bytes);
        probe.open(QIODevice::ReadOnly);
        if (QImageReader::imageFormat(&probe).isEmpty()) {
            return fail(QStringLiteral("Unsupported image format"));
        }
    }
    bytes.resize(size);
    bytes.truncate(readUpTo(header, size));
    if (!file.error().empty()) {
        return fail(QString::fromLocal8Bit(file.error()));
    }
    if (file.changedWhileRead()) {
        PrintError(QStringLiteral("%1 changed while it was read; it is kept").arg(input));
        return {};
    }
    QBuffer source(&bytes);
    source.open(QIODevice::ReadOnly);
    QImageReader reader(&source);
    const QSize pictureSize = reader.size();
    if (pictureSize.width() > kMaxSide || pictureSize.height() > kMaxSide) {
        return fail(QStringLiteral("%1 x %2 pixels is larger than %3 x %3")
                        .arg(pictureSize.width())
                        .arg(pictureSize.height())
                        .arg(kMaxSide));
    }
    const QImage image = reader.read();
    if (image.isNull()) {
        return fail(reader.errorString());
    }
    return image;
}

bool Convert(const QString& input, const Options& options)
{
    const std::string inputPath = QFile::encodeName(input).toStdString();
    const QImage image = ReadPicture(input);
    if (image.isNull()) {
        return false;
    }
    const QString output = OutputPath(input);
    const std::string outputPath = QFile::encodeName(output).toStdString();
    if (QFileInfo(output).absoluteFilePath() == QFileInfo(input).absoluteFilePath() ||
        orvex::SameFile(inputPath, outputPath)) {
        PrintError(QStringLiteral("%1 would be written over itself").arg(input));
        return false;
    }
    const QImage indexed = Indexed(image, options.colors, options.transparent);
    QByteArray png;
    QBuffer pngBuffer(&png);
    pngBuffer.open(QIODevice::WriteOnly);
    if (!indexed.save(&pngBuffer, "PNG")) {
        PrintError(QStringLiteral("cannot write %1: the PNG could not be made").arg(output));
        return false;
    }
    const std::string written = orvex::WriteFileReplacing(
        outputPath, std::string_view(png.constData(), static_cast<std::size_t>(png.size())));
    if (!written.empty()) {
        PrintError(QStringLiteral("cannot write %1").arg(QString::fromLocal8Bit(written)));
        return false;
    }
    if (options.deleteInput && !QFile::remove(input)) {
        PrintError(QStringLiteral("%1 written, but %2 could not be deleted").arg(output, input));
        return false;
    }
    if (!options.quiet) {
        std::printf("%s -> %s\n", input.toLocal8Bit().constData(), output.toLocal8Bit().constData());
    }
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    // For the arguments in the system's encoding; BMP and PNG need no plug-in.
    QCoreApplication app(argc, argv);
    Request request = Request::Convert;
    std::optional<Options> options;
    try {
        options = ParseArguments(QCoreApplication::arguments(), request);
    } catch (const orvex::ArgumentError& e) {
        return orvex::ReportArgumentError("nconvert", e.what());
    }
    if (request == Request::Help) {
        std::fputs(kHelp, stdout);
        return kExitOk;
    }
    if (request == Request::Version) {
        std::printf("%s\n", orvex::ToolVersionLine("nconvert").c_str());
        return kExitOk;
    }
    bool allConverted = true;
    for (const QString& file : options->files) {
        allConverted = Convert(file, *options) && allConverted;
    }
    return allConverted ? kExitOk : kExitFailed;
}
