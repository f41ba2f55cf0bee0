/*
 * Supplies the default application settings and converts settings to and from JSON. Both fromJSON
 * and defaults end in the plain constructor, so a number read from a file is kept whatever its
 * size.
 */
#include "SorvikCore/Models/SorvikAppSettings.hpp"

#include "SorvikCore/Models/SorvikJSONCoding.hpp"

SorvikAppSettings::SorvikAppSettings(double defaultSampleRate, SorvikExportFormat defaultExportFormat,
                                     bool startInMenuBarOnly, bool hideDockIcon, ZarnLanguage language)
    : defaultSampleRate(defaultSampleRate),
      defaultExportFormat(defaultExportFormat),
      startInMenuBarOnly(startInMenuBarOnly),
      hideDockIcon(hideDockIcon),
      language(language) {}

SorvikAppSettings SorvikAppSettings::defaults() {
    // The language is asked for at each call, so two calls can differ if the interface language
    // changed in between.
    return SorvikAppSettings(48000, SorvikExportFormat::wav24, false, false, ZarnLanguage::current());
}

nlohmann::json SorvikAppSettings::toJSON() const {
    return {
        {"defaultSampleRate", defaultSampleRate},
        {"defaultExportFormat", rawValue(defaultExportFormat)},
        {"startInMenuBarOnly", startInMenuBarOnly},
        {"hideDockIcon", hideDockIcon},
        {"language", zarnLanguageToJSON(language)},
    };
}

SorvikAppSettings SorvikAppSettings::fromJSON(const nlohmann::json& object) {
    // On a non-object, find would return end(), and the error would then wrongly speak of a
    // missing language key.
    if (!object.is_object()) {
        throw ZarnJSONError("The settings record is not a JSON object.");
    }
    const auto language = object.find("language");
    // The iterator must be tested before it is dereferenced below. The tolerance for unknown
    // languages thus covers the value, not the absence of the key.
    if (language == object.end()) {
        throw ZarnJSONError("The key \"language\" is missing.");
    }
    return SorvikAppSettings(
        ZarnJSON::requireNumber(object, "defaultSampleRate"),
        SorvikJSONCoding::requireCase<SorvikExportFormat>(object, "defaultExportFormat", sorvikExportFormatFromRawValue),
        ZarnJSON::requireBool(object, "startInMenuBarOnly"), ZarnJSON::requireBool(object, "hideDockIcon"),
        zarnLanguageFromJSON(*language));
}
