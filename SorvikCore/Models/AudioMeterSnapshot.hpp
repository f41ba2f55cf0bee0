#pragma once

// The live meter values, handed out as a copy.
struct AudioMeterSnapshot {
    double leftPeakDB = -96.0;
    double rightPeakDB = -96.0;
    double leftRMSDB = -96.0;
    double rightRMSDB = -96.0;
    double momentaryLUFS = -70.0;
    double shortTermLUFS = -70.0;
    double inputPeakDB = -96.0;
    bool isClipping = false;

    // Meters at rest: -96 dB levels, -70 LUFS loudness, no clipping.
    static const AudioMeterSnapshot& silent();

    // The filled fraction (0 to 1) of a meter bar for a level above a floor.
    static double normalizedBarLevel(double db, double floorDB) noexcept;

    bool operator==(const AudioMeterSnapshot&) const = default;
};
