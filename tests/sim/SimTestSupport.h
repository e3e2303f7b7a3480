// Running the simulator from tests and reading what it wrote.
#pragma once

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace orvex::simtest {

using Bytes = std::vector<std::uint8_t>;

inline const std::string kSimulator = ORVEX_BIN_DIR "/orvex-sim";
inline const std::string kDecoder = ORVEX_BIN_DIR "/orvex-decode";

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
        std::string name = std::string("orvex-sim-") + (info ? info->name() : "x") + "-" +
                           std::to_string(std::random_device{}());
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
    std::string path(const std::string& name) const { return (m_path / name).string(); }

private:
    std::filesystem::path m_path;
};

struct RunResult {
    int exitCode = -1;
    std::string out;
    std::string err;
};

inline std::string Quote(const std::string& text)
{
    std::string q = "'";
    for (const char c : text)
        q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

// Runs program with the arguments (each quoted for the shell), capturing
// standard output and standard error in files of dir.
inline RunResult RunProgram(const ScratchDir& dir, const std::string& program, const std::vector<std::string>& args)
{
    std::string command = Quote(program);
    for (const auto& arg : args)
        command += " " + Quote(arg);
    const std::string out = dir.path("run.out");
    const std::string err = dir.path("run.err");
    command += " >" + Quote(out) + " 2>" + Quote(err);
    const int status = std::system(command.c_str());
    RunResult result;
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    result.out = ReadText(out);
    result.err = ReadText(err);
    return result;
}

// One row of the simulator's truth CSV.
struct TruthRow {
    std::string kind;  // "eps" or "adcs"
    int source = 0;
    std::uint32_t rawTime = 0;
    std::string time;
    std::vector<std::string> cells;  // parameter k at cells[k - 1]; empty for the other kind
};

inline std::vector<std::string> SplitCsvLine(const std::string& line)
{
    std::vector<std::string> cells;
    std::string cell;
    for (const char c : line) {
        if (c == ',') {
            cells.push_back(cell);
            cell.clear();
        } else {
            cell += c;
        }
    }
    cells.push_back(cell);
    return cells;
}

inline std::vector<TruthRow> ReadTruth(const std::string& path)
{
    std::istringstream in(ReadText(path));
    std::string line;
    std::vector<TruthRow> rows;
    std::getline(in, line);  // header
    while (std::getline(in, line)) {
        const auto cells = SplitCsvLine(line);
        if (cells.size() != 5 + 73) {
            ADD_FAILURE() << "truth row with " << cells.size() << " cells: " << line;
            continue;
        }
        TruthRow row;
        row.kind = cells[1];
        row.source = std::stoi(cells[2]);
        row.rawTime = static_cast<std::uint32_t>(std::stoul(cells[3]));
        row.time = cells[4];
        row.cells.assign(cells.begin() + 5, cells.end());
        rows.push_back(row);
    }
    return rows;
}

}  // namespace orvex::simtest
