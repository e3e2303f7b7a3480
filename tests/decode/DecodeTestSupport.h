// Running orvex-decode (and orvex-sim, to make inputs) as programs, and
// reading what they wrote: lines, CSV, the simulator's truth file.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

extern char** environ;

namespace orvex::decodetest {

using Bytes = std::vector<std::uint8_t>;

inline const std::string kDecoder = ORVEX_BIN_DIR "/orvex-decode";
inline const std::string kSimulator = ORVEX_BIN_DIR "/orvex-sim";

inline std::string Example(const std::string& name)
{
    return std::string(ORVEX_SOURCE_DIR) + "/examples/" + name;
}

inline Bytes ReadBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline std::string ReadText(const std::string& path)
{
    const Bytes bytes = ReadBytes(path);
    return std::string(bytes.begin(), bytes.end());
}

// A fresh directory per test, removed afterwards.
class ScratchDir {
public:
    ScratchDir()
    {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        std::string name = std::string("orvex-decode-") + (info ? info->test_suite_name() : "x") + "-" +
                           (info ? info->name() : "y") + "-" + std::to_string(std::random_device{}());
        for (char& c : name)
            if (c == '/')
                c = '_';
        m_path = std::filesystem::temp_directory_path() / name;
        std::filesystem::create_directories(m_path);
    }
    ~ScratchDir()
    {
        std::error_code ec;
        std::filesystem::remove_all(m_path, ec);
    }
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;

    std::string path(const std::string& name) const { return (m_path / name).string(); }
    std::string file(const std::string& name, const Bytes& bytes) const
    {
        const std::string p = path(name);
        std::ofstream out(p, std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        return p;
    }
    std::string copy(const std::string& from, const std::string& name) const
    {
        return file(name, ReadBytes(from));
    }

private:
    std::filesystem::path m_path;
};

struct RunResult {
    int exitCode = -1;
    std::string out;
    std::string err;
};

// Runs program with args (no shell), standard output and error caught in
// files of a scratch directory of its own.
inline RunResult RunProgram(const std::string& program, const std::vector<std::string>& args)
{
    static int runs = 0;
    const auto base = std::filesystem::temp_directory_path() /
                      ("orvex-decode-run-" + std::to_string(::getpid()) + "-" + std::to_string(++runs));
    const std::string outPath = base.string() + ".out";
    const std::string errPath = base.string() + ".err";

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    std::vector<std::string> all{program};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& a : all)
        argv.push_back(a.data());
    argv.push_back(nullptr);

    RunResult result;
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) {
        ADD_FAILURE() << "cannot start " << program << ": " << spawned;
        return result;
    }
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    result.out = ReadText(outPath);
    result.err = ReadText(errPath);
    std::filesystem::remove(outPath);
    std::filesystem::remove(errPath);
    return result;
}

inline RunResult Decode(const std::vector<std::string>& args)
{
    return RunProgram(kDecoder, args);
}

// The output of a run that must succeed.
inline std::string DecodeOk(const std::vector<std::string>& args)
{
    const RunResult r = Decode(args);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.err, "");
    return r.out;
}

// Lines ended by LF; a text that does not end in LF fails the test.
inline std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    if (text.empty())
        return lines;
    EXPECT_EQ(text.back(), '\n') << "the last line has no LF";
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t lf = text.find('\n', start);
        const std::size_t end = lf == std::string::npos ? text.size() : lf;
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

using CsvRow = std::vector<std::string>;

// RFC 4180 records with LF line ends; fields in double quotes may hold
// commas, quotes (doubled) and line ends.
inline std::vector<CsvRow> ParseCsv(const std::string& text)
{
    std::vector<CsvRow> rows;
    CsvRow row;
    std::string field;
    bool quoted = false;
    bool any = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (quoted) {
            if (c == '"' && i + 1 < text.size() && text[i + 1] == '"') {
                field += '"';
                ++i;
            } else if (c == '"') {
                quoted = false;
            } else {
                field += c;
            }
            continue;
        }
        any = true;
        if (c == '"' && field.empty()) {
            quoted = true;
        } else if (c == ',') {
            row.push_back(field);
            field.clear();
        } else if (c == '\n') {
            row.push_back(field);
            rows.push_back(row);
            row.clear();
            field.clear();
            any = false;
        } else {
            field += c;
        }
    }
    EXPECT_FALSE(quoted) << "unterminated quoted field";
    EXPECT_FALSE(any) << "the last CSV record has no LF";
    return rows;
}

// One row of the simulator's truth CSV: what each simulated frame holds.
struct TruthRow {
    std::string kind; // "eps" or "adcs"
    std::string source;
    std::string time;
    std::vector<std::string> values; // parameter k at values[k - 1]; empty for the other kind
};

struct Truth {
    CsvRow header; // frame,kind,source,raw_time,time, then parameters 1 to 73
    std::vector<TruthRow> rows;

    std::vector<TruthRow> of(const std::string& kind, const std::string& source = "") const
    {
        std::vector<TruthRow> out;
        for (const TruthRow& row : rows)
            if (row.kind == kind && (source.empty() || row.source == source))
                out.push_back(row);
        return out;
    }
};

inline Truth ReadTruth(const std::string& path)
{
    const auto csv = ParseCsv(ReadText(path));
    Truth truth;
    if (csv.empty()) {
        ADD_FAILURE() << "empty truth file " << path;
        return truth;
    }
    truth.header = csv.front();
    for (std::size_t i = 1; i < csv.size(); ++i) {
        const CsvRow& cells = csv[i];
        if (cells.size() != 5 + 73) {
            ADD_FAILURE() << "truth row with " << cells.size() << " cells";
            continue;
        }
        truth.rows.push_back({cells[1], cells[2], cells[4], CsvRow(cells.begin() + 5, cells.end())});
    }
    return truth;
}

} // namespace orvex::decodetest
