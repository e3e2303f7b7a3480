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
#include <cstdio>
#include <optional>
#include <vector>

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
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

// One box of the median cut: a run of distinct colours with their pixel counts.
struct Box {
    std::vector<std::pair<QRgb, qint64>>::iterator begin, end;
};

int Channel(QRgb c, int channel)
{
    return channel == 0 ? qRed(c) : channel == 1 ? qGreen(c) : qBlue(c);
}

// Median cut over the distinct colours, weighted by how often each occurs.
QList<QRgb> ReducedPalette(std::vector<std::pair<QRgb, qint64>>& colours, int count)
{
    std::vector<Box> boxes{{colours.begin(), colours.end()}};
    const auto widest = [](const Box& box, int& channel) {
        int best = -1;
        for (int ch = 0; ch < 3; ++ch) {
            int low = 255, high = 0;
            for (auto it = box.begin; it != box.end; ++it) {
                low = std::min(low, Channel(it->first, ch));
                high = std::max(high, Channel(it->first, ch));
            }
            if (high - low > best) {
                best = high - low;
                channel = ch;
            }
        }
        return best;
    };
    while (static_cast<int>(boxes.size()) < count) {
        int pick = -1, pickChannel = 0, pickRange = 0;
        for (int b = 0; b < static_cast<int>(boxes.size()); ++b) {
            if (boxes[b].end - boxes[b].begin < 2) {
                continue;
            }
            int channel = 0;
            const int range = widest(boxes[b], channel);
            if (range > pickRange) {
                pick = b, pickChannel = channel, pickRange = range;
            }
        }
        if (pick < 0) {
            break;
        }
        Box box = boxes[pick];
        std::sort(box.begin, box.end, [pickChannel](const auto& a, const auto& b) {
            return Channel(a.first, pickChannel) < Channel(b.first, pickChannel);
        });
        qint64 total = 0;
        for (auto it = box.begin; it != box.end; ++it) {
            total += it->second;
        }
        qint64 seen = 0;
        auto split = box.begin;
        while (split + 1 < box.end && seen + split->second <= total / 2) {
            seen += split->second;
            ++split;
        }
        if (split == box.begin) {
            ++split;
        }
        boxes[pick] = {box.begin, split};
        boxes.push_back({split, box.end});
    }
    QList<QRgb> palette;
    for (const Box& box : boxes) {
        double r = 0, g = 0, b = 0, n = 0;
        for (auto it = box.begin; it != box.end; ++it) {
            const double w = static_cast<double>(it->second);
            r += qRed(it->first) * w, g += qGreen(it->first) * w, b += qBlue(it->first) * w, n += w;
        }
        palette << qRgb(qRound(r / n), qRound(g / n), qRound(b / n));
    }
    return palette;
}

// The picture as an 8-bit indexed image of at most `colors` entries. Pixels of
// the transparent colour get an entry of their own with alpha 0; no other
// pixel is mapped to it.
QImage Indexed(const QImage& source, int colors, std::optional<QRgb> transparent)
{
    const QImage image = source.convertToFormat(QImage::Format_RGB32);
    QHash<QRgb, qint64> counts;
    for (int y = 0; y < image.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            ++counts[line[x] | 0xFF000000u];
        }
    }
    const bool hasTransparent = transparent && counts.contains(*transparent | 0xFF000000u);
    std::vector<std::pair<QRgb, qint64>> colours;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
        if (!(hasTransparent && it.key() == (*transparent | 0xFF000000u))) {
            colours.emplace_back(it.key(), it.value());
        }
    }
    std::sort(colours.begin(), colours.end());
    const int room = colors - (hasTransparent ? 1 : 0);

    QList<QRgb> palette;
    if (static_cast<int>(colours.size()) <= room) {
        for (const auto& [colour, count] : colours) {
            palette << colour;
        }
    } else {
        palette = ReducedPalette(colours, room);
    }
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
    QHash<QRgb, uchar> lookup;
    for (int y = 0; y < image.height(); ++y) {
        const auto* in = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        uchar* line = out.scanLine(y);
        for (int x = 0; x < image.width(); ++x) {
            const QRgb pixel = in[x] | 0xFF000000u;
            auto found = lookup.constFind(pixel);
            if (found == lookup.constEnd()) {
                int best = 0;
                if (hasTransparent && pixel == (*transparent | 0xFF000000u)) {
                    best = transparentIndex;
                } else {
                    long bestDistance = -1;
                    for (int i = 0; i < palette.size(); ++i) {
                        if (i == transparentIndex) {
                            continue;
                        }
                        const long dr = qRed(pixel) - qRed(palette[i]);
                        const long dg = qGreen(pixel) - qGreen(palette[i]);
                        const long db = qBlue(pixel) - qBlue(palette[i]);
                        const long distance = dr * dr + dg * dg + db * db;
                        if (bestDistance < 0 || distance < bestDistance) {
                            bestDistance = distance, best = i;
                        }
                    }
                }
                found = lookup.insert(pixel, static_cast<uchar>(best));
            }
            line[x] = *found;
        }
    }
    return out;
}

bool Convert(const QString& input, const Options& options)
{
    const std::string inputPath = QFile::encodeName(input).toStdString();
    if (const qint64 size = QFileInfo(input).size();
        QFileInfo(input).isFile() && size > orvex::nconvert::kMaxInputBytes) {
        PrintError(QStringLiteral("cannot read %1: %2 bytes is more than a picture of %3 x %3 pixels holds")
                       .arg(input)
                       .arg(size)
                       .arg(kMaxSide));
        return false;
    }
    const orvex::InputRead read = orvex::ReadInputFile(inputPath);
    if (!read.bytes) {
        PrintError(QStringLiteral("cannot read %1: %2").arg(input, QString::fromLocal8Bit(read.error)));
        return false;
    }
    if (read.changed) {
        PrintError(QStringLiteral("%1 changed while it was read; it is kept").arg(input));
        return false;
    }
    const QByteArray bytes(reinterpret_cast<const char*>(read.bytes->data()),
                           static_cast<qsizetype>(read.bytes->size()));
    if (const QString problem = BitmapProblem(bytes); !problem.isEmpty()) {
        PrintError(QStringLiteral("cannot read %1: %2").arg(input, problem));
        return false;
    }
    QBuffer source;
    source.setData(bytes);
    source.open(QIODevice::ReadOnly);
    QImageReader reader(&source);
    const QSize size = reader.size();
    if (size.width() > kMaxSide || size.height() > kMaxSide) {
        PrintError(QStringLiteral("cannot read %1: %2 x %3 pixels is larger than %4 x %4")
                       .arg(input)
                       .arg(size.width())
                       .arg(size.height())
                       .arg(kMaxSide));
        return false;
    }
    const QImage image = reader.read();
    if (image.isNull()) {
        PrintError(QStringLiteral("cannot read %1: %2").arg(input, reader.errorString()));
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
