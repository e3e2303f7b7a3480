// SPDX-License-Identifier: GPL-3.0-or-later
#include "HistorySettings.h"

#include <QSettings>
#include <QStringList>

#include <algorithm>
#include <array>
#include <optional>
#include <utility>

#include "ArchiveImport.h"
#include "IsoTime.h"
#include "OutputWriters.h"

namespace orvex {

using archive::HistoryPreset;
using archive::SeriesBy;

namespace {

// Read and write both enter and leave this group, so every key below is stored under "history".
constexpr const char* kGroup = "history";

// The stored form of each range: what it is, not what the menu says.
const std::array<std::pair<HistoryPreset, QLatin1String>, 6> kPresetTokens{{
    {HistoryPreset::LastPass, QLatin1String("last-pass")},
    {HistoryPreset::Last24Hours, QLatin1String("24h")},
    {HistoryPreset::Last7Days, QLatin1String("7d")},
    {HistoryPreset::Last30Days, QLatin1String("30d")},
    {HistoryPreset::Everything, QLatin1String("all")},
    {HistoryPreset::Custom, QLatin1String("custom")},
}};

// Turns a stored value into text and parses it as an ISO time; a missing key or a text that
// ParseIsoTime rejects gives no value.
std::optional<MissionTime> TimeOf(const QVariant& value)
{
    return ParseIsoTime(value.toString().toStdString());
}

} // namespace

// Starts from the struct's defaults, and each key replaces a default only when it is understood.
HistorySettings HistorySettings::Read(QSettings& settings)
{
    HistorySettings read;
    settings.beginGroup(QLatin1String(kGroup));
    std::vector<int> parameters;
    // Non-numbers, indices that IsParameterIndex rejects, and repeats are dropped, then the rest
    // is sorted: for example "12","x","3","12" becomes {3, 12}.
    for (const QString& text : settings.value(QStringLiteral("parameters")).toStringList()) {
        bool number = false;
        const int p = text.toInt(&number);
        if (number && IsParameterIndex(p) &&
            std::find(parameters.begin(), parameters.end(), p) == parameters.end())
            parameters.push_back(p);
    }
    std::sort(parameters.begin(), parameters.end());
    // An empty result keeps the default list, so settings never leave the window with no
    // parameter.
    if (!parameters.empty())
        read.parameters = parameters;
    // Only the exact text "transceiver" switches away from the Satellite default.
    if (settings.value(QStringLiteral("seriesBy")).toString() == QLatin1String("transceiver"))
        read.by = SeriesBy::Transceiver;
    const QStringList hidden = settings.value(QStringLiteral("hidden")).toStringList();
    // Hidden series are stored by name, so read.by must be settled first; a series whose name is
    // not in the list stays visible.
    for (int s = 0; s < archive::SeriesCount(read.by); ++s)
        read.hidden[static_cast<std::size_t>(s)] =
            hidden.contains(QString::fromStdString(archive::SeriesName(s, read.by)));
    const QString range = settings.value(QStringLiteral("range")).toString();
    // An unknown or missing token matches nothing and leaves the Everything default.
    for (const auto& [preset, token] : kPresetTokens)
        if (range == token)
            read.preset = preset;
    if (read.preset == HistoryPreset::Custom) {
        const auto from = TimeOf(settings.value(QStringLiteral("from")));
        const auto to = TimeOf(settings.value(QStringLiteral("to")));
        // Both times must parse and the end must be strictly later: from equal to to falls back to
        // Everything.
        if (from && to && *to > *from)
            read.custom = {*from, *to};
        else
            read.preset = HistoryPreset::Everything;
    }
    settings.endGroup();
    return read;
}

void HistorySettings::write(QSettings& settings) const
{
    settings.beginGroup(QLatin1String(kGroup));
    QStringList chosen;
    for (const int p : parameters)
        chosen << QString::number(p);
    settings.setValue(QStringLiteral("parameters"), chosen);
    // Read tests only for "transceiver", so either text written here reads back as the same split.
    settings.setValue(QStringLiteral("seriesBy"), by == SeriesBy::Satellite ? QStringLiteral("satellite")
                                                                            : QStringLiteral("transceiver"));
    QStringList off;
    // Only the series of the current split that are switched off are named.
    for (int s = 0; s < archive::SeriesCount(by); ++s)
        if (hidden[static_cast<std::size_t>(s)])
            off << QString::fromStdString(archive::SeriesName(s, by));
    settings.setValue(QStringLiteral("hidden"), off);
    for (const auto& [p, token] : kPresetTokens)
        if (p == preset)
            settings.setValue(QStringLiteral("range"), token);
    // Times are removed for other presets so that no stale custom range stays behind in the
    // settings.
    if (preset == HistoryPreset::Custom) {
        settings.setValue(QStringLiteral("from"), QString::fromStdString(IsoTimeText(custom.first)));
        settings.setValue(QStringLiteral("to"), QString::fromStdString(IsoTimeText(custom.second)));
    } else {
        settings.remove(QStringLiteral("from"));
        settings.remove(QStringLiteral("to"));
    }
    settings.endGroup();
}

} // namespace orvex
