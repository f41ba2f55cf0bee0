/*
 * Checks the audio compliance diagnosis, its JSON form and the delivery standard lookups.
 * Synthetic measurements and chapters go through Engine::diagnoseAudio, and whole projects through
 * Engine::diagnoseProject; the returned report is then compared with written-out expectations. The
 * scoring rows are computed from targetLUFS, toleranceLU and maxTruePeakDBTP, so those three are
 * pinned separately as literal numbers in the DeliveryStandards table test. Passing fixedNow makes
 * the report's timestamp predictable. The tests share only constants and helpers, so they can run
 * in any order.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "Platform/JSON/ZarnJSON.hpp"
#include "Support/TestSupport.hpp"
#include "SorvikCore/Engine/Editing/SorvikBroadcastDoctorAndChapterEngine.hpp"

namespace {

namespace Engine = SorvikBroadcastDoctorAndChapterEngine;
using Severity = SorvikDoctorSeverity;

// A whole number of seconds, equal to 2027-01-15T08:00:00Z, which is the text the JSON test
// expects. A fraction of a second here could be lost in that text and break the read-back
// comparison.
const auto fixedNow = std::chrono::system_clock::time_point(std::chrono::seconds(1'800'000'000));

// A programme of a minute with the given loudness, true peak and crest factor (peak over RMS).
LoudnessMeasurement measured(double integrated, double truePeak, double crest = 12.0, double duration = 60.0) {
    // The RMS is fixed and the peak is placed above it, so a crest of 12 gives a peak of -30 + 12
    // = -18 dB. That peak is independent of truePeak, which lets a row move one check without
    // touching the other.
    const double rms = -30.0;
    // The three loudness fields all get the integrated value. The default crest of 12 dB is well
    // clear of the 5.5 dB limit, so rows that don't set it never trigger the crest finding.
    return LoudnessMeasurement{integrated, integrated, integrated, truePeak, rms, rms + crest, duration};
}

// The id is random because no assertion looks at it; title and time are what the chapter check is
// tested with.
ChapterMarker chapter(std::string title, double time) {
    return ChapterMarker(ZarnUUID::random(), std::move(title), time, "");
}

// Keeps the order of the findings, so comparing the result with a list checks the order in which
// problems are reported as well as which ones are there.
std::vector<std::string> idsOf(const SorvikComplianceDoctorReport& report) {
    std::vector<std::string> ids;
    for (const SorvikDoctorFinding& finding : report.findings) {
        ids.push_back(finding.id);
    }
    return ids;
}

// One row of the scoring test: the inputs of a diagnosis and the outcome expected from it.
struct ScoreCase {
    std::string name;
    BroadcastDeliveryStandard standard;
    LoudnessMeasurement loudness;
    std::vector<ChapterMarker> chapters;
    // Only a count; the test makes up one distinct path for each missing file.
    std::size_t missingFiles;
    // The complete list in report order, so an extra finding fails the row just as a lacking one
    // does.
    std::vector<std::string> ids;
    int score;
    Severity severity;
};

// Builds the loop's rows once for every standard, then adds crest and worst-case rows for two
// chosen standards. The scores follow from fixed deductions from 100: 35 for missing files, 30 for
// clipping, 15 for a peak over the limit, 22 or 12 for loudness, 20 for silence, and 8 each for
// crest and chapters.
std::vector<ScoreCase> scoringTable() {
    const std::vector<std::string> compliant = {"broadcast_compliant"};
    const std::vector<std::string> silent = {"no_audible_signal"};
    const std::vector<std::string> loudness = {"lufs_out_of_tolerance"};
    std::vector<ScoreCase> cases;
    for (const BroadcastDeliveryStandard standard : allBroadcastDeliveryStandards) {
        const double target = targetLUFS(standard);
        const double tolerance = toleranceLU(standard);
        const double limit = maxTruePeakDBTP(standard);
        // Three dB under the standard's own limit, so rows about loudness, silence or chapters get
        // no peak finding mixed in.
        const double quietPeak = limit - 3.0;
        // Captures the loop's locals by reference, so it must be called within the same iteration.
        // The raw value of the standard is put before the row name, because the same names recur
        // for each standard and a failure trace must tell them apart.
        auto add = [&](std::string name, LoudnessMeasurement loudness, std::vector<std::string> ids, int score,
                       Severity severity, std::vector<ChapterMarker> chapters = {}, std::size_t missing = 0) {
            cases.push_back({std::string(rawValue(standard)) + ": " + name, standard, loudness, std::move(chapters),
                             missing, std::move(ids), score, severity});
        };
        add("on target", measured(target, quietPeak), compliant, 100, Severity::ok);
        // The limit itself still passes; the next row shows that 0.01 dB more does not.
        add("true peak at the limit", measured(target, limit), compliant, 100, Severity::ok);
        add("true peak just over the limit", measured(target, limit + 0.01), {"true_peak_over_spec"}, 85,
            Severity::warning);
        // Every standard's limit lies below 0 dBTP, so 0.0 is over the limit for all of them.
        // Clipping starts strictly above 0, which is why this costs 15 points and not 30.
        add("true peak at 0 dBTP is only over the limit", measured(target, 0.0), {"true_peak_over_spec"}, 85,
            Severity::warning);
        // Clipping replaces the over-limit finding rather than adding to it: one id, and 100 - 30
        // = 70.
        add("true peak above 0 dBTP clips", measured(target, 0.01), {"true_peak_clipping"}, 70, Severity::critical);
        // Targets and tolerances are whole or half numbers, so the sum is exact in a double and
        // the row really sits on the edge, for example -16 + 1 = -15.
        add("loud edge of the tolerance", measured(target + tolerance, quietPeak), compliant, 100, Severity::ok);
        add("quiet edge of the tolerance", measured(target - tolerance, quietPeak), compliant, 100, Severity::ok);
        add("just too loud", measured(target + tolerance + 0.01, quietPeak), loudness, 88, Severity::warning);
        add("just too quiet", measured(target - tolerance - 0.01, quietPeak), loudness, 88, Severity::warning);
        // The widest tolerance is 2 LU, so 4 LU is out of tolerance for every standard. Exactly 4
        // still costs 12 points; only more than 4 costs 22, as the next row shows.
        add("4 LU too loud is a mild deviation", measured(target + 4.0, quietPeak), loudness, 88, Severity::warning);
        add("over 4 LU too loud is severe", measured(target + 4.01, quietPeak), loudness, 78, Severity::warning);
        add("4 LU too quiet is a mild deviation", measured(target - 4.0, quietPeak), loudness, 88, Severity::warning);
        add("over 4 LU too quiet is severe", measured(target - 4.01, quietPeak), loudness, 78, Severity::warning);
        // The silence boundary is inclusive: -69.0 counts as silent. It yields the silence finding
        // alone, without a loudness finding for being far below the target.
        add("-69 LUFS is silent", measured(-69.0, quietPeak), silent, 80, Severity::warning);
        // Even the lowest target, -23, is almost 46 LU away, so the severe deduction of 22 applies
        // to each standard.
        add("just above -69 LUFS is measured", measured(-68.99, quietPeak), loudness, 78, Severity::warning);
        // Loudness is on target here, so the duration of 0.01 s alone makes the programme count as
        // silent. This boundary is inclusive too, and 0.011 s passes.
        add("10 ms is silent", measured(target, quietPeak, 12.0, 0.01), silent, 80, Severity::warning);
        add("just over 10 ms is measured", measured(target, quietPeak, 12.0, 0.011), compliant, 100, Severity::ok);
        // A true peak of 3.0 would otherwise cost 30 points as clipping; the score of 80 shows
        // that only the silence deduction was made.
        add("silence skips the peak check", measured(-70.0, 3.0), silent, 80, Severity::warning);
        // Missing files are reported even when there is nothing to measure: 100 - 35 - 20 = 45.
        // The critical severity comes from the missing files, since silence alone is a warning.
        add("missing files and silence", measured(-70.0, -120.0, 0.0, 0.0), {"missing_source_clips", "no_audible_signal"},
            45, Severity::critical, {}, 2);
        // A title made up only of spaces, tabs and line breaks counts as blank. The chapter named
        // Intro is fine, so one bad marker is enough for the finding.
        add("blank chapter title", measured(target, quietPeak), {"chapter_marker_issues"}, 92, Severity::warning,
            {chapter("Intro", 0.0), chapter(" \t\n", 10.0)});
        // 61.0 is 0.6 s past the end at 60.4, beyond the half second allowed. The next row's 60.8
        // is 0.4 s past it and passes.
        add("chapter past the end", measured(target, quietPeak, 12.0, 60.4), {"chapter_marker_issues"}, 92,
            Severity::warning, {chapter("Late", 61.0)});
        add("chapter within half a second of the end", measured(target, quietPeak, 12.0, 60.4), compliant, 100,
            Severity::ok, {chapter("Late", 60.8)});
        // The duration of 0.05 s is above the 10 ms floor, so it is the loudness that makes this
        // silent. The chapter at 61 s brings no further 8 points off.
        add("chapters of a silent programme are not out of range", measured(-70.0, -120.0, 0.0, 0.05), silent, 80,
            Severity::warning, {chapter("Late", 61.0)});
        // Here and in the rows below, a NaN or infinity in loudness, true peak, duration or RMS
        // gives the silence finding, so it never reaches the ordinary threshold comparisons as a
        // valid number.
        add("non-finite loudness", measured(std::nan(""), quietPeak), silent, 80, Severity::warning);
        add("infinite true peak", measured(target, std::numeric_limits<double>::infinity()), silent, 80,
            Severity::warning);
        add("non-finite duration", measured(target, quietPeak, 12.0, std::nan("")), silent, 80, Severity::warning);
        add("infinite RMS", LoudnessMeasurement{target, target, target, quietPeak,
                                                 std::numeric_limits<double>::infinity(), -10.0, 60.0},
            silent, 80, Severity::warning);
    }
    // The crest check applies above -18 LUFS only, between 0 and 5.5 dB.
    const auto apple = BroadcastDeliveryStandard::applePodcasts;
    // Its target of -20 with a tolerance of 2 reaches up to -18, so the crest gate can be tested
    // at -18 LUFS without a loudness finding.
    const auto audiobook = BroadcastDeliveryStandard::acxAudiobook;
    cases.push_back({"low crest at -16 LUFS", apple, measured(-16.0, -6.0, 5.0), {}, 0, {"low_dynamic_crest"}, 92,
                     Severity::warning});
    cases.push_back({"crest just under 5.5 dB", apple, measured(-16.0, -6.0, 5.49), {}, 0, {"low_dynamic_crest"}, 92,
                     Severity::warning});
    // -30 + 5.5 is exact in a double, so the difference comes back as exactly 5.5 and tests that
    // the upper bound is exclusive.
    cases.push_back({"crest of 5.5 dB is healthy", apple, measured(-16.0, -6.0, 5.5), {}, 0, {"broadcast_compliant"},
                     100, Severity::ok});
    // A crest of 0 stands for no usable value, so the lower bound is exclusive as well and such a
    // programme is not called over-compressed.
    cases.push_back({"no crest factor is not low", apple, measured(-16.0, -6.0, 0.0), {}, 0, {"broadcast_compliant"},
                     100, Severity::ok});
    // Peak minus RMS would be -91 + 95 = 4 dB, which is inside the low range. The finding stays
    // away only because a peak this low is not used for a crest factor.
    cases.push_back({"peak below -90 dB gives no crest factor", apple,
                     LoudnessMeasurement{-16.0, -16.0, -16.0, -6.0, -95.0, -91.0, 60.0}, {}, 0,
                     {"broadcast_compliant"}, 100, Severity::ok});
    cases.push_back({"-18 LUFS is not above the crest gate", audiobook, measured(-18.0, -6.0, 5.0), {}, 0,
                     {"broadcast_compliant"}, 100, Severity::ok});
    // -17.99 is 2.01 LU above the target, just outside the tolerance, so both findings appear: 100
    // - 12 - 8 = 80.
    cases.push_back({"just above -18 LUFS the crest counts", audiobook, measured(-17.99, -6.0, 5.0), {}, 0,
                     {"lufs_out_of_tolerance", "low_dynamic_crest"}, 80, Severity::warning});
    // The loudness is 6 LU over, hence severe. The deductions 35 + 30 + 22 + 8 + 8 add up to 103,
    // so the score must be held at 0 instead of going to -3. The row also fixes the order of all
    // five findings.
    cases.push_back({"everything wrong bottoms out at 0", apple, measured(-10.0, 0.5, 3.0), {chapter("", 0.0)}, 1,
                     {"missing_source_clips", "true_peak_clipping", "lufs_out_of_tolerance", "low_dynamic_crest",
                      "chapter_marker_issues"},
                     0, Severity::critical});
    return cases;
}

TEST(ComplianceDoctor, ScoresEveryThresholdOfEveryStandard) {
    for (const ScoreCase& scoreCase : scoringTable()) {
        SCOPED_TRACE(scoreCase.name);
        std::vector<std::string> missing;
        for (std::size_t index = 0; index < scoreCase.missingFiles; ++index) {
            // The index keeps the paths distinct, so the whole list should come back in the report
            // in the same order.
            missing.push_back("/gone/take" + std::to_string(index) + ".wav");
        }
        const SorvikComplianceDoctorReport report =
            Engine::diagnoseAudio(scoreCase.loudness, scoreCase.standard, scoreCase.chapters, missing, fixedNow);
        EXPECT_EQ(idsOf(report), scoreCase.ids);
        EXPECT_EQ(report.complianceScore, scoreCase.score);
        EXPECT_EQ(report.overallSeverity, scoreCase.severity);
        // Only an ok severity passes; a single warning is enough to fail the report, whatever its
        // score.
        EXPECT_EQ(report.passed, scoreCase.severity == Severity::ok);
        EXPECT_EQ(report.standard, scoreCase.standard);
        EXPECT_EQ(report.missingClipPaths, missing);
        EXPECT_EQ(report.generatedAt, fixedNow);
        // Whatever came in, the report is finite and writes as JSON.
        for (const double value : {report.integratedLUFS, report.truePeakDBTP, report.crestFactorDB,
                                   report.recommendedGainDB}) {
            EXPECT_TRUE(std::isfinite(value));
        }
        EXPECT_NO_THROW(ZarnJSON::pretty(report.toJSON()));
    }
}

// Pins the crest factor, the recommended gain and the limiter flag, which the scoring rows don't
// compare with exact values.
TEST(ComplianceDoctor, DerivedNumbersAndLimiterNeed) {
    struct DerivedCase {
        std::string name;
        LoudnessMeasurement loudness;
        double crest;
        double gain;
        bool limiter;
    };
    // The target is -16 and the peak limit -1. Gain is target minus loudness, and the limiter is
    // needed when peak plus gain passes the limit: -4 + 5 = 1 does, -6 + 5 = -1 only reaches it,
    // and -0.5 - 4 = -4.5 stays below. Silence gives gain 0 and no limiter even with a peak of
    // 2.0, but its crest is still reported.
    const std::vector<DerivedCase> cases = {
        {"quiet programme whose gain would clip", measured(-21.0, -4.0, 9.0), 9.0, 5.0, true},
        {"gain that lands exactly on the limit", measured(-21.0, -6.0, 9.0), 9.0, 5.0, false},
        {"clipping at the target needs the limiter", measured(-16.0, 0.3, 12.0), 12.0, 0.0, true},
        {"loud programme needs no limiter", measured(-12.0, -0.5, 8.0), 8.0, -4.0, false},
        {"silence recommends nothing", measured(-70.0, 2.0, 12.0), 12.0, 0.0, false},
        {"negative crest counts as none", measured(-16.0, -3.0, -2.0), 0.0, 0.0, false},
        {"non-finite values report the floors", LoudnessMeasurement{std::nan(""), 0, 0, -INFINITY, 1, 1, 1}, 0.0, 0.0,
         false},
    };
    for (const DerivedCase& derived : cases) {
        SCOPED_TRACE(derived.name);
        const auto report = Engine::diagnoseAudio(derived.loudness, BroadcastDeliveryStandard::applePodcasts, {}, {}, fixedNow);
        EXPECT_DOUBLE_EQ(report.crestFactorDB, derived.crest);
        EXPECT_DOUBLE_EQ(report.recommendedGainDB, derived.gain);
        EXPECT_EQ(report.requiresTruePeakLimiter, derived.limiter);
    }
    // Relies on the non-finite row being the last in the list; add new rows before it. Its NaN
    // loudness must come back as -70 and its infinite true peak as -120.
    const auto floors = Engine::diagnoseAudio(cases.back().loudness, BroadcastDeliveryStandard::applePodcasts, {}, {}, fixedNow);
    EXPECT_EQ(floors.integratedLUFS, -70.0);
    EXPECT_EQ(floors.truePeakDBTP, -120.0);
}

// One finding with its exact wording in both languages. The inputs are chosen so that the wanted
// finding is the first in the report, as the test looks only at that one.
struct TextCase {
    std::string name;
    BroadcastDeliveryStandard standard;
    LoudnessMeasurement loudness;
    std::vector<ChapterMarker> chapters;
    std::vector<std::string> missing;
    std::string id;
    std::array<std::string, 6> texts; // titleEN, titleTR, detailEN, detailTR, remediationEN, remediationTR
};

TEST(ComplianceDoctor, FindingTextsInBothLanguages) {
    const auto apple = BroadcastDeliveryStandard::applePodcasts;
    // Several inputs test rounding: 0.304 prints as 0.30, 4.96 as 5.0 and -16.04 as -16.0, whose
    // gain of 0.04 becomes +0.0. The missing-file row counts four files but names three, and a
    // trailing slash does not hide the name three.m4a. The limiter sentence appears only where the
    // gain would push the peak over the limit, as with -4 + 5 = 1.
    const std::vector<TextCase> cases = {
        {"missing files name the first three", apple, measured(-70.0, -120.0, 0.0, 0.0), {},
         {"/media/one.wav", "two.aiff", "/media/dir/three.m4a/", "/media/four.flac"}, "missing_source_clips",
         {"4 timeline clip source file(s) missing on disk",
          "Zaman çizelgesindeki 4 ses klibi dosyası diskte bulunamadı",
          "Missing file(s): one.wav, two.aiff, three.m4a.", "Eksik dosya(lar): one.wav, two.aiff, three.m4a.",
          "Reconnect or remove broken clip references before bouncing your master export.",
          "Master dışa aktarımdan önce eksik klip bağlantılarını onarın veya kaldırın."}},
        {"silence", apple, measured(-70.0, -120.0), {}, {}, "no_audible_signal",
         {"No measurable audio signal (≤ -69 LUFS)", "Ölçülebilir ses sinyali yok (≤ -69 LUFS)",
          "Timeline or audio source is empty or completely silent.",
          "Zaman çizelgesi veya ses kaynağı boş ya da tamamen sessiz.",
          "Import an audio clip or record a take, then re-run Broadcast Doctor.",
          "Bir ses klibi içe aktarın veya kayıt alın, ardından Yayın Doktorunu yeniden çalıştırın."}},
        {"clipping", BroadcastDeliveryStandard::acxAudiobook, measured(-20.0, 0.304), {}, {}, "true_peak_clipping",
         {"Inter-sample True Peak clipping detected (0.30 dBTP > 0.0 dBTP)",
          "Örnek-arası True Peak kırpması algılandı (0.30 dBTP > 0.0 dBTP)",
          "Exceeds 0 dBFS and will cause audible distortion after AAC/MP3 podcast transcoding.",
          "0 dBFS eşiği aşılıyor; AAC/MP3 kodlama sonrasında belirgin bozulmaya yol açar.",
          "Engage the True Peak Limiter with ceiling ≤ -3.0 dBTP before export.",
          "Dışa aktarmadan önce tavanı ≤ -3.0 dBTP olacak şekilde True Peak Limiter açın."}},
        {"peak over the limit", BroadcastDeliveryStandard::monoPodcast, measured(-19.0, -0.5), {}, {},
         "true_peak_over_spec",
         {"True Peak (-0.50 dBTP) exceeds Mono Podcast (-19 LUFS) limit (-1.5 dBTP)",
          "True Peak (-0.50 dBTP), Mono Podcast (-19 LUFS) sınırını (-1.5 dBTP) aşıyor",
          "Lossy streaming codecs can introduce +0.5 to +1.0 dB inter-sample overshoot.",
          "Kayıplı yayın kodekleri +0.5 ile +1.0 dB arası örnek-arası aşım üretebilir.",
          "Lower limiter ceiling to -1.5 dBTP.", "Sınırlayıcı tavanını -1.5 dBTP düzeyine indirin."}},
        {"too loud", BroadcastDeliveryStandard::ebuR128, measured(-18.9, -6.0), {}, {}, "lufs_out_of_tolerance",
         {"Integrated loudness -18.9 LUFS is too loud for EBU R128 Broadcast (-23 LUFS)",
          "Bütünleşik ses yüksekliği -18.9 LUFS, EBU R128 Broadcast (-23 LUFS) için fazla yüksek",
          "Target is -23.0 ± 0.5 LUFS (delta +4.1 LU).", "Hedef -23.0 ± 0.5 LUFS (fark +4.1 LU).",
          "Apply -4.1 dB loudness normalization via Mastering or `sorvik normalize`.",
          "Mastering veya `sorvik normalize` ile -4.1 dB ses normalizasyonu uygulayın."}},
        {"too quiet with the limiter", apple, measured(-21.0, -4.0), {}, {}, "lufs_out_of_tolerance",
         {"Integrated loudness -21.0 LUFS is too quiet for Apple Podcasts (-16 LUFS)",
          "Bütünleşik ses yüksekliği -21.0 LUFS, Apple Podcasts (-16 LUFS) için fazla düşük",
          "Target is -16.0 ± 1.0 LUFS (delta -5.0 LU).", "Hedef -16.0 ± 1.0 LUFS (fark -5.0 LU).",
          "Apply +5.0 dB loudness normalization via Mastering or `sorvik normalize`. Enable True Peak Limiter to "
          "avoid clipping.",
          "Mastering veya `sorvik normalize` ile +5.0 dB ses normalizasyonu uygulayın. Kırpmayı önlemek için True "
          "Peak Limiter'ı açın."}},
        {"low crest", BroadcastDeliveryStandard::spotifyYouTube, measured(-14.0, -6.0, 4.96), {}, {},
         "low_dynamic_crest",
         {"Low dynamic range / crest factor (5.0 dB)", "Düşük dinamik aralık / tepe faktörü (5.0 dB)",
          "Heavy compression can cause listener fatigue in long-form podcasts and music.",
          "Aşırı sıkıştırma uzun podcast ve müzik dinlemelerinde kulak yorgunluğuna yol açabilir.",
          "Reduce compressor ratio or makeup gain to keep crest factor ≥ 7 dB.",
          "Tepe faktörünü ≥ 7 dB tutmak için kompresör oranını veya kazancını azaltın."}},
        {"chapter issues", apple, measured(-16.0, -6.0, 12.0, 100.0),
         {chapter("", 0.0), chapter("  ", 5.0), chapter("End", 101.0)}, {}, "chapter_marker_issues",
         {"Chapter marker validation found 2 untitled and 1 out-of-range marker(s)",
          "Bölüm işaretçilerinde 2 başlıksız ve 1 süre-dışı işaretçi bulundu",
          "Podcast players may drop chapters with blank titles or timestamps past audio end.",
          "Podcast oynatıcıları başlığı boş veya ses süresini aşan bölümleri yok sayabilir.",
          "Clean up chapter titles and timestamps in the Chapters inspector tab.",
          "Bölümler sekmesinden bölüm başlıklarını ve zaman damgalarını düzenleyin."}},
        {"compliant", apple, measured(-16.04, -2.004, 11.96), {}, {}, "broadcast_compliant",
         {"Compliant with Apple Podcasts (-16 LUFS) (-16.0 LUFS · -2.00 dBTP)",
          "Apple Podcasts (-16 LUFS) ile uyumlu (-16.0 LUFS · -2.00 dBTP)",
          "Crest factor 12.0 dB · Recommended gain +0.0 dB · 0 missing clips.",
          "Dinamik tepe faktörü 12.0 dB · Önerilen kazanç +0.0 dB · 0 eksik klip.",
          "Ready for export or automated mastering via `sorvik analyze` / `sorvik normalize`.",
          "Dışa aktarma veya `sorvik analyze` / `sorvik normalize` otomasyonu için hazır."}},
    };
    for (const TextCase& textCase : cases) {
        SCOPED_TRACE(textCase.name);
        const auto report = Engine::diagnoseAudio(textCase.loudness, textCase.standard, textCase.chapters,
                                                  textCase.missing, fixedNow);
        // Must stop the test here, because calling front() on an empty vector is undefined.
        ASSERT_FALSE(report.findings.empty());
        const SorvikDoctorFinding& finding = report.findings.front();
        // With the wrong finding all six texts would differ, so the test ends here with the id as
        // the one clear message.
        ASSERT_EQ(finding.id, textCase.id);
        const std::array<std::string, 6> texts = {finding.titleEN,  finding.titleTR,       finding.detailEN,
                                                  finding.detailTR, finding.remediationEN, finding.remediationTR};
        EXPECT_EQ(texts, textCase.texts);
        // The language accessors must pick the matching field; one is checked in Turkish and the
        // other in English.
        EXPECT_EQ(finding.title(ZarnLanguage::tr), finding.titleTR);
        EXPECT_EQ(finding.remediation(ZarnLanguage::en), finding.remediationEN);
    }
}

// Uses a fake file check that counts its calls, so the test shows which paths are looked up and
// how often, without depending on the disk.
TEST(ComplianceDoctor, ProjectDiagnosisTestsEachSourceOnceAndPicksTheStandard) {
    auto clipOn = [](std::string path, double start) {
        return AudioClip(ZarnUUID::random(), "clip", std::move(path), 0.0, 5.0, std::nullopt, start, 0, 0, 0, 1, 0);
    };
    // The starter session must bring at least two tracks, since tracks 0 and 1 are indexed below.
    SorvikProject project = SorvikProject::starterSession();
    project.mastering = makeSettings(MasteringPreset::warmRadio);
    // The path /gone/a.wav is used twice on this track and once on the next, so duplicates are
    // tested within a track and across tracks. The clip with an empty path must be neither looked
    // up nor reported.
    project.tracks[0].clips = {clipOn("/gone/a.wav", 0), clipOn("", 5), clipOn("/here/b.wav", 10), clipOn("/gone/a.wav", 15)};
    project.tracks[1].clips = {clipOn("/gone/c.wav", 0), clipOn("/gone/a.wav", 5)};
    std::map<std::string, int> asked;
    auto fileExists = [&](const std::string& path) {
        ++asked[path];
        return path.starts_with("/here/");
    };
    // With no standard given, the mastering preset decides; warmRadio leads to Apple Podcasts.
    const auto report =
        Engine::diagnoseProject(project, measured(-16.0, -6.0), std::nullopt, fileExists, fixedNow);
    EXPECT_EQ(report.standard, BroadcastDeliveryStandard::applePodcasts);
    // Each missing path is listed once, in the order in which the tracks and clips first mention
    // it.
    EXPECT_EQ(report.missingClipPaths, (std::vector<std::string>{"/gone/a.wav", "/gone/c.wav"}));
    // Must come before the later diagnoses, which use the same fileExists and would raise these
    // counts. Comparing the whole map also shows that the empty path was never asked for.
    EXPECT_EQ(asked, (std::map<std::string, int>{{"/gone/a.wav", 1}, {"/gone/c.wav", 1}, {"/here/b.wav", 1}}));
    EXPECT_EQ(idsOf(report), (std::vector<std::string>{"missing_source_clips"}));

    project.mastering = makeSettings(MasteringPreset::broadcastEBU);
    EXPECT_EQ(Engine::diagnoseProject(project, measured(-16.0, -6.0), std::nullopt, fileExists, fixedNow).standard,
              BroadcastDeliveryStandard::ebuR128);
    // The project still has the EBU preset, so this shows that an explicitly given standard wins
    // over the preset.
    EXPECT_EQ(Engine::diagnoseProject(project, measured(-16.0, -6.0), BroadcastDeliveryStandard::acxAudiobook,
                                      fileExists, fixedNow)
                  .standard,
              BroadcastDeliveryStandard::acxAudiobook);
}

TEST(ComplianceDoctor, ProjectDiagnosisChecksTheRealDisk) {
    const std::filesystem::path folder = sorvik::test::makeTemporaryDirectory("doctor");
    SorvikProject project = SorvikProject::starterSession();
    // The first clip points at the temporary folder itself, so anything that exists at the path is
    // enough, even a directory. The second names a file that is never created.
    project.tracks[0].clips = {
        AudioClip(ZarnUUID::random(), "here", folder.string(), 0, 1, std::nullopt, 0, 0, 0, 0, 1, 0),
        AudioClip(ZarnUUID::random(), "gone", (folder / "no-such-take.wav").string(), 0, 1, std::nullopt, 1, 0, 0, 0, 1, 0)};
    // A stored path holding a NUL names no file, not the one before the NUL.
    sorvik::test::writeFile(folder / "tone.wav", "RIFF");
    // The NUL is added as a counted string because a plain literal would end at it. If the lookup
    // stopped at the NUL it would find tone.wav, created just above, and wrongly report the clip
    // as present.
    const std::string withNUL = (folder / "tone.wav").string() + std::string(1, '\0') + "/garbage";
    project.tracks[0].clips.push_back(AudioClip(ZarnUUID::random(), "nul", withNUL, 0, 1, std::nullopt, 2, 0, 0, 0, 1, 0));
    // Leaves out the file check and the time, so the defaults are used and the paths are looked up
    // on the real disk.
    const auto report = Engine::diagnoseProject(project, measured(-16.0, -6.0), std::nullopt);
    EXPECT_EQ(report.missingClipPaths, (std::vector<std::string>{(folder / "no-such-take.wav").string(), withNUL}));
}

// Fixes the JSON form: exact key names, value types, the round trip and the rejection of damaged
// input.
TEST(ComplianceDoctor, ReportJSONHasTheTwelveKeysAndReadsBack) {
    // Gives four findings and a score of 100 - 35 - 30 - 22 - 8 = 5. The crest of 5 adds none,
    // because -21 LUFS is below the crest gate.
    const auto report = Engine::diagnoseAudio(measured(-21.0, 0.3, 5.0), BroadcastDeliveryStandard::spotifyYouTube,
                                              {chapter("", 0)}, {"/x/y.wav"}, fixedNow);
    const nlohmann::json json = report.toJSON();
    std::vector<std::string> keys;
    // nlohmann::json keeps object keys sorted by default, so the expected lists here and below are
    // alphabetical, not in order of declaration.
    for (const auto& [key, value] : json.items()) {
        keys.push_back(key);
    }
    EXPECT_EQ(keys, (std::vector<std::string>{"complianceScore", "crestFactorDB", "findings", "generatedAt",
                                              "integratedLUFS", "missingClipPaths", "overallSeverity", "passed",
                                              "recommendedGainDB", "requiresTruePeakLimiter", "standard",
                                              "truePeakDBTP"}));
    EXPECT_EQ(json["generatedAt"], "2027-01-15T08:00:00Z");
    EXPECT_EQ(json["standard"], "spotifyYouTube");
    EXPECT_EQ(json["overallSeverity"], "critical");
    EXPECT_TRUE(json["complianceScore"].is_number_integer());
    std::vector<std::string> findingKeys;
    for (const auto& [key, value] : json["findings"][0].items()) {
        findingKeys.push_back(key);
    }
    EXPECT_EQ(findingKeys, (std::vector<std::string>{"detailEN", "detailTR", "id", "remediationEN", "remediationTR",
                                                     "severity", "titleEN", "titleTR"}));
    // Goes through text and back, so anything the writer drops or rounds would show up as a
    // difference between the two reports.
    EXPECT_EQ(SorvikComplianceDoctorReport::fromJSON(ZarnJSON::parse(ZarnJSON::pretty(json))), report);

    for (const char* key : {"passed", "findings", "generatedAt"}) {
        // A fresh copy each time, so exactly one key is absent and the error can be put down to
        // it.
        nlohmann::json broken = json;
        broken.erase(key);
        EXPECT_THROW(SorvikComplianceDoctorReport::fromJSON(broken), ZarnJSONError) << key;
    }
    nlohmann::json badStandard = json;
    // Differs from the valid value only in its first letter; raw values are matched with regard to
    // case.
    badStandard["standard"] = "SpotifyYouTube";
    EXPECT_THROW(SorvikComplianceDoctorReport::fromJSON(badStandard), ZarnJSONError);
    nlohmann::json badSeverity = json;
    badSeverity["findings"][0]["severity"] = "fatal";
    EXPECT_THROW(SorvikComplianceDoctorReport::fromJSON(badSeverity), ZarnJSONError);
    nlohmann::json fractionalScore = json;
    // A fractional score must be refused, not cut down to 12.
    fractionalScore["complianceScore"] = 12.5;
    EXPECT_THROW(SorvikComplianceDoctorReport::fromJSON(fractionalScore), ZarnJSONError);
}

// Holds the standards' numbers and names as literals, and covers the three ways to arrive at a
// standard: raw value, command-line alias and mastering preset.
TEST(DeliveryStandards, TableAliasesAndPresets) {
    struct Row {
        BroadcastDeliveryStandard standard;
        std::string raw;
        std::string name;
        double target, tolerance, peak;
    };
    // Must be in the same order as allBroadcastDeliveryStandards, because the loop compares the
    // two by index.
    const std::vector<Row> rows = {
        {BroadcastDeliveryStandard::applePodcasts, "applePodcasts", "Apple Podcasts (-16 LUFS)", -16, 1, -1},
        {BroadcastDeliveryStandard::spotifyYouTube, "spotifyYouTube", "Spotify / YouTube (-14 LUFS)", -14, 1, -1},
        {BroadcastDeliveryStandard::ebuR128, "ebuR128", "EBU R128 Broadcast (-23 LUFS)", -23, 0.5, -1},
        {BroadcastDeliveryStandard::acxAudiobook, "acxAudiobook", "ACX / Audible Audiobook (-20 LUFS)", -20, 2, -3},
        {BroadcastDeliveryStandard::monoPodcast, "monoPodcast", "Mono Podcast (-19 LUFS)", -19, 1, -1.5},
    };
    // Ends the test if a standard is added without a row here; otherwise the loop could read past
    // the end of the shorter list.
    ASSERT_EQ(rows.size(), allBroadcastDeliveryStandards.size());
    for (std::size_t index = 0; index < rows.size(); ++index) {
        const Row& row = rows[index];
        EXPECT_EQ(allBroadcastDeliveryStandards[index], row.standard);
        EXPECT_EQ(rawValue(row.standard), row.raw);
        EXPECT_EQ(broadcastDeliveryStandardFromRawValue(row.raw), row.standard);
        EXPECT_EQ(displayName(row.standard), row.name);
        EXPECT_EQ(targetLUFS(row.standard), row.target);
        EXPECT_EQ(toleranceLU(row.standard), row.tolerance);
        EXPECT_EQ(maxTruePeakDBTP(row.standard), row.peak);
    }
    // Raw values need the exact case, unlike the command-line aliases below, where EBUR128 is
    // accepted.
    EXPECT_EQ(broadcastDeliveryStandardFromRawValue("ebur128"), std::nullopt);

    // Aliases ignore case and surrounding white space, as in "  EBU \n", but not spaces within the
    // word, so "ebu r128" fails. Unknown or empty text gives nullopt rather than a default
    // standard. Note that acxaudiobook is refused although acx and audiobook both work.
    const std::vector<std::pair<std::string, std::optional<BroadcastDeliveryStandard>>> aliases = {
        {"apple", BroadcastDeliveryStandard::applePodcasts},   {"Podcast", BroadcastDeliveryStandard::applePodcasts},
        {"applepodcasts", BroadcastDeliveryStandard::applePodcasts}, {"spotify", BroadcastDeliveryStandard::spotifyYouTube},
        {"YouTube", BroadcastDeliveryStandard::spotifyYouTube}, {"yt", BroadcastDeliveryStandard::spotifyYouTube},
        {"streaming", BroadcastDeliveryStandard::spotifyYouTube}, {"  EBU \n", BroadcastDeliveryStandard::ebuR128},
        {"r128", BroadcastDeliveryStandard::ebuR128},          {"EBUR128", BroadcastDeliveryStandard::ebuR128},
        {"broadcast", BroadcastDeliveryStandard::ebuR128},     {"acx", BroadcastDeliveryStandard::acxAudiobook},
        {"audible", BroadcastDeliveryStandard::acxAudiobook},  {"AUDIOBOOK", BroadcastDeliveryStandard::acxAudiobook},
        {"mono", BroadcastDeliveryStandard::monoPodcast},      {"voice", BroadcastDeliveryStandard::monoPodcast},
        {"monopodcast", BroadcastDeliveryStandard::monoPodcast}, {"acxaudiobook", std::nullopt},
        {"ebu r128", std::nullopt},                            {"", std::nullopt},
        {"spotify/youtube", std::nullopt},
    };
    for (const auto& [text, expected] : aliases) {
        EXPECT_EQ(parseBroadcastDeliveryStandardCLI(text), expected) << text;
    }

    // Presets that aren't tied to a delivery target, namely cleanVoice, warmRadio and custom, fall
    // back to Apple Podcasts.
    const std::vector<std::pair<MasteringPreset, BroadcastDeliveryStandard>> presets = {
        {MasteringPreset::applePodcasts, BroadcastDeliveryStandard::applePodcasts},
        {MasteringPreset::youtubeSpotify, BroadcastDeliveryStandard::spotifyYouTube},
        {MasteringPreset::broadcastEBU, BroadcastDeliveryStandard::ebuR128},
        {MasteringPreset::monoVoice, BroadcastDeliveryStandard::monoPodcast},
        {MasteringPreset::cleanVoice, BroadcastDeliveryStandard::applePodcasts},
        {MasteringPreset::warmRadio, BroadcastDeliveryStandard::applePodcasts},
        {MasteringPreset::custom, BroadcastDeliveryStandard::applePodcasts},
    };
    for (const auto& [preset, standard] : presets) {
        EXPECT_EQ(broadcastDeliveryStandardFromPreset(preset), standard) << rawValue(preset);
    }
}

TEST(DeliveryStandards, SeverityOrderAndRawValues) {
    // Severities can be compared by rank, so their order of declaration matters and must run from
    // ok to critical.
    EXPECT_LT(SorvikDoctorSeverity::ok, SorvikDoctorSeverity::warning);
    EXPECT_LT(SorvikDoctorSeverity::warning, SorvikDoctorSeverity::critical);
    // Every severity must survive the trip to its raw text and back; the last check shows that the
    // text is case-sensitive.
    for (const auto severity : allSorvikDoctorSeverities) {
        EXPECT_EQ(sorvikDoctorSeverityFromRawValue(rawValue(severity)), severity);
    }
    EXPECT_EQ(rawValue(SorvikDoctorSeverity::warning), "warning");
    EXPECT_EQ(sorvikDoctorSeverityFromRawValue("Warning"), std::nullopt);
}

} // namespace
