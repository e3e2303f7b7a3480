// SPDX-License-Identifier: GPL-3.0-or-later
// The layer guard (cmake/LayerGuard.cmake) on a small project of its own:
// three layers, low (no Qt), mid (Qt Core, Network and SerialPort only) and
// top (any Qt), each a folder with a library. Configuration passes while each
// layer keeps to its own, and fails, naming the file or the link, when one
// reaches up or uses Qt it may not.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "ScratchFiles.h"

namespace orvex::test {
namespace {

using scratch::RunProgram;
using scratch::ScratchDir;

// The project as it should be: each layer includes and links the one below
// it and the Qt it may use. Qt is stood in for by two targets whose include
// folders hold a header each.
std::string ProjectText(const std::string& extra)
{
    // The guard is included from the source tree and given each layer's Qt allowance, as NONE,
    // CORE or ALL. The fake Qt targets take their include folders from the scratch qt folder. A
    // case's extra lines come last, after the allowed links, so they add to the valid project and
    // do not replace it.
    return "cmake_minimum_required(VERSION 3.22)\n"
           "project(guard LANGUAGES NONE)\n"
           "include(" ORVEX_SOURCE_DIR "/cmake/LayerGuard.cmake)\n"
           "orvex_guard_layers(low NONE mid CORE top ALL)\n"
           "foreach(module Core Gui)\n"
           "  add_library(Qt6::${module} INTERFACE IMPORTED)\n"
           "  set_target_properties(Qt6::${module} PROPERTIES\n"
           "    INTERFACE_INCLUDE_DIRECTORIES ${CMAKE_SOURCE_DIR}/qt/Qt${module})\n"
           "endforeach()\n"
           "foreach(layer low mid top)\n"
           "  add_library(orvex_${layer} INTERFACE)\n"
           "endforeach()\n"
           "target_link_libraries(orvex_mid INTERFACE orvex_low Qt6::Core)\n"
           "target_link_libraries(orvex_top INTERFACE orvex_mid Qt6::Gui)\n" +
           extra;
}

// A case adds at most one file and some CMake lines. An empty refusal means configuration must
// pass; otherwise it must fail with every fragment in its message.
struct GuardCase {
    const char* name;
    const char* file;     // a file added to the project ("" for none)
    const char* contents; // its text
    const char* cmake;    // lines added to the project's CMakeLists.txt
    // Parts of the error configuration gives; none: it passes.
    std::vector<std::string> refusal;
};

class LayerGuardTest : public ::testing::TestWithParam<GuardCase> {};

TEST_P(LayerGuardTest, ConfigurationPassesOrNamesWhatReachesTooFar)
{
    const GuardCase& c = GetParam();
    // Each case gets its own scratch folder, so a file one case adds never reaches another.
    const ScratchDir dir;
    for (const char* folder : {"low", "mid", "top", "qt/QtCore", "qt/QtGui"})
        std::filesystem::create_directories(dir.path(folder));
    // The fake Qt headers are empty, since only their names and folders are used.
    dir.file("qt/QtCore/QString", "");
    dir.file("qt/QtCore/QTimer", "");
    dir.file("qt/QtGui/QColor", "");
    dir.file("low/Low.h", "#include <string>\n");
    // Mid.h includes with spaces after '#' and by the QtCore/ folder, and Top.h includes
    // qcustomplot.h. Because the first case passes, each of these forms must be accepted in a
    // layer that may use that Qt.
    dir.file("mid/Mid.h", "#include \"Low.h\"\n#include <QString>\n#  include <QtCore/QTimer>\n");
    dir.file("top/Top.h", "#include \"Mid.h\"\n#include <QColor>\n#include <qcustomplot.h>\n");
    // An empty file name, as in the link cases, adds no file.
    if (*c.file)
        dir.file(c.file, c.contents);
    dir.file("CMakeLists.txt", ProjectText(c.cmake));

    // CMake only configures here and builds nothing, so every refusal checked must come at
    // configure time.
    const auto r = RunProgram(ORVEX_CMAKE_COMMAND, {"-S", dir.dir(), "-B", dir.path("build")});
    // CMake breaks long messages into indented lines.
    std::string said;
    // Joins wrapped lines: each newline followed by two spaces becomes one space, so "low must
    // not\n  link Qt" reads "low must not link Qt". With i += 2 and the loop's ++i, all three
    // characters are skipped.
    for (std::size_t i = 0; i < r.err.size(); ++i) {
        if (r.err.compare(i, 3, "\n  ") == 0) {
            said += ' ';
            i += 2;
        } else {
            said += r.err[i];
        }
    }
    // When a case should pass, the joined stderr is printed if configuration fails, showing what
    // was refused.
    if (c.refusal.empty()) {
        EXPECT_EQ(r.exitCode, 0) << said;
        return;
    }
    // Each fragment is looked for on its own, so the message may hold other text between them.
    EXPECT_NE(r.exitCode, 0);
    for (const std::string& part : c.refusal)
        EXPECT_NE(said.find(part), std::string::npos) << "no '" << part << "' in: " << said;
}

// The last argument names each instance after its case, so gtest reports, for example,
// Cases/LayerGuardTest.ConfigurationPassesOrNamesWhatReachesTooFar/NoQtLayerLinksQt.
INSTANTIATE_TEST_SUITE_P(
    Cases, LayerGuardTest,
    ::testing::Values(GuardCase{"EachLayerKeepsToItsOwn", "", "", "", {}},
                      GuardCase{"NoQtLayerIncludesQt",
                                "low/Bad.h",
                                "#include <QString>\n",
                                "",
                                {"low must not include Qt: ", "low/Bad.h: QString"}},
                      GuardCase{"NoQtLayerIncludesQCustomPlot",
                                "low/Bad.cpp",
                                "#include \"qcustomplot.h\"\n",
                                "",
                                {"low must not include Qt: ", "low/Bad.cpp: qcustomplot.h"}},
                      GuardCase{
                          "CoreQtLayerIncludesQtGui",
                          "mid/Bad.h",
                          "#include <QColor>\n",
                          "",
                          {"mid may include no Qt but Core, Network, SerialPort: ", "mid/Bad.h: QColor"}},
                      GuardCase{"CoreQtLayerIncludesQtGuiByItsFolder",
                                "mid/Bad.cpp",
                                " # include <QtGui/QColor>\n",
                                "",
                                {"mid may include no Qt but", "mid/Bad.cpp: QtGui/QColor"}},
                      GuardCase{"LayerIncludesTheOneAbove",
                                "low/Bad.cpp",
                                "#include \"Mid.h\"\n",
                                "",
                                {"low must not include a header of mid, above it: ", "low/Bad.cpp: Mid.h"}},
                      GuardCase{"LayerIncludesTheTop",
                                "mid/Bad.h",
                                "#include \"Top.h\"\n",
                                "",
                                {"mid must not include a header of top, above it: ", "mid/Bad.h: Top.h"}},
                      GuardCase{"TwoLayersHoldOneHeaderName",
                                "top/Low.h",
                                "",
                                "",
                                {"Two layers hold a header called Low.h: low and top"}},
                      GuardCase{"NoQtLayerLinksQt",
                                "",
                                "",
                                "target_link_libraries(orvex_low INTERFACE Qt6::Core)\n",
                                {"low must not link Qt: orvex_low -> Qt6::Core"}},
                      GuardCase{"NoQtLayerLinksAQtLibraryFile",
                                "",
                                "",
                                "target_link_libraries(orvex_low INTERFACE /usr/lib/libQt6Core.so)\n",
                                {"low must not link Qt: orvex_low -> /usr/lib/libQt6Core.so"}},
                      GuardCase{"CoreQtLayerLinksQtGui",
                                "",
                                "",
                                "target_link_libraries(orvex_mid INTERFACE Qt6::Gui)\n",
                                {"mid may link no Qt but Core, Network, SerialPort: orvex_mid -> Qt6::Gui"}},
                      GuardCase{"CoreQtLayerLinksQtGuiThroughAnotherTarget",
                                "",
                                "",
                                "add_library(helper INTERFACE)\n"
                                "target_link_libraries(helper INTERFACE Qt6::Gui)\n"
                                "target_link_libraries(orvex_mid INTERFACE helper)\n",
                                {"mid may link no Qt but", "orvex_mid -> helper -> Qt6::Gui"}},
                      GuardCase{"LayerLinksTheOneAbove",
                                "",
                                "",
                                "target_link_libraries(orvex_low INTERFACE orvex_mid)\n",
                                {"low must not link mid, above it: orvex_low -> orvex_mid"}},
                      GuardCase{"LayerLinksTheTopForLinkingOnly",
                                "",
                                "",
                                "target_link_libraries(orvex_mid INTERFACE $<LINK_ONLY:orvex_top>)\n",
                                {"mid must not link top, above it: orvex_mid -> orvex_top"}}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace orvex::test
