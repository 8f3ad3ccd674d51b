// Console variable values, their text forms and listeners, and the locale-independent number and
// bool readers that every text path into a variable goes through.
#include "core/CVar.h"

#include "core/CVarRegistry.h"
#include "core/detail/CVarText.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

namespace quorlan::cvar {

namespace {

constexpr const char* kNumberError = "se esperaba un numero";
constexpr const char* kBoolError = "se esperaba true/false (o 1/0)";
// Decimal exponents beyond this already overflow or underflow a double; capping the digits keeps
// the accumulator from overflowing an int.
constexpr int kMaxExponentDigitsValue = 100000;

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

template <typename T> constexpr CVarKind kindOf() {
    if constexpr (std::is_same_v<T, bool>) {
        return CVarKind::Bool;
    } else if constexpr (std::is_same_v<T, int> || std::is_same_v<T, long long>) {
        return CVarKind::Int;
    } else {
        return CVarKind::Float;
    }
}

// Converts a (range-clamped) double to T. Out-of-range conversions to an integer are undefined,
// so values saturate at T's limits; integers truncate toward zero.
template <typename T> T fromDouble(double x) {
    if constexpr (std::is_same_v<T, int> || std::is_same_v<T, long long>) {
        if (std::isnan(x)) {
            return 0;
        }
        // Both limits of int are exact doubles; for long long the upper limit rounds up to 2^63.
        constexpr double kLow = static_cast<double>(std::numeric_limits<T>::min());
        constexpr double kHigh = static_cast<double>(std::numeric_limits<T>::max());
        if (x <= kLow) {
            return std::numeric_limits<T>::min();
        }
        if (x >= kHigh) {
            return std::numeric_limits<T>::max();
        }
        return static_cast<T>(x);
    } else if constexpr (std::is_same_v<T, float>) {
        constexpr double kMax = std::numeric_limits<float>::max();
        return static_cast<float>(std::clamp(x, -kMax, kMax)); // NaN passes through
    } else {
        return x;
    }
}

double clampToRange(const CVarBase& var, double x) {
    if (var.hasRange()) {
        if (x < var.min()) {
            x = var.min();
        } else if (x > var.max()) {
            x = var.max();
        }
    }
    return x;
}

} // namespace

// --- CVarBase ---

CVarBase::CVarBase(const char* name, const char* description, std::uint32_t flags, CVarKind kind)
    : name_(name ? name : ""), description_(description ? description : ""), flags_(flags),
      kind_(kind) {}

std::string CVarBase::group() const {
    std::size_t dot = name_.find('.');
    return dot == std::string::npos ? std::string() : name_.substr(0, dot);
}

void CVarBase::setRange(double a, double b) {
    hasRange_ = true;
    min_ = std::min(a, b);
    max_ = std::max(a, b);
}

int CVarBase::addListener(CVarListener listener) {
    std::lock_guard lock(mutex_);
    int id = nextListenerId_++;
    listeners_.emplace_back(id, std::make_shared<CVarListener>(std::move(listener)));
    return id;
}

void CVarBase::removeListener(int id) {
    std::lock_guard lock(mutex_);
    std::erase_if(listeners_, [id](const auto& entry) { return entry.first == id; });
}

void CVarBase::notifyChanged() {
    // Release: whoever sees the count move also sees the value stored before it.
    changeCount_.fetch_add(1, std::memory_order_release);
    CVarRegistry::instance().noteChange();
    // Listeners run on a copy and outside the lock, so they may add or remove listeners or
    // change other variables.
    std::vector<std::shared_ptr<CVarListener>> round;
    {
        std::lock_guard lock(mutex_);
        round.reserve(listeners_.size());
        for (const auto& entry : listeners_) {
            round.push_back(entry.second);
        }
    }
    for (const auto& listener : round) {
        (*listener)(*this);
    }
}

// --- CVar<T> for the scalar kinds ---

template <typename T>
CVar<T>::CVar(const char* name, T defaultValue, const char* description,
              std::uint32_t flags) requires(!detail::kRangedCVar<T>)
    : CVarBase(name, description, flags, kindOf<T>()), default_(defaultValue),
      value_(defaultValue) {
    // Last, so a value that CVars.json gave before this variable existed applies to it now.
    CVarRegistry::instance().add(this);
}

template <typename T>
CVar<T>::CVar(const char* name, T defaultValue, const char* description, std::uint32_t flags, T min,
              T max) requires detail::kRangedCVar<T>
    : CVarBase(name, description, flags, kindOf<T>()),
      default_(defaultValue),
      value_(defaultValue) {
    setRange(min, max);
    value_.store(fromDouble<T>(clampToRange(*this, defaultValue)), std::memory_order_relaxed);
    CVarRegistry::instance().add(this);
}

template <typename T> CVar<T>::~CVar() {
    CVarRegistry::instance().remove(this);
}

template <typename T> void CVar<T>::set(bool value) requires std::is_same_v<T, bool> {
    store(value);
}

template <typename T> void CVar<T>::store(T value) {
    // acq_rel: publishes the value to readers' acquire loads; the old value decides whether this
    // writer is the one that notifies.
    T previous = value_.exchange(value, std::memory_order_acq_rel);
    if (previous != value) { // unordered floats count as a change
        notifyChanged();
    }
}

template <typename T> std::string CVar<T>::valueText() const {
    if constexpr (std::is_same_v<T, bool>) {
        return value() ? "true" : "false";
    } else {
        return formatNumber(static_cast<double>(value()), kindOf<T>() == CVarKind::Int);
    }
}

template <typename T> std::string CVar<T>::defaultText() const {
    if constexpr (std::is_same_v<T, bool>) {
        return default_ ? "true" : "false";
    } else {
        return formatNumber(static_cast<double>(default_), kindOf<T>() == CVarKind::Int);
    }
}

template <typename T> bool CVar<T>::setFromText(std::string_view text, std::string* error) {
    if constexpr (std::is_same_v<T, bool>) {
        bool parsed = false;
        if (!parseBool(text, parsed)) {
            if (error) {
                *error = kBoolError;
            }
            return false;
        }
        store(parsed);
    } else {
        double parsed = 0.0;
        if (!parseNumber(text, parsed)) {
            if (error) {
                *error = kNumberError;
            }
            return false;
        }
        store(fromDouble<T>(clampToRange(*this, parsed)));
    }
    return true;
}

template <typename T> void CVar<T>::reset() {
    if constexpr (std::is_same_v<T, bool>) {
        store(default_);
    } else {
        // Without a range the default is stored as it is: a long long above 2^53 would not
        // survive the trip through a double.
        store(hasRange() ? fromDouble<T>(clampToRange(*this, static_cast<double>(default_)))
                         : default_);
    }
}

template class CVar<bool>;
template class CVar<int>;
template class CVar<float>;
template class CVar<long long>;
template class CVar<double>;

// --- CVar<std::string> ---

CVar<std::string>::CVar(const char* name, std::string defaultValue, const char* description,
                        std::uint32_t flags)
    : CVarBase(name, description, flags, CVarKind::Text), default_(std::move(defaultValue)),
      value_(default_) {
    CVarRegistry::instance().add(this);
}

CVar<std::string>::~CVar() {
    CVarRegistry::instance().remove(this);
}

std::string CVar<std::string>::value() const {
    std::lock_guard lock(valueMutex_);
    return value_;
}

bool CVar<std::string>::set(std::string_view value) {
    {
        std::lock_guard lock(valueMutex_);
        if (value_ == value) {
            return false;
        }
        value_.assign(value);
    }
    notifyChanged(); // outside the lock: a listener may read the value
    return true;
}

bool CVar<std::string>::setFromText(std::string_view text, std::string* /*error*/) {
    set(text);
    return true;
}

// --- text helpers ---

std::string formatNumber(double x, bool integral) {
    // to_chars is the C locale's printf ("%lld", "%.6g") whatever the process's locale is.
    char buffer[64];
    std::to_chars_result result =
        integral ? std::to_chars(buffer, buffer + sizeof buffer, detail::roundToLongLong(x))
                 : std::to_chars(buffer, buffer + sizeof buffer, x, std::chars_format::general, 6);
    return std::string(buffer, result.ptr);
}

bool parseBool(std::string_view text, bool& out) {
    std::string_view word = detail::trimView(text);
    for (std::string_view yes : {"1", "si", "on", "yes", "true"}) {
        if (detail::equalsNoCase(word, yes)) {
            out = true;
            return true;
        }
    }
    for (std::string_view no : {"0", "false", "no", "off"}) {
        if (detail::equalsNoCase(word, no)) {
            out = false;
            return true;
        }
    }
    return false;
}

bool parseNumber(std::string_view text, double& out) {
    std::string_view t = detail::trimView(text);
    const std::size_t n = t.size();
    if (n == 0) {
        return false;
    }
    std::size_t i = 0;
    bool negative = false;
    if (t[0] == '+' || t[0] == '-') {
        negative = t[0] == '-';
        i = 1;
    }
    // Each digit is one fused multiply-add, so the result is the same bit for bit on every
    // machine and compiler setting.
    double v = 0.0;
    bool digits = false;
    while (i < n && isDigit(t[i])) {
        v = std::fma(v, 10.0, t[i] - '0');
        digits = true;
        ++i;
    }
    if (i < n && (t[i] == '.' || t[i] == ',')) {
        if (i + 1 < n && isDigit(t[i + 1])) {
            ++i;
            double step = 0.1;
            while (i < n && isDigit(t[i])) {
                v = std::fma(t[i] - '0', step, v);
                step *= 0.1;
                ++i;
            }
            digits = true;
        } else if (digits) {
            ++i; // "5." reads 5
        }
    }
    // Without a digit there is no number: "e5" must not read 0.
    if (digits && i < n && (t[i] == 'e' || t[i] == 'E')) {
        ++i;
        bool negativeExponent = false;
        if (i < n && (t[i] == '+' || t[i] == '-')) {
            negativeExponent = t[i] == '-';
            ++i;
        }
        if (i >= n || !isDigit(t[i])) {
            return false;
        }
        int exponent = 0;
        while (i < n && isDigit(t[i])) {
            if (exponent < kMaxExponentDigitsValue) {
                exponent = exponent * 10 + (t[i] - '0');
            }
            ++i;
        }
        v *= std::pow(10.0, negativeExponent ? -exponent : exponent);
    }
    if (digits && i == n) {
        out = negative ? -v : v;
        return std::isfinite(out);
    }
    bool word = false;
    if (parseBool(t, word)) {
        out = word ? 1.0 : 0.0;
        return true;
    }
    return false;
}

std::string trim(std::string_view text) {
    return std::string(detail::trimView(text));
}

} // namespace quorlan::cvar
