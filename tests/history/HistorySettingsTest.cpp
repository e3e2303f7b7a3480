// SPDX-License-Identifier: GPL-3.0-or-later
// What the History window remembers: read back as written, stored as values,
// and a settings file it does not understand read as the defaults.
#include <gtest/gtest.h>

#include <QSettings>

#include "HistorySettings.h"
#include "ScratchFiles.h"

namespace orvex {
namespace {

using archive::HistoryPreset;
using archive::SeriesBy;
using scratch::ReadText;
using scratch::ScratchDir;

HistorySettings ReadFrom(const std::string& path)
{
    QSettings settings(QString::fromStdString(path), QSettings::IniFormat);
    return HistorySettings::Read(settings);
}

TEST(HistorySettingsTest, ReadsBackWhatItWroteAsValues)
{
    ScratchDir dir;
    const std::string path = dir.path("settings.ini");
    HistorySettings chosen;
    chosen.parameters = {11, 17, 40};
    chosen.by = SeriesBy::Transceiver;
    chosen.hidden[3] = true;
    chosen.preset = HistoryPreset::Custom;
    chosen.custom = {100000, 200000};
    {
        QSettings settings(QString::fromStdString(path), QSettings::IniFormat);
        chosen.write(settings);
    }
    const HistorySettings read = ReadFrom(path);
    EXPECT_EQ(read.parameters, chosen.parameters);
    EXPECT_EQ(read.by, chosen.by);
    EXPECT_EQ(read.hidden, chosen.hidden);
    EXPECT_EQ(read.preset, chosen.preset);
    EXPECT_EQ(read.custom, chosen.custom);
    // The file names what was chosen, not how the window words it.
    const std::string text = ReadText(path);
    for (const char* value :
         {"range=custom", "seriesBy=transceiver", "hidden=B1", "from=2000-01-02T03:46:40Z"})
        EXPECT_NE(text.find(value), std::string::npos) << value << " in\n" << text;

    // Each preset comes back as itself.
    for (const HistoryPreset preset :
         {HistoryPreset::LastPass, HistoryPreset::Last24Hours, HistoryPreset::Last7Days,
          HistoryPreset::Last30Days, HistoryPreset::Everything}) {
        chosen.preset = preset;
        {
            QSettings settings(QString::fromStdString(path), QSettings::IniFormat);
            chosen.write(settings);
        }
        EXPECT_EQ(ReadFrom(path).preset, preset) << static_cast<int>(preset);
    }
}

TEST(HistorySettingsTest, WhatItDoesNotUnderstandKeepsTheDefaults)
{
    struct Case {
        const char* name;
        const char* ini;
        std::vector<int> parameters;
        HistoryPreset preset;
    };
    const Case cases[] = {
        {"nothing stored", "", {kDefaultParameter}, HistoryPreset::Everything},
        {"parameters outside the catalogue",
         "parameters=0, 74, x, -3\n",
         {kDefaultParameter},
         HistoryPreset::Everything},
        {"the good ones kept, sorted, once",
         "parameters=40, 99, 11, 40\n",
         {11, 40},
         HistoryPreset::Everything},
        {"a range the window words", "range=Last 24 hours\n", {kDefaultParameter}, HistoryPreset::Everything},
        {"custom without times", "range=custom\n", {kDefaultParameter}, HistoryPreset::Everything},
        {"custom ending before it starts",
         "range=custom\nfrom=2026-03-02T10:00:00Z\nto=2026-03-02T09:00:00Z\n",
         {kDefaultParameter},
         HistoryPreset::Everything},
        {"custom with a time that is none",
         "range=custom\nfrom=yesterday\nto=2026-03-02T09:00:00Z\n",
         {kDefaultParameter},
         HistoryPreset::Everything},
        {"a preset", "range=7d\n", {kDefaultParameter}, HistoryPreset::Last7Days},
    };
    for (const Case& c : cases) {
        ScratchDir dir;
        const HistorySettings read =
            ReadFrom(dir.file("settings.ini", std::string("[history]\n") + c.ini + "seriesBy=antenna\n"));
        EXPECT_EQ(read.parameters, c.parameters) << c.name;
        EXPECT_EQ(read.preset, c.preset) << c.name;
        EXPECT_EQ(read.by, SeriesBy::Satellite) << c.name;
        EXPECT_EQ(read.hidden, std::vector<bool>(8, false)) << c.name;
    }
}

} // namespace
} // namespace orvex
