#include "platform/QualityGovernor.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace quorlan::platform {
namespace {

enum Cost : std::uint8_t {
    Geometry,
    CascadeShadows,
    LocalShadows,
    Volumetric,
    LightShafts,
    Lighting,
    Ssao,
    ReflectionsCost,
    GiCost,
    Total,
    CameraBlurCost,
    CloudsCost,
    OutputPasses,
    FixedPasses,
    SkyOcclusion,
};

struct PassCost {
    std::string_view label;
    Cost cost;
};

// A pass may feed two costs; labels not listed feed none.
constexpr PassCost kPassCosts[] = {
    {"Geometria + culling", Geometry},
    {"Sombras (cascadas)", CascadeShadows},
    {"Sombras locales", LocalShadows},
    {"Volumetrica", Volumetric},
    {"Rayos de luz", LightShafts},
    {"Iluminacion", Lighting},
    {"SSAO", Ssao},
    {"Reflejos", ReflectionsCost},
    {"GI", GiCost},
    {"Motion blur + profundidad de campo", CameraBlurCost},
    {"Nubes", CloudsCost},
    {"DLSS", OutputPasses},
    {"Bloom", OutputPasses},
    {"FSR 1", OutputPasses},
    {"FSR 3", OutputPasses},
    {"Composicion", OutputPasses},
    {"Rayos de luz", OutputPasses},
    {"TAA / escalado", OutputPasses},
    {"UI en el mundo", OutputPasses},
    {"Auto-exposicion", OutputPasses},
    {"Contorno de seleccion", OutputPasses},
    {"Video (planos de camara)", OutputPasses},
    {"Motion blur + profundidad de campo", OutputPasses},
    {"Picking", OutputPasses},
    {"Gizmos 3D", OutputPasses},
    {"FXAA + presentacion", OutputPasses},
    {"Cielo + IBL", FixedPasses},
    {"Mapa de lluvia", FixedPasses},
    {"Video (subidas)", FixedPasses},
    {"Oclusion del cielo", FixedPasses},
    {"Preparacion (compute)", FixedPasses},
    {"UI en el mundo (texturas)", FixedPasses},
    {"Oclusion del cielo", SkyOcclusion},
};

constexpr const char* kFeatureNames[QualityGovernor::kFeatureCount] = {
    "Detalle de mallas (LOD)",
    "Detalle de sombras",
    "Luz volumetrica",
    "Sombras de contacto",
    "Iluminacion ligera",
    "Oclusion ambiental",
    "Reflejos",
    "Luz rebotada (GI)",
    "Resolucion interna",
    "Desenfoque de c\xC3\xA1mara",
    "Nubes volum\xC3\xA9tricas",
};

constexpr std::uint8_t kMaxLevels[QualityGovernor::kFeatureCount] = {3, 3, 3, 1, 1, 1,
                                                                     1, 1, 5, 2, 2};

constexpr float kResolutionScales[6] = {1.0f, 0.87f, 0.77f, 0.67f, 0.58f, 0.5f};

// A frame this far above the smoothed time is a hitch, not a change of load.
bool isSpike(float gpuMs, float smoothed) {
    return gpuMs > std::max(smoothed + 20.0f, 3.0f * smoothed);
}

bool validFeature(int feature) {
    return feature >= 0 && feature < QualityGovernor::kFeatureCount;
}

// Values by level 0..3 of a feature; levels above 3 use the last.
template <class T> T byLevel(int level, const T (&values)[4]) {
    return values[std::min(level, 3)];
}

} // namespace

QualityGovernor::QualityGovernor() {
    std::copy(std::begin(kMaxLevels), std::end(kMaxLevels), cap_.begin());
    for (auto& row : saving_) {
        row.fill(-1.0f);
    }
}

const char* QualityGovernor::featureName(int feature) {
    return validFeature(feature) ? kFeatureNames[feature] : "?";
}

int QualityGovernor::maxLevel(int feature) {
    return validFeature(feature) ? kMaxLevels[feature] : 0;
}

float QualityGovernor::featureWeight(int feature, int k) {
    const float level = static_cast<float>(k);
    switch (feature) {
    case Lod:
    case ShadowDetail:
        return 1.0f + 0.75f * level;
    case VolumetricLight:
        return 2.0f + 0.5f * level;
    case ContactShadows:
        return 1.5f;
    case LiteLighting:
        return 1.6f;
    case AmbientOcclusion:
    case Reflections:
        return 3.0f;
    case Gi:
        return 4.0f;
    case InternalResolution:
        return 2.0f + 0.6f * level;
    case CameraBlur:
        return k == 0 ? 1.8f : 3.0f;
    case Clouds:
        return k == 0 ? 1.5f : 2.5f;
    default:
        return 1.0f;
    }
}

float QualityGovernor::resolutionScaleForLevel(int level) {
    return kResolutionScales[std::clamp(level, 0, 5)];
}

int QualityGovernor::level(int feature) const {
    return validFeature(feature) ? level_[feature] : 0;
}

int QualityGovernor::base(int feature) const {
    return validFeature(feature) ? base_[feature] : 0;
}

int QualityGovernor::cap(int feature) const {
    return validFeature(feature) ? cap_[feature] : 0;
}

float QualityGovernor::backoff(int feature) const {
    return validFeature(feature) ? backoff_[feature] : 0.0f;
}

float QualityGovernor::blockedUntil(int feature) const {
    return validFeature(feature) ? blockedUntil_[feature] : 0.0f;
}

float QualityGovernor::saving(int feature, int k) const {
    return validFeature(feature) && k >= 0 && k < 6 ? saving_[feature][k] : -1.0f;
}

QualityGovernor::Costs QualityGovernor::sampleCosts(float gpuMs,
                                                    std::span<const PassTiming> passTimings) {
    Costs sample{};
    if (passTimings.empty()) {
        sample[Geometry] = 0.25f * gpuMs;
        sample[CascadeShadows] = 0.15f * gpuMs;
        sample[LocalShadows] = 0.04f * gpuMs;
        sample[Volumetric] = 0.03f * gpuMs;
        sample[LightShafts] = 0.02f * gpuMs;
        sample[Lighting] = 0.2f * gpuMs;
        sample[Ssao] = 0.07f * gpuMs;
        sample[ReflectionsCost] = 0.04f * gpuMs;
        sample[GiCost] = 0.04f * gpuMs;
    } else {
        for (const PassTiming& pass : passTimings) {
            // A broken timestamp must not poison the estimates for good.
            if (!std::isfinite(pass.ms)) {
                continue;
            }
            for (const PassCost& entry : kPassCosts) {
                if (entry.label == pass.label) {
                    sample[entry.cost] += pass.ms;
                }
            }
        }
    }
    sample[Total] = gpuMs;
    return sample;
}

void QualityGovernor::setBaseline(float gpuMs, const Costs& sample) {
    smoothedGpuMs_ = gpuMs;
    hasBaseline_ = true;
    baselineTime_ = clock_;
    samples_ = 1;
    spikeTime_ = 0;
    spikeCount_ = 0;
    overTime_ = 0;
    underTime_ = 0;
    severeTime_ = 0;
    cost_ = sample;
}

void QualityGovernor::update(float dt, float gpuMs, std::span<const PassTiming> passTimings) {
    if (!(dt > 0.0f)) {
        return;
    }
    clock_ += dt;
    if (!(gpuMs > 0.0f) || !std::isfinite(gpuMs)) {
        return;
    }
    const Costs sample = sampleCosts(gpuMs, passTimings);
    if (!hasBaseline_) {
        setBaseline(gpuMs, sample);
        return;
    }
    if (isSpike(gpuMs, smoothedGpuMs_)) {
        spikeTime_ += dt;
        spikeCount_ += 1;
        // A lasting jump is the new normal: start over from it.
        if (spikeTime_ >= 0.75f && spikeCount_ >= 3) {
            setBaseline(gpuMs, sample);
            measuring_ = false;
        }
        return;
    }
    spikeTime_ = 0;
    spikeCount_ = 0;

    const float costBlend = 1.0f - std::exp(-2.0f * dt);
    for (int i = 0; i < kCostCount; ++i) {
        cost_[i] += costBlend * (sample[i] - cost_[i]);
    }
    smoothedGpuMs_ += (1.0f - std::exp(-4.0f * dt)) * (gpuMs - smoothedGpuMs_);

    samples_ += 1;
    if (samples_ < 4 || !enabled_ || clock_ - baselineTime_ < 0.5f) {
        return;
    }

    const float budget = 1000.0f / targetFps_;
    const float severeLimit = 1.5f * budget;
    const bool overSevere = smoothedGpuMs_ > severeLimit;
    if (overSevere) {
        severeTime_ += dt;
        if (severeTime_ > 3.0f) {
            severe_ = true;
        }
    } else {
        severeTime_ = 0;
        if (severe_ &&
            resolutionScaleForLevel(level_[InternalResolution]) >= requestedScale_ - 0.0001f) {
            severe_ = false;
        }
    }

    if (measuring_) {
        measureTime_ += dt;
        measureFrames_ += 1;
        const bool resolution = measuredFeature_ == InternalResolution;
        const float wait = overSevere ? (resolution ? 0.8f : 0.25f) : (resolution ? 1.5f : 0.5f);
        if (measureFrames_ < 6 || measureTime_ < wait) {
            return;
        }
        const int lo = std::min(levelBefore_, levelAfter_);
        saving_[measuredFeature_][lo] = levelAfter_ > levelBefore_
                                            ? std::max(0.0f, gpuBefore_ - smoothedGpuMs_)
                                            : std::max(0.0f, smoothedGpuMs_ - gpuBefore_);
        measuring_ = false;
    }

    overTime_ = smoothedGpuMs_ > budget ? overTime_ + dt : 0.0f;

    if (smoothedGpuMs_ < 0.8f * budget) {
        underTime_ += dt;
        if (underTime_ > 3.0f && !tryRaise()) {
            underTime_ = 0;
        }
        return;
    }
    underTime_ = 0;
    if (!(overTime_ > (overSevere ? 0.1f : 0.3f))) {
        return;
    }
    // A feature raised shortly before this overload is the likely cause: keep it down longer.
    for (int i = 0; i < kFeatureCount; ++i) {
        if (lastRaise_[i] > 0.0f && clock_ - lastRaise_[i] < 5.0f) {
            backoff_[i] = std::min(240.0f, std::max(15.0f, 2.0f * backoff_[i]));
            blockedUntil_[i] = clock_ + backoff_[i];
            lastRaise_[i] = 0;
        }
    }
    if (!tryLower()) {
        overTime_ = 0;
    }
}

float QualityGovernor::effectiveScale(int level) const {
    const float scale = resolutionScaleForLevel(level);
    return severe_ ? scale : std::max(requestedScale_, scale);
}

bool QualityGovernor::tryLower() {
    int best = -1;
    float bestScore = 0;
    float bestPrediction = 0;
    for (int i = 0; i < kFeatureCount; ++i) {
        const int current = level_[i];
        if (current >= cap_[i]) {
            continue;
        }
        if (i == InternalResolution &&
            (clock_ - lastResolutionChange_ < 3.0f ||
             !(effectiveScale(current) - 0.0001f > effectiveScale(current + 1)))) {
            continue;
        }
        const float measured = saving_[i][current];
        const float predicted = measured >= 0.0f ? measured : estimateSaving(i, current);
        if (predicted < 0.05f) {
            continue;
        }
        const float score = predicted / featureWeight(i, current);
        if (score > bestScore) {
            best = i;
            bestScore = score;
            bestPrediction = predicted;
        }
    }
    if (best < 0) {
        return false;
    }
    step(best, level_[best] + 1, "Baja", bestPrediction);
    return true;
}

bool QualityGovernor::tryRaise() {
    const float budgetMargin = 0.85f * (1000.0f / targetFps_);
    int best = -1;
    float bestScore = 0;
    float bestCost = 0;
    for (int i = 0; i < kFeatureCount; ++i) {
        const int current = level_[i];
        if (current == 0 || blockedUntil_[i] > clock_) {
            continue;
        }
        if (i == InternalResolution &&
            (clock_ - lastResolutionChange_ < 3.0f ||
             !(effectiveScale(current - 1) - 0.0001f > effectiveScale(current)))) {
            continue;
        }
        const float measured = saving_[i][current - 1];
        const float cost = measured >= 0.0f ? measured : 1.0f;
        if (smoothedGpuMs_ + cost > budgetMargin) {
            continue;
        }
        const float score = featureWeight(i, current - 1) / std::max(0.1f, cost);
        if (score > bestScore) {
            best = i;
            bestScore = score;
            bestCost = cost;
        }
    }
    if (best < 0) {
        return false;
    }
    lastRaise_[best] = clock_;
    step(best, level_[best] - 1, "Sube", bestCost);
    return true;
}

float QualityGovernor::estimateSaving(int feature, int k) const {
    const Costs& c = cost_;
    switch (feature) {
    case Lod:
        return 0.35f * (c[Geometry] + 0.5f * c[CascadeShadows]);
    case ShadowDetail:
        return 0.35f * (c[CascadeShadows] + c[LocalShadows]);
    case VolumetricLight:
        if (k == 0) {
            return 0.45f * c[Volumetric] + 0.95f * c[LightShafts];
        }
        return (k == 1 ? 0.45f : 0.5f) * c[Volumetric];
    case ContactShadows:
        return 0.25f * c[Lighting];
    case LiteLighting:
        return 0.35f * c[Lighting] + c[SkyOcclusion];
    case AmbientOcclusion:
        return 0.95f * c[Ssao];
    case Reflections:
        return 0.9f * c[ReflectionsCost];
    case Gi:
        return 0.95f * c[GiCost];
    case InternalResolution: {
        const float s = effectiveScale(k);
        if (!(s > 0.0f)) {
            return 0.0f;
        }
        const float next = effectiveScale(k + 1) / s;
        const float scaled =
            c[Total] - c[CascadeShadows] - c[LocalShadows] - c[OutputPasses] - c[FixedPasses];
        return (1.0f - next * next) * std::max(0.0f, scaled);
    }
    case CameraBlur:
        return (k == 0 ? 0.5f : 0.9f) * c[CameraBlurCost];
    case Clouds:
        return (k == 0 ? 0.5f : 0.6f) * c[CloudsCost];
    default:
        return 0.0f;
    }
}

void QualityGovernor::step(int feature, int newLevel, const char* verb, float predictedMs) {
    measuring_ = true;
    measuredFeature_ = static_cast<std::uint8_t>(feature);
    levelBefore_ = level_[feature];
    levelAfter_ = static_cast<std::uint8_t>(newLevel);
    gpuBefore_ = smoothedGpuMs_;
    measureTime_ = 0;
    measureFrames_ = 0;
    level_[feature] = static_cast<std::uint8_t>(newLevel);
    if (feature == InternalResolution) {
        lastResolutionChange_ = clock_;
    }
    overTime_ = 0;
    underTime_ = 0;
    // Formatted by hand so that the process locale never changes the decimal point.
    char prediction[32];
    const auto result =
        std::to_chars(prediction, prediction + sizeof(prediction), static_cast<double>(predictedMs),
                      std::chars_format::fixed, 2);
    lastChange_ = std::string(verb) + " " + kFeatureNames[feature] + " a " +
                  std::to_string(newLevel) + "/" + std::to_string(cap_[feature]) + " (prevision " +
                  std::string(prediction, result.ec == std::errc() ? result.ptr : prediction) +
                  " ms)";
    if (lastChange_.size() > 159) {
        lastChange_.resize(159);
    }
}

void QualityGovernor::levelsFromBase() {
    for (int i = 0; i < kFeatureCount; ++i) {
        level_[i] = std::min(enabled_ ? base_[i] : std::uint8_t{0}, cap_[i]);
    }
}

void QualityGovernor::reset() {
    const std::uint8_t resolutionBefore = level_[InternalResolution];
    levelsFromBase();
    measuring_ = false;
    overTime_ = 0;
    underTime_ = 0;
    hasBaseline_ = false;
    spikeTime_ = 0;
    spikeCount_ = 0;
    severeTime_ = 0;
    severe_ = false;
    for (auto& row : saving_) {
        row.fill(-1.0f);
    }
    blockedUntil_.fill(0);
    backoff_.fill(0);
    lastRaise_.fill(0);
    if (level_[InternalResolution] != resolutionBefore) {
        lastResolutionChange_ = clock_;
    }
    lastReset_ = clock_;
    lastChange_ = "Ajustes cambiados: calidad restablecida";
}

void QualityGovernor::setEnabled(bool on) {
    if (on == enabled_) {
        return;
    }
    enabled_ = on;
    levelsFromBase();
    measuring_ = false;
    overTime_ = 0;
    underTime_ = 0;
}

void QualityGovernor::setTargetFps(float fps) {
    if (!std::isnan(fps)) {
        targetFps_ = std::clamp(fps, 15.0f, 360.0f);
    }
}

void QualityGovernor::setRequestedScale(float scale) {
    requestedScale_ = std::isfinite(scale) ? std::clamp(scale, 0.0f, 1.0f) : 0.0f;
}

void QualityGovernor::setTier(int tier) {
    base_ = gfx::QualityTables::governorStartLevels(tier);
    for (int i = 0; i < kFeatureCount; ++i) {
        base_[i] = std::min(base_[i], kMaxLevels[i]);
    }
    if (enabled_) {
        levelsFromBase();
    }
}

void QualityGovernor::setBase(int feature, int level) {
    if (!validFeature(feature)) {
        return;
    }
    base_[feature] = static_cast<std::uint8_t>(std::clamp<int>(level, 0, kMaxLevels[feature]));
    if (enabled_) {
        level_[feature] = std::min(cap_[feature], base_[feature]);
    }
}

void QualityGovernor::setCap(int feature, std::uint8_t level) {
    if (!validFeature(feature)) {
        return;
    }
    const std::uint8_t newCap = std::min(kMaxLevels[feature], level);
    if (newCap == cap_[feature]) {
        return;
    }
    cap_[feature] = newCap;
    if (measuring_ && measuredFeature_ == feature && levelAfter_ > newCap) {
        measuring_ = false;
    }
    if (!enabled_) {
        return;
    }
    if (level_[feature] > newCap) {
        level_[feature] = newCap;
    } else if (level >= kMaxLevels[feature]) {
        level_[feature] = std::min(newCap, base_[feature]);
    }
}

void QualityGovernor::featuresChanged(std::uint32_t mask) {
    mask &= (1u << kFeatureCount) - 1;
    if (mask == 0) {
        return;
    }
    if (clock_ - lastReset_ >= 10.0f) {
        reset();
        return;
    }
    for (int i = 0; i < kFeatureCount; ++i) {
        if ((mask & (1u << i)) == 0) {
            continue;
        }
        const std::uint8_t floor = enabled_ ? std::min(cap_[i], base_[i]) : std::uint8_t{0};
        if (level_[i] > floor) {
            level_[i] = floor;
            if (i == InternalResolution) {
                lastResolutionChange_ = clock_;
            }
        }
        saving_[i].fill(-1.0f);
    }
}

float QualityGovernor::renderScale() const {
    if (!enabled_) {
        return 1.0f;
    }
    return effectiveScale(level_[InternalResolution]);
}

void QualityGovernor::applyLimits(GovernedPostProcessing& out,
                                  const GovernedPostProcessing& in) const {
    out = in;
    if (!enabled_) {
        return;
    }
    constexpr float kLodErrorScale[4] = {1.0f, 2.0f, 4.0f, 8.0f};
    out.lod_pixel_error *= byLevel(level_[Lod], kLodErrorScale);
    const int volumetric = level_[VolumetricLight];
    if (volumetric >= 1) {
        out.volumetricSteps = std::min(out.volumetricSteps, 16);
        out.light_shafts = false;
    }
    if (volumetric >= 2) {
        out.volumetricSteps = std::min(out.volumetricSteps, 8);
    }
    if (volumetric >= 3) {
        out.volumetricLight = false;
    }
    if (level_[ContactShadows] >= 1) {
        out.contact_shadows = false;
    }
    if (level_[AmbientOcclusion] >= 1) {
        out.ambient_occlusion = false;
    }
    if (level_[Reflections] >= 1) {
        out.reflections = false;
    }
    if (level_[Gi] >= 1) {
        out.global_illumination = false;
    }
    const int blur = level_[CameraBlur];
    if (blur >= 1) {
        out.motionBlurSamples = std::min(out.motionBlurSamples, 32);
        out.depthOfFieldSamples = std::min(out.depthOfFieldSamples, 12);
    }
    if (blur >= 2) {
        out.motion_blur = false;
        out.depth_of_field = false;
    }
    const int clouds = level_[Clouds];
    if (clouds >= 1) {
        out.cloudSteps = std::min(out.cloudSteps, 64);
    }
    if (clouds >= 2) {
        out.cloudSteps = std::min(out.cloudSteps, 32);
        out.cloudUpdateInterval = std::max(out.cloudUpdateInterval, 4);
    }
}

float QualityGovernor::lodLevelValue() const {
    constexpr float kValues[4] = {0.5f, 1.0f, 2.0f, 3.5f};
    return enabled_ ? byLevel(level_[Lod], kValues) : kValues[0];
}

float QualityGovernor::shadowCasterFactor() const {
    constexpr float kValues[4] = {0.5f, 1.0f, 2.0f, 3.0f};
    return enabled_ ? byLevel(level_[ShadowDetail], kValues) : kValues[0];
}

int QualityGovernor::lightTileShadowStep() const {
    constexpr int kValues[4] = {1, 2, 3, 4};
    return enabled_ ? byLevel(level_[ShadowDetail], kValues) : kValues[0];
}

} // namespace quorlan::platform
