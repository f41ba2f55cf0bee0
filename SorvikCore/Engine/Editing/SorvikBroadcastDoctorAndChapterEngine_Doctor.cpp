/*
 * Scores a loudness measurement against a delivery standard and explains each problem in English
 * and Turkish. diagnoseProject gathers the distinct missing source files of a project and chooses
 * the standard, then hands over to diagnoseAudio, which does the judging. There the score starts
 * at 100, and each failed check appends a finding and takes its points off. A silent or
 * unmeasurable mix gets one finding in place of the peak, loudness and crest checks, while missing
 * files and chapters are judged either way. The worst severity among the findings decides the
 * overall result.
 */
#include "SorvikCore/Engine/Editing/SorvikBroadcastDoctorAndChapterEngine.hpp"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <set>

#include <fmt/format.h>

#include "Platform/Paths/ZarnPaths.hpp"
#include "ZarnKit/Localization/ZarnText.hpp"
#include "ZarnKit/Localization/ZarnUnicodeText.hpp"

namespace SorvikBroadcastDoctorAndChapterEngine {

namespace {

// Loudness and level floors of every measurement; a non-finite value reports as these.
constexpr double loudnessFloorLUFS = -70.0;
constexpr double levelFloorDB = -120.0;

// Lies 1 LU above the loudness floor, so a measurement resting on the floor counts as silent. The
// finding's title states this number in both languages and has to change with it.
constexpr double silentLoudnessLUFS = -69.0;
constexpr double shortestAudibleSeconds = 0.01;
// Peak and RMS must both lie above this for their difference to be used as a crest factor.
constexpr double crestLevelFloorDB = -90.0;
// A deviation beyond this, in either direction, costs severeLoudnessPoints instead of the usual
// points.
constexpr double severeDeviationLU = 4.0;
// The crest check applies only to mixes louder than this.
constexpr double crestCheckAboveLUFS = -18.0;
// A crest factor below this is reported; the advice in that finding aims higher, at 7 dB.
constexpr double lowestHealthyCrestDB = 5.5;
// A marker may lie this far past the end of the audio before it counts as out of range.
constexpr double chapterOverrunSeconds = 0.5;
// For audio no longer than this, marker times are not compared with the duration. A non-finite
// duration is replaced by 0 and so falls under this rule too.
constexpr double shortestChapterCheckSeconds = 0.1;
// The detail text names at most this many files; the title gives the full count and the report
// carries all the paths.
constexpr std::size_t namedMissingFiles = 3;

// The fixed part of a finding: its identifier, how grave it is and what it normally costs.
struct Deduction {
    const char* id;
    SorvikDoctorSeverity severity;
    int points;
};

// The points are meant to be taken off 100. The highest that one report can add up is 35 + 30 + 22
// + 8 + 8 = 103, which is why the final score is clamped.
constexpr Deduction missingSourceClips{"missing_source_clips", SorvikDoctorSeverity::critical, 35};
constexpr Deduction noAudibleSignal{"no_audible_signal", SorvikDoctorSeverity::warning, 20};
constexpr Deduction truePeakClipping{"true_peak_clipping", SorvikDoctorSeverity::critical, 30};
constexpr Deduction truePeakOverSpec{"true_peak_over_spec", SorvikDoctorSeverity::warning, 15};
constexpr Deduction loudnessOutOfTolerance{"lufs_out_of_tolerance", SorvikDoctorSeverity::warning, 12};
// Used with the identifier and severity of loudnessOutOfTolerance, so a severe deviation differs
// only in its cost.
constexpr int severeLoudnessPoints = 22;
constexpr Deduction lowDynamicCrest{"low_dynamic_crest", SorvikDoctorSeverity::warning, 8};
constexpr Deduction chapterMarkerIssues{"chapter_marker_issues", SorvikDoctorSeverity::warning, 8};
constexpr Deduction broadcastCompliant{"broadcast_compliant", SorvikDoctorSeverity::ok, 0};

// One text in both languages, built together so that each finding carries the two side by side.
struct TextPair {
    std::string en;
    std::string tr;
};

// Resolves every text once per language, so the report holds both and does not depend on the
// language in use when it is made. The initialiser is positional and must follow the field order
// of SorvikDoctorFinding.
SorvikDoctorFinding makeFinding(const Deduction& deduction, const TextPair& title, const TextPair& detail,
                                const TextPair& remediation) {
    return SorvikDoctorFinding{deduction.id,
                               deduction.severity,
                               zarnText(title.en, title.tr, ZarnLanguage::en),
                               zarnText(title.en, title.tr, ZarnLanguage::tr),
                               zarnText(detail.en, detail.tr, ZarnLanguage::en),
                               zarnText(detail.en, detail.tr, ZarnLanguage::tr),
                               zarnText(remediation.en, remediation.tr, ZarnLanguage::en),
                               zarnText(remediation.en, remediation.tr, ZarnLanguage::tr)};
}

// The last path component, as the file manager names it ("/a/b/" gives "b").
std::string fileName(const std::string& path) {
    // For "/a/b/" the last kept character is at 3 and the slash before it at 2, so one character
    // from 3 is taken. A path of slashes alone gives "/".
    const std::size_t lastKept = path.find_last_not_of('/');
    if (lastKept == std::string::npos) {
        return path.empty() ? std::string() : std::string("/");
    }
    const std::size_t slash = path.rfind('/', lastKept);
    const std::size_t first = slash == std::string::npos ? 0 : slash + 1;
    return path.substr(first, lastKept - first + 1);
}

// One non-finite value makes the whole measurement unusable, even when the values the checks read
// are fine.
bool isFinite(const LoudnessMeasurement& loudness) noexcept {
    return std::isfinite(loudness.integratedLUFS) && std::isfinite(loudness.shortTermLUFS) &&
           std::isfinite(loudness.momentaryLUFS) && std::isfinite(loudness.truePeakDBTP) &&
           std::isfinite(loudness.rmsDB) && std::isfinite(loudness.peakDB) && std::isfinite(loudness.duration);
}

double finiteOr(double value, double fallback) noexcept { return std::isfinite(value) ? value : fallback; }

} // namespace

// Runs the checks in a fixed order, which is also the order of the findings in the report. The
// time is passed in rather than read here, so equal input gives an equal report.
SorvikComplianceDoctorReport diagnoseAudio(const LoudnessMeasurement& loudness, BroadcastDeliveryStandard standard,
                                           const std::vector<ChapterMarker>& chapters,
                                           const std::vector<std::string>& missingClipPaths,
                                           std::chrono::system_clock::time_point now) {
    // A broken measurement must never read as compliant, and the report stays writable as JSON.
    const bool measurable = isFinite(loudness);
    const double integrated = finiteOr(loudness.integratedLUFS, loudnessFloorLUFS);
    const double truePeak = finiteOr(loudness.truePeakDBTP, levelFloorDB);
    const double duration = finiteOr(loudness.duration, 0.0);
    const double target = targetLUFS(standard);
    const double tolerance = toleranceLU(standard);
    const double limit = maxTruePeakDBTP(standard);
    const std::string name(displayName(standard));

    // The first test matters by itself: a broken measurement may still have a normal loudness, and
    // it must not reach the checks below.
    const bool silent = !measurable || integrated <= silentLoudnessLUFS || duration <= shortestAudibleSeconds;
    double crestFactor = 0.0;
    // The crest factor stays 0 when either level is too low or the peak lies below the RMS. The
    // crest check further down skips 0, so an unknown value is not reported as heavy compression.
    if (measurable && loudness.peakDB > crestLevelFloorDB && loudness.rmsDB > crestLevelFloorDB &&
        loudness.peakDB - loudness.rmsDB >= 0.0) {
        crestFactor = loudness.peakDB - loudness.rmsDB;
    }
    // The gain that moves the mix onto the target: at -20 LUFS with a target of -16 it is +4 dB.
    // Silence gets 0, as raising it would only ask for an enormous gain.
    const double recommendedGain = silent ? 0.0 : target - integrated;
    // Looks at the peak after the gain, not before. A peak of -2 dBTP with +4 dB reaches 2 dBTP
    // and needs a limiter under a limit of -1.
    const bool needsLimiter = !silent && truePeak + recommendedGain > limit;

    int score = 100;
    std::vector<SorvikDoctorFinding> findings;
    // Takes the points apart from the deduction because the loudness check has two costs for one
    // identifier. Score and findings change together only through here.
    auto append = [&](const Deduction& deduction, int points, const TextPair& title, const TextPair& detail,
                      const TextPair& remediation) {
        score -= points;
        findings.push_back(makeFinding(deduction, title, detail, remediation));
    };

    if (!missingClipPaths.empty()) {
        std::string names;
        for (std::size_t index = 0; index < std::min(missingClipPaths.size(), namedMissingFiles); ++index) {
            names += (index > 0 ? ", " : "") + fileName(missingClipPaths[index]);
        }
        const std::size_t count = missingClipPaths.size();
        append(missingSourceClips, missingSourceClips.points,
               {fmt::format("{} timeline clip source file(s) missing on disk", count),
                fmt::format("Zaman çizelgesindeki {} ses klibi dosyası diskte bulunamadı", count)},
               {"Missing file(s): " + names + ".", "Eksik dosya(lar): " + names + "."},
               {"Reconnect or remove broken clip references before bouncing your master export.",
                "Master dışa aktarımdan önce eksik klip bağlantılarını onarın veya kaldırın."});
    }

    if (silent) {
        append(noAudibleSignal, noAudibleSignal.points,
               {"No measurable audio signal (≤ -69 LUFS)", "Ölçülebilir ses sinyali yok (≤ -69 LUFS)"},
               {"Timeline or audio source is empty or completely silent.",
                "Zaman çizelgesi veya ses kaynağı boş ya da tamamen sessiz."},
               {"Import an audio clip or record a take, then re-run Broadcast Doctor.",
                "Bir ses klibi içe aktarın veya kayıt alın, ardından Yayın Doktorunu yeniden çalıştırın."});
    } else {
        // Clipping and exceeding the limit are alternatives, so a peak above 0 dBTP costs 30
        // points and not 30 + 15.
        if (truePeak > 0.0) {
            append(truePeakClipping, truePeakClipping.points,
                   {fmt::format("Inter-sample True Peak clipping detected ({:.2f} dBTP > 0.0 dBTP)", truePeak),
                    fmt::format("Örnek-arası True Peak kırpması algılandı ({:.2f} dBTP > 0.0 dBTP)", truePeak)},
                   {"Exceeds 0 dBFS and will cause audible distortion after AAC/MP3 podcast transcoding.",
                    "0 dBFS eşiği aşılıyor; AAC/MP3 kodlama sonrasında belirgin bozulmaya yol açar."},
                   {fmt::format("Engage the True Peak Limiter with ceiling ≤ {:.1f} dBTP before export.", limit),
                    fmt::format("Dışa aktarmadan önce tavanı ≤ {:.1f} dBTP olacak şekilde True Peak Limiter açın.", limit)});
        } else if (truePeak > limit) {
            append(truePeakOverSpec, truePeakOverSpec.points,
                   {fmt::format("True Peak ({:.2f} dBTP) exceeds {} limit ({:.1f} dBTP)", truePeak, name, limit),
                    fmt::format("True Peak ({:.2f} dBTP), {} sınırını ({:.1f} dBTP) aşıyor", truePeak, name, limit)},
                   {"Lossy streaming codecs can introduce +0.5 to +1.0 dB inter-sample overshoot.",
                    "Kayıplı yayın kodekleri +0.5 ile +1.0 dB arası örnek-arası aşım üretebilir."},
                   {fmt::format("Lower limiter ceiling to {:.1f} dBTP.", limit),
                    fmt::format("Sınırlayıcı tavanını {:.1f} dBTP düzeyine indirin.", limit)});
        }

        const double deviation = integrated - target;
        // A deviation equal to the tolerance still passes. With a target of -16 and a tolerance of
        // 1, -15 LUFS is accepted and -14.9 is reported as too loud.
        if (std::abs(deviation) > tolerance) {
            const bool tooLoud = deviation > 0.0;
            const std::string wordEN = tooLoud ? "too loud" : "too quiet";
            const std::string wordTR = tooLoud ? "fazla yüksek" : "fazla düşük";
            // The limiter advice belongs to the recommended gain, so it appears only when that
            // gain would push the peak over the limit.
            const std::string limiterEN = needsLimiter ? " Enable True Peak Limiter to avoid clipping." : "";
            const std::string limiterTR = needsLimiter ? " Kırpmayı önlemek için True Peak Limiter'ı açın." : "";
            append(loudnessOutOfTolerance,
                   std::abs(deviation) > severeDeviationLU ? severeLoudnessPoints : loudnessOutOfTolerance.points,
                   {fmt::format("Integrated loudness {:.1f} LUFS is {} for {}", integrated, wordEN, name),
                    fmt::format("Bütünleşik ses yüksekliği {:.1f} LUFS, {} için {}", integrated, name, wordTR)},
                   {fmt::format("Target is {:.1f} ± {:.1f} LUFS (delta {:+.1f} LU).", target, tolerance, deviation),
                    fmt::format("Hedef {:.1f} ± {:.1f} LUFS (fark {:+.1f} LU).", target, tolerance, deviation)},
                   {fmt::format("Apply {:+.1f} dB loudness normalization via Mastering or `sorvik normalize`.{}",
                                recommendedGain, limiterEN),
                    fmt::format("Mastering veya `sorvik normalize` ile {:+.1f} dB ses normalizasyonu uygulayın.{}",
                                recommendedGain, limiterTR)});
        }

        if (integrated > crestCheckAboveLUFS && crestFactor > 0.0 && crestFactor < lowestHealthyCrestDB) {
            append(lowDynamicCrest, lowDynamicCrest.points,
                   {fmt::format("Low dynamic range / crest factor ({:.1f} dB)", crestFactor),
                    fmt::format("Düşük dinamik aralık / tepe faktörü ({:.1f} dB)", crestFactor)},
                   {"Heavy compression can cause listener fatigue in long-form podcasts and music.",
                    "Aşırı sıkıştırma uzun podcast ve müzik dinlemelerinde kulak yorgunluğuna yol açabilir."},
                   {"Reduce compressor ratio or makeup gain to keep crest factor ≥ 7 dB.",
                    "Tepe faktörünü ≥ 7 dB tutmak için kompresör oranını veya kazancını azaltın."});
        }
    }

    // Stands outside the silence branch, so markers are checked for silent audio as well.
    if (!chapters.empty()) {
        std::size_t untitled = 0;
        std::size_t outOfRange = 0;
        for (const ChapterMarker& chapter : chapters) {
            // A title of blanks alone counts as untitled. One marker can add to both counts.
            untitled += ZarnUnicodeText::trimmed(chapter.title).empty() ? 1 : 0;
            if (duration > shortestChapterCheckSeconds && chapter.time > duration + chapterOverrunSeconds) {
                ++outOfRange;
            }
        }
        // The cost is the same however many markers are affected; the counts appear only in the
        // text.
        if (untitled > 0 || outOfRange > 0) {
            append(chapterMarkerIssues, chapterMarkerIssues.points,
                   {fmt::format("Chapter marker validation found {} untitled and {} out-of-range marker(s)", untitled,
                                outOfRange),
                    fmt::format("Bölüm işaretçilerinde {} başlıksız ve {} süre-dışı işaretçi bulundu", untitled,
                                outOfRange)},
                   {"Podcast players may drop chapters with blank titles or timestamps past audio end.",
                    "Podcast oynatıcıları başlığı boş veya ses süresini aşan bölümleri yok sayabilir."},
                   {"Clean up chapter titles and timestamps in the Chapters inspector tab.",
                    "Bölümler sekmesinden bölüm başlıklarını ve zaman damgalarını düzenleyin."});
        }
    }

    // Must stay after all the checks, since an empty list is what shows that none of them failed.
    // It adds a finding worth 0 points, so the report has at least one entry.
    if (findings.empty()) {
        append(broadcastCompliant, broadcastCompliant.points,
               {fmt::format("Compliant with {} ({:.1f} LUFS · {:.2f} dBTP)", name, integrated, truePeak),
                fmt::format("{} ile uyumlu ({:.1f} LUFS · {:.2f} dBTP)", name, integrated, truePeak)},
               {fmt::format("Crest factor {:.1f} dB · Recommended gain {:+.1f} dB · 0 missing clips.", crestFactor,
                            recommendedGain),
                fmt::format("Dinamik tepe faktörü {:.1f} dB · Önerilen kazanç {:+.1f} dB · 0 eksik klip.", crestFactor,
                            recommendedGain)},
               {"Ready for export or automated mastering via `sorvik analyze` / `sorvik normalize`.",
                "Dışa aktarma veya `sorvik analyze` / `sorvik normalize` otomasyonu için hazır."});
    }

    SorvikDoctorSeverity overall = SorvikDoctorSeverity::ok;
    for (const SorvikDoctorFinding& finding : findings) {
        // Taking the maximum relies on the severities being declared from mildest to gravest.
        overall = std::max(overall, finding.severity);
    }
    // The compliance flag follows the severity, not the score: a single 8-point warning leaves 92
    // points but still clears it. The initialiser is positional, so its order must match the
    // report's fields.
    return SorvikComplianceDoctorReport{now,
                                        standard,
                                        std::clamp(score, 0, 100),
                                        overall,
                                        overall == SorvikDoctorSeverity::ok,
                                        integrated,
                                        truePeak,
                                        crestFactor,
                                        recommendedGain,
                                        needsLimiter,
                                        missingClipPaths,
                                        std::move(findings)};
}

// The default test of diagnoseProject, which takes any callable in its place, so a project can be
// judged without touching the disk.
bool fileExistsOnDisk(const std::string& path) {
    return ZarnPaths::existsOnDisk(path);
}

SorvikComplianceDoctorReport diagnoseProject(const SorvikProject& project, const LoudnessMeasurement& loudness,
                                             std::optional<BroadcastDeliveryStandard> standard,
                                             const FileExistsTest& fileExists, std::chrono::system_clock::time_point now) {
    std::vector<std::string> missingPaths;
    std::set<std::string> seen;
    for (const AudioTrack& track : project.tracks) {
        for (const AudioClip& clip : track.clips) {
            // Clips cut from one recording share its path. The insertion fails for a path already
            // seen, so a file is tested and reported once however many clips use it; clips without
            // a path are passed over.
            if (clip.sourcePath.empty() || !seen.insert(clip.sourcePath).second) {
                continue;
            }
            if (!fileExists(clip.sourcePath)) {
                // Paths are kept in the order of tracks and clips, which decides the ones named in
                // the finding.
                missingPaths.push_back(clip.sourcePath);
            }
        }
    }
    // A standard given by the caller wins over the one derived from the project's mastering
    // preset.
    const BroadcastDeliveryStandard judgedAgainst =
        standard.value_or(broadcastDeliveryStandardFromPreset(project.mastering.preset));
    return diagnoseAudio(loudness, judgedAgainst, project.chapters, missingPaths, now);
}

} // namespace SorvikBroadcastDoctorAndChapterEngine
