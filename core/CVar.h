// Console variables: typed, named settings declared as static objects by the code that reads
// them, registered by name in CVarRegistry and changed from text (CVars.json, console, scripts).
//
//   static quorlan::cvar::CVar<float> slowFrameMs("perf.SlowFrameMs", 150.0f,
//       "Umbral de fotograma lento en milisegundos.", quorlan::cvar::CVarFlag::Saved, 5.0f,
//       10000.0f);
//   if (frameMs > slowFrameMs.value()) { ... }
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

namespace quorlan::cvar {

enum class CVarKind : std::int32_t { Bool = 0, Int = 1, Float = 2, Text = 3 };

// Bits of CVarBase::flags().
enum CVarFlag : std::uint32_t {
    ReadOnly = 1,      // CVarRegistry::set refuses it unless forced
    Saved = 2,         // written to CVars.json when not at its default
    Cheat = 4,         // CVarRegistry::set refuses it while cheats are off, unless forced
    NeedsRestart = 8,  // only shown in listings
    ScriptCreated = 16 // made by CVarRegistry::registerScriptVar
};

class CVarBase;
using CVarListener = std::function<void(CVarBase&)>;

class CVarBase {
public:
    CVarBase(const CVarBase&) = delete;
    CVarBase& operator=(const CVarBase&) = delete;
    virtual ~CVarBase() = default;

    virtual std::string valueText() const = 0;
    virtual std::string defaultText() const = 0;
    // False (and the message in `error`) when the text does not fit the kind; the value then
    // stays. Out-of-range numbers are clamped and accepted. Listeners run only on a real change.
    virtual bool setFromText(std::string_view text, std::string* error = nullptr) = 0;
    virtual void reset() = 0;

    const std::string& name() const { return name_; }
    const std::string& description() const { return description_; }
    std::uint32_t flags() const { return flags_; }
    CVarKind kind() const { return kind_; }
    bool hasRange() const { return hasRange_; }
    double min() const { return min_; }
    double max() const { return max_; }
    // Moves on every change; cache derived state and refresh it only when this moved. Seeing it
    // move (acquire) guarantees the new value is visible.
    std::uint64_t changeCount() const { return changeCount_.load(std::memory_order_acquire); }
    // The name up to the first '.', or empty.
    std::string group() const;
    bool isDefault() const { return valueText() == defaultText(); }

    // Does not touch the current value.
    void setRange(double a, double b);

    // Listeners run on the changing thread, outside this variable's locks, in registration order.
    int addListener(CVarListener listener);
    void removeListener(int id);

protected:
    CVarBase(const char* name, const char* description, std::uint32_t flags, CVarKind kind);
    void notifyChanged();

private:
    std::string name_;
    std::string description_;
    std::uint32_t flags_;
    CVarKind kind_;
    bool hasRange_ = false;
    double min_ = 0.0;
    double max_ = 0.0;
    std::atomic<std::uint64_t> changeCount_{0};
    std::mutex mutex_; // guards listeners_ and nextListenerId_
    std::vector<std::pair<int, std::shared_ptr<CVarListener>>> listeners_;
    int nextListenerId_ = 1;
};

namespace detail {
template <typename T>
inline constexpr bool kScalarCVar =
    std::is_same_v<T, bool> || std::is_same_v<T, int> || std::is_same_v<T, float> ||
    std::is_same_v<T, long long> || std::is_same_v<T, double>;
template <typename T>
inline constexpr bool kRangedCVar = std::is_same_v<T, int> || std::is_same_v<T, float>;
} // namespace detail

// bool, int, float, long long and double. int and float always carry a range; long long and
// double are made for scripts only.
template <typename T> class CVar final : public CVarBase {
    static_assert(detail::kScalarCVar<T>, "CVar<T>: T is bool, int, float, long long, double or "
                                          "std::string");

public:
    CVar(const char* name, T defaultValue, const char* description,
         std::uint32_t flags) requires(!detail::kRangedCVar<T>);
    CVar(const char* name, T defaultValue, const char* description, std::uint32_t flags, T min,
         T max) requires detail::kRangedCVar<T>;
    ~CVar() override;

    // One atomic load: cheap enough for every frame on any thread. Pairs with the release in
    // store(), so state written before a change is seen with the new value.
    T value() const { return value_.load(std::memory_order_acquire); }
    void set(bool value) requires std::is_same_v<T, bool>;

    std::string valueText() const override;
    std::string defaultText() const override;
    bool setFromText(std::string_view text, std::string* error = nullptr) override;
    void reset() override;

private:
    void store(T value);

    const T default_;
    std::atomic<T> value_;
};

template <> class CVar<std::string> final : public CVarBase {
public:
    CVar(const char* name, std::string defaultValue, const char* description, std::uint32_t flags);
    ~CVar() override;

    std::string value() const;
    // True when the value changed.
    bool set(std::string_view value);

    std::string valueText() const override { return value(); }
    std::string defaultText() const override { return default_; }
    // Takes any text as it stands (no trimming); always true.
    bool setFromText(std::string_view text, std::string* error = nullptr) override;
    void reset() override { set(default_); }

private:
    const std::string default_;
    mutable std::mutex valueMutex_; // guards value_
    std::string value_;
};

extern template class CVar<bool>;
extern template class CVar<int>;
extern template class CVar<float>;
extern template class CVar<long long>;
extern template class CVar<double>;

// Text helpers shared by the registry, CVars.json and the script API. None depends on the
// process's locale.

// "%lld" of the value rounded half away from zero when `integral`, else "%.6g".
std::string formatNumber(double x, bool integral);
// Accepts '.' or ',' as decimal separator and an exponent; a text that is not a number but a
// bool word reads 1 or 0. False for anything else and for values that overflow ("1e999");
// `out` is meaningful only on success.
bool parseNumber(std::string_view text, double& out);
// "1", "si", "on", "yes", "true" / "0", "false", "no", "off", any letter case; `out` is left
// alone on failure.
bool parseBool(std::string_view text, bool& out);
// Strips space, tab, line feed, vertical tab, form feed and carriage return at both ends.
std::string trim(std::string_view text);

} // namespace quorlan::cvar
