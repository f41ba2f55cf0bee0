/*
 * Keeps everything that distinguishes the mastering presets in one constant table and answers the
 * lookups from it. The enum value is the row index, so names, loudness target and chain values of
 * a preset come from the same row. makeSettings expands a row into complete chain settings through
 * the limiting constructor of MasteringChainSettings. Adding a preset means extending the enum,
 * allMasteringPresets and the table together, in the same order.
 */
#include "SorvikCore/Models/MasteringPreset.hpp"

#include "SorvikCore/Models/SorvikRawValue.hpp"

#include "SorvikCore/Models/MasteringChainSettings.hpp"
#include "ZarnKit/Localization/ZarnText.hpp"

namespace {

// Rows are filled by position, so moving a field here shifts the meaning of the numbers in the
// whole table. There is no column for the switches of the other stages, because makeSettings turns
// those on for every preset.
struct PresetRow {
    std::string_view rawValue;
    std::string_view englishName;
    std::string_view turkishName;
    double highPassHz;
    bool noiseGateEnabled;
    double noiseGateThresholdDB;
    double deEsserAmount;
    double presenceBoostDB;
    double compressorThresholdDB;
    double compressorRatio;
    double limiterCeilingDB;
    double targetLUFS;
    std::array<double, 10> eqGainsDB; // band by band, 31 Hz to 16 kHz
};

// Declaration order of MasteringPreset.
const std::array<PresetRow, 7> presetRows{{
    {"applePodcasts", "Apple Podcasts (-16 LUFS)", "Apple Podcasts (-16 LUFS)", 80, true, -48, 0.35, 1.5, -18, 3.0,
     -1.0, -16, {-3.0, -1.5, 0.5, -1.0, 0.0, 0.5, 1.5, 2.0, 1.0, 0.5}},
    {"youtubeSpotify", "YouTube / Spotify (-14 LUFS)", "YouTube / Spotify (-14 LUFS)", 60, false, -52, 0.25, 1.0,
     -16, 2.5, -1.0, -14, {-1.5, 0.5, 1.0, 0.0, 0.0, 0.5, 1.0, 1.8, 1.5, 1.0}},
    {"broadcastEBU", "Broadcast EBU R128 (-23 LUFS)", "Yayın EBU R128 (-23 LUFS)", 85, true, -50, 0.3, 0.8, -22, 2.2,
     -1.0, -23, {-4.0, -2.0, 0.0, -0.5, 0.0, 0.5, 1.0, 1.0, 0.5, 0.0}},
    {"monoVoice", "Mono Voiceover (-19 LUFS)", "Mono Seslendirme (-19 LUFS)", 90, true, -46, 0.45, 2.0, -20, 3.5,
     -1.0, -19, {-4.0, -2.5, 0.5, -1.5, 0.0, 1.0, 2.0, 2.5, 1.2, 0.0}},
    {"cleanVoice", "Clean Voice Studio", "Temiz Ses Stüdyo", 85, true, -45, 0.5, 2.5, -19, 3.2, -1.0, -16,
     {-4.0, -2.0, 0.0, -2.0, -0.5, 0.5, 2.0, 3.0, 1.5, 1.0}},
    {"warmRadio", "Warm FM Radio", "Sıcak FM Radyo", 75, true, -46, 0.4, 2.0, -17, 4.0, -0.8, -15,
     {-2.0, 1.5, 3.0, 1.0, -1.0, 0.5, 2.0, 2.5, 1.5, 1.0}},
    {"custom", "Custom Mastering", "Özel Mastering", 80, false, -48, 0.35, 1.0, -18, 3.0, -1.0, -16,
     {0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
}};

// The index is not checked, so the value must be a declared case and the rows must keep the enum
// order: broadcastEBU has the value 2 and gets the third row.
const PresetRow& rowOf(MasteringPreset preset) noexcept {
    return presetRows[static_cast<std::size_t>(preset)];
}

} // namespace

std::string_view rawValue(MasteringPreset preset) noexcept {
    return rowOf(preset).rawValue;
}

// The search runs over allMasteringPresets, so a case absent from that list could not be read back
// from its text.
std::optional<MasteringPreset> masteringPresetFromRawValue(std::string_view text) noexcept {
    return caseWithRawValue(allMasteringPresets, text);
}

double targetLUFS(MasteringPreset preset) noexcept {
    return rowOf(preset).targetLUFS;
}

std::string_view englishName(MasteringPreset preset) noexcept {
    return rowOf(preset).englishName;
}

std::string_view turkishName(MasteringPreset preset) noexcept {
    return rowOf(preset).turkishName;
}

std::string localizedName(MasteringPreset preset, ZarnLanguage language) {
    return zarnText(englishName(preset), turkishName(preset), language);
}

// Custom is treated like the others: it gets flat gains from its row, but its equaliser,
// compressor, limiter and normalising are on, unlike in bypass.
MasteringChainSettings makeSettings(MasteringPreset preset) {
    const PresetRow& row = rowOf(preset);
    std::vector<SorvikEQBand> bands = SorvikEQBand::flatBands();
    // Just the gain is replaced; the other values of each band stay as flatBands gave them. The
    // loop runs to the length of that list, which must not exceed the ten gains of a row. For
    // cleanVoice, index 7 receives 3.0 dB.
    for (std::size_t index = 0; index < bands.size(); ++index) {
        bands[index].gainDB = row.eqGainsDB[index];
    }
    // The present rows lie within the constructor's limits. A row with a target of -31 would come
    // out as -30 here, while targetLUFS would still return -31 from the table.
    return MasteringChainSettings(preset, true, std::move(bands), true, row.highPassHz, row.noiseGateEnabled,
                                  row.noiseGateThresholdDB, true, row.deEsserAmount, row.presenceBoostDB, true,
                                  row.compressorThresholdDB, row.compressorRatio, true, row.limiterCeilingDB, true,
                                  row.targetLUFS);
}
