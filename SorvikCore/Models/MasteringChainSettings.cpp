/*
 * Creates the settings of the mastering chain along two paths. Values chosen in the program pass
 * through the constructor, which limits them; values read from a project pass from fromJSON to
 * stored, which bypasses the limits. Both paths meet in stored, which starts from a constructed
 * bypass object and then overwrites it. Long positional lists of bools and doubles tie these
 * functions together, so a new or moved field has to be changed in all of them in the same order.
 */
#include "SorvikCore/Models/MasteringChainSettings.hpp"

#include "SorvikCore/Models/SorvikJSONCoding.hpp"

#include "SorvikCore/Models/SorvikClamping.hpp"

#include <utility>

// Parameters share the names of the members, and inside each initialiser the name means the
// parameter. The length of the band list is therefore tested on the incoming list before it is
// moved. As examples of the limits, a high-pass of 500 Hz becomes 240 and a limiter ceiling of 0
// dB becomes -0.1. The switches are taken as given and do not affect the limits: a number is
// limited even when its stage is off.
MasteringChainSettings::MasteringChainSettings(
    MasteringPreset preset, bool eqEnabled, std::vector<SorvikEQBand> eqBands, bool highPassEnabled, double highPassHz,
    bool noiseGateEnabled, double noiseGateThresholdDB, bool deEsserEnabled, double deEsserAmount,
    double presenceBoostDB, bool compressorEnabled, double compressorThresholdDB, double compressorRatio,
    bool limiterEnabled, double limiterCeilingDB, bool normalizeEnabled, double targetLUFS)
    : preset(preset),
      eqEnabled(eqEnabled),
      eqBands(eqBands.size() == 10 ? std::move(eqBands) : SorvikEQBand::flatBands()),
      highPassEnabled(highPassEnabled),
      highPassHz(clampedToRange(highPassHz, 20, 240)),
      noiseGateEnabled(noiseGateEnabled),
      noiseGateThresholdDB(clampedToRange(noiseGateThresholdDB, -72, -20)),
      deEsserEnabled(deEsserEnabled),
      deEsserAmount(clampedToRange(deEsserAmount, 0, 1)),
      presenceBoostDB(clampedToRange(presenceBoostDB, 0, 6)),
      compressorEnabled(compressorEnabled),
      compressorThresholdDB(clampedToRange(compressorThresholdDB, -40, -4)),
      compressorRatio(clampedToRange(compressorRatio, 1, 12)),
      limiterEnabled(limiterEnabled),
      limiterCeilingDB(clampedToRange(limiterCeilingDB, -6, -0.1)),
      normalizeEnabled(normalizeEnabled),
      targetLUFS(clampedToRange(targetLUFS, -30, -8)) {}

// Each number here lies inside the constructor's limits, so none is altered on the way in. The
// presence boost has no switch and is therefore given as 0, while the other stages are turned off
// by their false and keep a usable value for when they are switched on.
MasteringChainSettings MasteringChainSettings::bypass() {
    return MasteringChainSettings(MasteringPreset::custom, false, SorvikEQBand::flatBands(), false, 80, false, -48,
                                  false, 0.35, 0, false, -18, 3, false, -1, false, -16);
}

MasteringChainSettings MasteringChainSettings::stored(
    MasteringPreset preset, bool eqEnabled, std::vector<SorvikEQBand> eqBands, bool highPassEnabled, double highPassHz,
    bool noiseGateEnabled, double noiseGateThresholdDB, bool deEsserEnabled, double deEsserAmount,
    double presenceBoostDB, bool compressorEnabled, double compressorThresholdDB, double compressorRatio,
    bool limiterEnabled, double limiterCeilingDB, bool normalizeEnabled, double targetLUFS) {
    // The struct has no default constructor, so a valid object is needed to assign into. Every
    // field is overwritten below; one left out would silently keep its bypass value instead of the
    // stored one.
    MasteringChainSettings settings = bypass();
    settings.preset = preset;
    settings.eqEnabled = eqEnabled;
    // The length is not checked here, so a list of three bands or an empty one stays that way.
    // Code that receives stored settings must go by the size of the list and not assume ten.
    settings.eqBands = std::move(eqBands);
    settings.highPassEnabled = highPassEnabled;
    settings.highPassHz = highPassHz;
    settings.noiseGateEnabled = noiseGateEnabled;
    settings.noiseGateThresholdDB = noiseGateThresholdDB;
    settings.deEsserEnabled = deEsserEnabled;
    settings.deEsserAmount = deEsserAmount;
    settings.presenceBoostDB = presenceBoostDB;
    settings.compressorEnabled = compressorEnabled;
    settings.compressorThresholdDB = compressorThresholdDB;
    settings.compressorRatio = compressorRatio;
    settings.limiterEnabled = limiterEnabled;
    settings.limiterCeilingDB = limiterCeilingDB;
    settings.normalizeEnabled = normalizeEnabled;
    settings.targetLUFS = targetLUFS;
    return settings;
}

nlohmann::json MasteringChainSettings::toJSON() const {
    // The preset is written as its text and not as its number, so reordering the enum leaves
    // existing files readable, while renaming a raw value does not. The keys must match those in
    // fromJSON letter for letter.
    return {
        {"preset", rawValue(preset)},
        {"eqEnabled", eqEnabled},
        {"eqBands", SorvikJSONCoding::encodeRecords(eqBands)},
        {"highPassEnabled", highPassEnabled},
        {"highPassHz", highPassHz},
        {"noiseGateEnabled", noiseGateEnabled},
        {"noiseGateThresholdDB", noiseGateThresholdDB},
        {"deEsserEnabled", deEsserEnabled},
        {"deEsserAmount", deEsserAmount},
        {"presenceBoostDB", presenceBoostDB},
        {"compressorEnabled", compressorEnabled},
        {"compressorThresholdDB", compressorThresholdDB},
        {"compressorRatio", compressorRatio},
        {"limiterEnabled", limiterEnabled},
        {"limiterCeilingDB", limiterCeilingDB},
        {"normalizeEnabled", normalizeEnabled},
        {"targetLUFS", targetLUFS},
    };
}

MasteringChainSettings MasteringChainSettings::fromJSON(const nlohmann::json& object) {
    using namespace ZarnJSON;
    // The arguments must follow the parameter order of stored, since neighbouring doubles can be
    // swapped without a compile error. C++ does not fix the order in which arguments are
    // evaluated, so when several keys are bad, which one the exception reports is not defined.
    return stored(SorvikJSONCoding::requireCase<MasteringPreset>(object, "preset", masteringPresetFromRawValue),
                  requireBool(object, "eqEnabled"),
                  SorvikJSONCoding::requireRecords<SorvikEQBand>(object, "eqBands", SorvikEQBand::fromJSON),
                  requireBool(object, "highPassEnabled"), requireNumber(object, "highPassHz"),
                  requireBool(object, "noiseGateEnabled"), requireNumber(object, "noiseGateThresholdDB"),
                  requireBool(object, "deEsserEnabled"), requireNumber(object, "deEsserAmount"),
                  requireNumber(object, "presenceBoostDB"), requireBool(object, "compressorEnabled"),
                  requireNumber(object, "compressorThresholdDB"), requireNumber(object, "compressorRatio"),
                  requireBool(object, "limiterEnabled"), requireNumber(object, "limiterCeilingDB"),
                  requireBool(object, "normalizeEnabled"), requireNumber(object, "targetLUFS"));
}
