// The keyframe animation's field list and the text form of its key lists. The component belongs
// to the animation module, but its fields are compiled here with the other built-in types, since
// the animation module builds on the world.
#include "anim/KeyframeAnimation.h"

#include "ecs/PropertyVisitor.h"

#include <algorithm>
#include <atomic>
#include <charconv>
#include <cmath>
#include <limits>
#include <numeric>

namespace quorlan::anim {

namespace {

constexpr std::size_t kNumbersPerKey = 9;

// One number of a key text at `first`: decimal, or an infinity or not-a-number, with an optional
// leading '-' and never a '+'. Null when no number starts there.
const char* readNumber(const char* first, const char* last, float& out) {
    auto [end, error] = std::from_chars(first, last, out);
    if (error == std::errc()) {
        return end;
    }
    if (error != std::errc::result_out_of_range) {
        return nullptr;
    }
    // Too large or too small for a float: saturate as the C conversion does, to an infinity or
    // to zero, whatever the double says.
    double wide = 0;
    auto [wideEnd, wideError] = std::from_chars(first, last, wide);
    bool negative = *first == '-';
    bool huge;
    if (wideError == std::errc()) {
        huge = std::fabs(wide) >= 1;
    } else {
        // Beyond a double too: the sign of the exponent tells which way.
        std::string_view digits(first, static_cast<std::size_t>(end - first));
        std::size_t e = digits.find_first_of("eE");
        huge = e == std::string_view::npos || e + 1 >= digits.size() || digits[e + 1] != '-';
    }
    (void)wideEnd;
    float magnitude = huge ? std::numeric_limits<float>::infinity() : 0.0f;
    out = negative ? -magnitude : magnitude;
    return end;
}

// Truncates toward zero and clamps to 0..high; a not-a-number counts as 0.
std::int32_t clampedCode(float value, std::int32_t high) {
    if (!(value >= 0)) {
        return 0;
    }
    if (value >= static_cast<float>(high)) {
        return high;
    }
    return static_cast<std::int32_t>(value);
}

void appendFloat(std::string& out, float value) {
    char buffer[32];
    auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    out.append(buffer, result.ptr);
}

void appendInt(std::string& out, std::int32_t value) {
    char buffer[16];
    auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    out.append(buffer, result.ptr);
}

std::atomic<std::uint64_t> gRevisionCounter{0};

} // namespace

void KeyframeAnimation::bumpRevision() {
    // Only uniqueness matters; nothing is published through the counter.
    revision = gRevisionCounter.fetch_add(1, std::memory_order_relaxed) + 1;
}

std::string formatKeys(const std::vector<Keyframe>& keys) {
    std::string out;
    for (std::size_t i = 0; i < keys.size(); ++i) {
        const Keyframe& k = keys[i];
        if (i > 0) {
            out += ';';
        }
        appendFloat(out, k.time);
        out += ' ';
        appendFloat(out, k.value);
        out += ' ';
        appendInt(out, static_cast<std::int32_t>(k.interpolation));
        out += ' ';
        appendInt(out, static_cast<std::int32_t>(k.inTangentMode));
        out += ' ';
        appendInt(out, static_cast<std::int32_t>(k.outTangentMode));
        for (float f : {k.inHandle.x, k.inHandle.y, k.outHandle.x, k.outHandle.y}) {
            out += ' ';
            appendFloat(out, f);
        }
    }
    return out;
}

// Not std::stable_sort: its temporary buffer is freed in a way the address sanitizer reports as a
// mismatch with this standard library.
void sortKeysByTime(std::vector<Keyframe>& keys) {
    std::vector<std::size_t> order(keys.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        float ta = keys[a].time;
        float tb = keys[b].time;
        bool nanA = std::isnan(ta);
        bool nanB = std::isnan(tb);
        if (nanA != nanB) {
            return nanB;
        }
        if (!nanA && ta != tb) {
            return ta < tb;
        }
        return a < b;
    });
    std::vector<Keyframe> sorted;
    sorted.reserve(keys.size());
    for (std::size_t i : order) {
        sorted.push_back(keys[i]);
    }
    keys = std::move(sorted);
}

std::vector<Keyframe> parseKeys(std::string_view text) {
    std::vector<Keyframe> keys;
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t stop = text.find(';', start);
        if (stop == std::string_view::npos) {
            stop = text.size();
        }
        const char* p = text.data() + start;
        const char* last = text.data() + stop;
        float numbers[kNumbersPerKey] = {};
        std::size_t count = 0;
        while (count < kNumbersPerKey) {
            while (p < last && *p == ' ') {
                ++p;
            }
            const char* next = p < last ? readNumber(p, last, numbers[count]) : nullptr;
            if (next == nullptr) {
                break;
            }
            p = next;
            ++count;
        }
        if (count >= 2) {
            Keyframe key;
            key.time = numbers[0];
            key.value = numbers[1];
            if (count >= 5) {
                key.interpolation = static_cast<KeyInterpolation>(clampedCode(numbers[2], 2));
                key.inTangentMode = static_cast<TangentMode>(clampedCode(numbers[3], 4));
                key.outTangentMode = static_cast<TangentMode>(clampedCode(numbers[4], 4));
            }
            if (count == kNumbersPerKey) {
                key.inHandle = {numbers[5], numbers[6]};
                key.outHandle = {numbers[7], numbers[8]};
            }
            keys.push_back(key);
        }
        start = stop + 1;
    }
    sortKeysByTime(keys);
    return keys;
}

void describeKeyframeAnimation(KeyframeAnimation& c, ecs::PropertyVisitor& v) {
    static constexpr const char* kLoopModes[] = {"Una vez", "En bucle", "Ida y vuelta"};
    static constexpr const char* kExtrapolations[] = {"Constante", "Lineal", "En ciclo"};
    constexpr ecs::FloatHint kSeconds{-100000, 100000, 0.01f, "%.2f s", false};

    v.visitBool({"play_on_start", "Empezar al dar Play", nullptr}, c.play_on_start);
    auto loop = static_cast<std::int32_t>(c.loop);
    if (v.visitEnum({"loop", "Repeticion", nullptr}, loop, ecs::enumOptions(kLoopModes))) {
        c.loop = static_cast<LoopMode>(loop);
    }
    v.visitFloat({"speed", "Velocidad", nullptr}, c.speed, {-10, 10, 0.01f, "%.2fx", false});
    v.visitFloat({"start", "Inicio", "Segundos"}, c.start, kSeconds);
    v.visitFloat({"end", "Fin", "Segundos"}, c.end, kSeconds);
    v.visitFloat({"fps", "Fotogramas por segundo", "Los del editor: las claves se ajustan a ellos"},
                 c.fps, {1, 240, 0.1f, "%.0f", false});
    // Tools that hide fields never list or animate the curves.
    if (!v.visitsAllFields()) {
        return;
    }

    bool layoutChanged = false;
    std::uint64_t count = c.curves.size();
    if (v.beginArray({"curves", "Curvas", nullptr}, count)) {
        if (count != c.curves.size()) {
            c.curves.resize(static_cast<std::size_t>(count));
            layoutChanged = true;
        }
        for (std::size_t i = 0; i < c.curves.size(); ++i) {
            if (!v.beginElement(i)) {
                continue;
            }
            KeyframeCurve& curve = c.curves[i];
            bool target = v.visitEntity({"target", "Objeto", nullptr}, curve.target);
            bool component = v.visitString({"component", "Componente", nullptr}, curve.component);
            bool property = v.visitString({"property", "Propiedad", nullptr}, curve.property);
            bool channel = v.visitInt({"channel", "Canal", nullptr}, curve.channel, 0, 3);
            layoutChanged = layoutChanged || target || component || property || channel;
            auto extrapolation = static_cast<std::int32_t>(curve.extrapolation);
            if (v.visitEnum({"extrapolation", "Extrapolacion", nullptr}, extrapolation,
                            ecs::enumOptions(kExtrapolations))) {
                curve.extrapolation = static_cast<Extrapolation>(extrapolation);
            }
            v.visitBool({"muted", "Silenciada", nullptr}, curve.muted);
            std::string keys = formatKeys(curve.keys);
            if (v.visitString({"keys", "Claves", nullptr}, keys)) {
                curve.keys = parseKeys(keys);
            }
            v.endElement();
        }
        std::int32_t erase = v.endArray();
        if (erase >= 0 && static_cast<std::size_t>(erase) < c.curves.size()) {
            c.curves.erase(c.curves.begin() + erase);
            layoutChanged = true;
        }
    }
    if (layoutChanged) {
        c.bumpRevision();
    }
}

} // namespace quorlan::anim
