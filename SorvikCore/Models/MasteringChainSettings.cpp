#include "SorvikCore/Models/MasteringChainSettings.hpp"

#include "SorvikCore/Models/SorvikClamping.hpp"

#include <utility>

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

MasteringChainSettings MasteringChainSettings::bypass() {
    return MasteringChainSettings(MasteringPreset::custom, false, SorvikEQBand::flatBands(), false, 80, false, -48,
                                  false, 0.35, 0, false, -18, 3, false, -1, false, -16);
}

MasteringChainSettings MasteringChainSettings::stored(
    MasteringPreset preset, bool eqEnabled, std::vector<SorvikEQBand> eqBands, bool highPassEnabled, double highPassHz,
    bool noiseGateEnabled, double noiseGateThresholdDB, bool deEsserEnabled, double deEsserAmount,
    double presenceBoostDB, bool compressorEnabled, double compressorThresholdDB, double compressorRatio,
    bool limiterEnabled, double limiterCeilingDB, bool normalizeEnabled, double targetLUFS) {
    MasteringChainSettings settings = bypass();
    settings.preset = preset;
    settings.eqEnabled = eqEnabled;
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
