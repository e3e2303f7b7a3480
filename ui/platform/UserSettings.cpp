// SPDX-License-Identifier: GPL-3.0-or-later
#include "UserSettings.h"

#include <QSettings>

namespace orvex {

namespace {

constexpr const char* kShowLimitsKey = "view/showLimits";

QSettings UserSettings()
{
    return QSettings(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("ORVEX"),
                     QStringLiteral("Telemetry Decoder"));
}

} // namespace

bool ShowLimitsSetting()
{
    return UserSettings().value(QLatin1String(kShowLimitsKey), true).toBool();
}

void SetShowLimitsSetting(bool on)
{
    UserSettings().setValue(QLatin1String(kShowLimitsKey), on);
}

} // namespace orvex
