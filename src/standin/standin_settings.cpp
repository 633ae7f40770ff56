/*
 * Turns text into settings, from the lines of a settings file and from environment variables. Both
 * sources end in Apply with the same keys, so the same range checks hold for each. A value that
 * fails its check is dropped and the earlier one stays, and of two good values for a key the one
 * applied later wins.
 */
#include "standin/standin_settings.h"

#include <charconv>
#include <limits>
#include <utility>

namespace qorsa::standin {
namespace {

std::string_view Trim(std::string_view text) {
    const auto first = text.find_first_not_of(" \t\r");
    if (first == std::string_view::npos) {
        return {};
    }
    const auto last = text.find_last_not_of(" \t\r");
    return text.substr(first, last - first + 1);
}

// The whole text must be a decimal number from 0 to max: "500" with blanks around it gives 500,
// while "500ms" stops short of the end, "-1" is below zero and a number too large for long long
// sets ec, so those three give nullopt.
std::optional<long long> ReadCount(std::string_view text, long long max) {
    text = Trim(text);
    long long value = 0;
    const auto* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, value);
    if (text.empty() || ec != std::errc() || ptr != end || value < 0 || value > max) {
        return std::nullopt;
    }
    return value;
}

// A day is far beyond any session; the bound keeps the time arithmetic from overflowing.
constexpr long long kMaxMillis = 24LL * 60 * 60 * 1000;

void Apply(StandinSettings& settings, std::string_view key, std::string_view value) {
    if (key == "ProbePort") {
        if (auto v = ReadCount(value, 65535)) {
            settings.probePort = static_cast<int>(*v);
        }
    } else if (key == "RaceDelayMs") {
        if (auto v = ReadCount(value, kMaxMillis)) {
            settings.raceDelay = Millis(*v);
        }
    } else if (key == "RaceLengthMs") {
        if (auto v = ReadCount(value, kMaxMillis)) {
            settings.raceLength = Millis(*v);
        }
    } else if (key == "Races") {
        // With at most 1000 races of a day's pause and a day's length each, the schedule spans
        // 172,800,000,000 ms, which fits a 64-bit count.
        if (auto v = ReadCount(value, 1000)) {
            settings.races = static_cast<int>(*v);
        }
    } else if (key == "RunTimeMs") {
        if (auto v = ReadCount(value, kMaxMillis)) {
            settings.runTime = Millis(*v);
        }
    }
}

} // namespace

StandinSettings ApplySettingsText(StandinSettings settings, std::string_view text) {
    while (!text.empty()) {
        const auto lf = text.find('\n');
        std::string_view line = Trim(text.substr(0, lf));
        // A last line without a line feed leaves the remaining text empty, which ends the loop.
        text = lf == std::string_view::npos ? std::string_view() : text.substr(lf + 1);
        if (line.empty() || line.front() == ';' || line.front() == '#') {
            continue;
        }
        // Splits at the first equals sign; the value is trimmed later, in ReadCount.
        const auto eq = line.find('=');
        if (eq == std::string_view::npos) {
            continue;
        }
        Apply(settings, Trim(line.substr(0, eq)), line.substr(eq + 1));
    }
    return settings;
}

StandinSettings ApplyEnvironment(StandinSettings settings, const EnvReader& getEnv) {
    static constexpr std::pair<const char*, std::string_view> kVars[] = {
        {"QORSA_STANDIN_PROBE_PORT", "ProbePort"},
        {"QORSA_STANDIN_RACE_DELAY_MS", "RaceDelayMs"},
        {"QORSA_STANDIN_RACE_LENGTH_MS", "RaceLengthMs"},
        {"QORSA_STANDIN_RACES", "Races"},
        {"QORSA_STANDIN_RUN_TIME_MS", "RunTimeMs"},
    };
    for (const auto& [var, key] : kVars) {
        if (auto value = getEnv(var)) {
            Apply(settings, key, *value);
        }
    }
    return settings;
}

} // namespace qorsa::standin
