// SPDX-License-Identifier: GPL-3.0-or-later
// Files and programs for the tests: a fresh directory per test, whole-file
// reads, and running one of our programs (never through a shell) with its
// output and exit status caught.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace orvex::scratch {

using Bytes = std::vector<std::uint8_t>;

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
        std::string name = std::string("orvex-test-") + (info ? info->test_suite_name() : "x") + "-" +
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

    // A path in the directory; nothing is created there.
    std::string path(const std::string& name) const { return (m_path / name).string(); }
    std::string missing(const std::string& name) const { return path(name); }
    std::string dir() const { return m_path.string(); }

    // Writes a file and returns its path.
    std::string file(const std::string& name, const Bytes& bytes) const
    {
        const std::string p = path(name);
        std::ofstream out(p, std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        return p;
    }
    std::string file(const std::string& name, const std::string& text) const
    {
        return file(name, Bytes(text.begin(), text.end()));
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

// How a program is run besides its arguments.
struct RunOptions {
    // Standard output goes to this existing file (a device such as /dev/full)
    // instead of being caught; out stays empty then.
    std::string stdoutTo;
    // Variables removed from the environment.
    std::vector<std::string> unset;
    // When set: a run still going after this long is killed, and its exit
    // code is -2.
    std::chrono::milliseconds limit{0};
};

// Starts program with args, standard output and error written to outPath
// (or options.stdoutTo) and errPath; its process id, or -1 when it could not
// be started.
inline pid_t SpawnProgram(const std::string& program, const std::vector<std::string>& args,
                          const std::string& outPath, const std::string& errPath,
                          const RunOptions& options = {})
{
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (options.stdoutTo.empty())
        posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    else
        posix_spawn_file_actions_addopen(&actions, 1, options.stdoutTo.c_str(), O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    std::vector<std::string> variables;
    for (char** v = environ; *v; ++v) {
        const std::string variable = *v;
        bool keep = true;
        for (const std::string& name : options.unset)
            keep = keep && variable.rfind(name + "=", 0) != 0;
        if (keep)
            variables.push_back(variable);
    }
    std::vector<char*> envp;
    for (std::string& v : variables)
        envp.push_back(v.data());
    envp.push_back(nullptr);
    std::vector<std::string> all{program};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& a : all)
        argv.push_back(a.data());
    argv.push_back(nullptr);

    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) {
        ADD_FAILURE() << "cannot start " << program << ": " << spawned;
        return -1;
    }
    return pid;
}

// Runs program with args, standard output and error caught in files.
inline RunResult RunProgram(const std::string& program, const std::vector<std::string>& args,
                            const RunOptions& options = {})
{
    static int runs = 0;
    const auto base = std::filesystem::temp_directory_path() /
                      ("orvex-test-run-" + std::to_string(::getpid()) + "-" + std::to_string(++runs));
    const std::string outPath = base.string() + ".out";
    const std::string errPath = base.string() + ".err";
    RunResult result;
    const pid_t pid = SpawnProgram(program, args, outPath, errPath, options);
    if (pid < 0)
        return result;
    int status = 0;
    bool killed = false;
    bool ended = false;
    if (options.limit.count() > 0) {
        const auto end = std::chrono::steady_clock::now() + options.limit;
        while (!ended && !killed) {
            ended = ::waitpid(pid, &status, WNOHANG) == pid;
            if (!ended && std::chrono::steady_clock::now() >= end) {
                ::kill(pid, SIGKILL);
                killed = true;
            } else if (!ended) {
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
        }
    }
    while (!ended && ::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    result.exitCode = killed ? -2 : WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    result.out = ReadText(outPath);
    result.err = ReadText(errPath);
    std::filesystem::remove(outPath);
    std::filesystem::remove(errPath);
    return result;
}

} // namespace orvex::scratch
