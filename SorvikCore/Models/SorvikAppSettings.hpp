#pragma once

#include "SorvikCore/Models/SorvikExportFormat.hpp"
#include "ZarnKit/Localization/ZarnLanguage.hpp"

#include <nlohmann/json.hpp>

// The application's persisted settings; nothing is clamped.
struct SorvikAppSettings {
    double defaultSampleRate;
    SorvikExportFormat defaultExportFormat;
    bool startInMenuBarOnly;
    bool hideDockIcon;
    ZarnLanguage language;

    SorvikAppSettings(double defaultSampleRate, SorvikExportFormat defaultExportFormat, bool startInMenuBarOnly,
                      bool hideDockIcon, ZarnLanguage language);

    // 48000 Hz, WAV, both switches off, the interface language in force now.
    static SorvikAppSettings defaults();

    bool operator==(const SorvikAppSettings&) const = default;

    // Every member is required; an unknown export format fails, while the language
    // is read tolerantly (an unknown code gives the system's language).
    nlohmann::json toJSON() const;
    static SorvikAppSettings fromJSON(const nlohmann::json& object);
};
