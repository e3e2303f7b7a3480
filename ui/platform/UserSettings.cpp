// SPDX-License-Identifier: GPL-3.0-or-later
#include "UserSettings.h"

#include <QSettings>

namespace orvex {

namespace {

// The Show Limits setting, under the "view" group.
constexpr const char* kShowLimitsKey = "view/showLimits";

} // namespace

std::unique_ptr<QSettings> OpenUserSettings()
{
    // INI format in the user scope, under these organisation and application names; each call
    // opens its own QSettings.
    return std::make_unique<QSettings>(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("ORVEX"),
                                       QStringLiteral("Telemetry Decoder"));
}

bool ShowLimitsSetting()
{
    // A missing key reads as true.
    return OpenUserSettings()->value(QLatin1String(kShowLimitsKey), true).toBool();
}

void SetShowLimitsSetting(bool on)
{
    // The QSettings is destroyed at the end of the statement, which writes the change out.
    OpenUserSettings()->setValue(QLatin1String(kShowLimitsKey), on);
}

} // namespace orvex
