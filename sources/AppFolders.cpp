// SPDX-License-Identifier: GPL-3.0-or-later
#include "AppFolders.h"

#include <unistd.h>

#include <array>
#include <cstdlib>

#include "FileSelection.h"

namespace orvex {

namespace {

std::string Environment(const char* name)
{
    // An unset variable and one set to the empty string both come back empty, so callers treat the
    // two alike.
    const char* value = std::getenv(name);
    return value ? std::string(value) : std::string();
}

// The XDG base folder named by variable when it is absolute, else the one
// under the home folder; empty when neither is known.
std::string XdgFolder([[maybe_unused]] const char* variable, [[maybe_unused]] const char* underHome)
{
#if defined(_WIN32)
    return Environment("APPDATA");
#else
    // A relative value is passed over for the home fallback. For example, with XDG_CONFIG_HOME
    // unset or relative and HOME=/home/u, the result is /home/u/.config.
    if (const std::string folder = Environment(variable); !folder.empty() && folder.front() == '/')
        return folder;
    const std::string home = Environment("HOME");
    return home.empty() ? std::string() : JoinPath(home, underHome);
#endif
}

std::string ApplicationFolderIn(const std::string& base)
{
    // An unknown base stays empty rather than becoming a bare, relative application folder name.
    return base.empty() ? std::string() : JoinPath(base, kApplicationFolderName);
}

} // namespace

std::string UserConfigurationDirectory()
{
    return ApplicationFolderIn(XdgFolder("XDG_CONFIG_HOME", ".config"));
}

std::string UserDataDirectory()
{
    return ApplicationFolderIn(XdgFolder("XDG_DATA_HOME", ".local/share"));
}

std::string RunningProgramDirectory()
{
#if defined(__linux__)
    std::array<char, 4096> path{};
    // readlink adds no terminating null, so the string is built from the length it returns; one
    // byte of the buffer is held back.
    const ssize_t size = ::readlink("/proc/self/exe", path.data(), path.size() - 1);
    if (size <= 0)
        return {};
    return ParentDirectory(std::string(path.data(), static_cast<std::size_t>(size)));
#else
    return {};
#endif
}

std::string ParentDirectory(const std::string& path)
{
    std::string folder = path;
    // Trailing separators go first, but never the last character: "/usr/bin/" becomes "/usr/bin"
    // and then gives "/usr", while "/" stays "/".
    while (folder.size() > 1 && folder.back() == kNativePathSeparator)
        folder.pop_back();
    const auto slash = folder.find_last_of(kNativePathSeparator);
    if (slash == std::string::npos)
        return ".";
    // A separator at index 0 means the path sits right under the root, so "/x" gives "/" rather
    // than an empty string.
    return slash == 0 ? folder.substr(0, 1) : folder.substr(0, slash);
}

} // namespace orvex
