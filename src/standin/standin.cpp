#include "standin/standin.h"

#include "core/games/install_layout.h"
#include "standin/probe_responder.h"
#include "standin/race_schedule.h"
#include "standin/system.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <fstream>
#include <iostream>
#include <iterator>
#include <memory>
#include <optional>
#include <sstream>
#include <system_error>
#include <thread>

namespace qorsa::standin {
namespace fs = std::filesystem;
namespace {

// A path that is missing or is no regular file reads as empty text, so callers treat an absent
// file like one without any settings.
std::string ReadFile(const fs::path& path) {
    std::error_code ec;
    if (!fs::is_regular_file(path, ec)) {
        return {};
    }
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Replaces the file in one step so that a reader never sees half of it.
bool WriteFileAtomically(const fs::path& path, std::string_view text) {
    // The temporary file lies in the same folder, which keeps the rename within one file system.
    fs::path temp = path;
    temp += ".part";
    {
        // The inner block closes the stream, and so flushes it, before the rename.
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        out.write(text.data(), static_cast<std::streamsize>(text.size()));
        if (!out) {
            return false;
        }
    }
    std::error_code ec;
    fs::rename(temp, path, ec);
    return !ec;
}

// A file name taken from the command line must stay inside the game folder.
bool IsPlainFileName(std::string_view name) {
    return !name.empty() && name != "." && name != ".." &&
           name.find_first_of("/\\") == std::string_view::npos;
}

const char* ModeText(const LaunchInfo& launch) {
    switch (launch.game) {
    case GameKind::F12002:
        return launch.IsHost() ? "host" : "client";
    case GameKind::RacingSimulation3:
    case GameKind::F1RacingChampionship:
        return "ubi";
    case GameKind::Unknown:
        break;
    }
    return "unknown";
}

// Writes one key=value line per fact and one arg line per argument, in order. extraLines is
// appended as it is, so each of its lines must already end in a line feed.
std::string RecordText(const LaunchInfo& launch, const RunContext& context,
                       const std::string& extraLines) {
    std::ostringstream out;
    out << "program=" << launch.programName << '\n'
        << "mode=" << ModeText(launch) << '\n'
        << "command_line=" << launch.commandLine << '\n'
        << "working_folder=" << context.workingFolder.string() << '\n'
        << "game_folder=" << context.gameFolder.string() << '\n'
        << "pid=" << CurrentProcessId() << '\n';
    for (const auto& arg : launch.args) {
        out << "arg=" << arg << '\n';
    }
    out << extraLines;
    return out.str();
}

// Ties the marker file to the life of this object. m_present holds the state last asked for, so
// repeated calls with the same value on each tick do not touch the disk.
class ReplayMarker {
public:
    explicit ReplayMarker(fs::path path) : m_path(std::move(path)) {}
    ~ReplayMarker() { Set(false); }

    void Set(bool present) {
        if (present == m_present) {
            return;
        }
        std::error_code ec;
        if (present) {
            fs::create_directories(m_path.parent_path(), ec);
            std::ofstream out(m_path, std::ios::binary | std::ios::trunc);
            out << "qorsa-standin replay in progress\r\n";
            if (!out) {
                std::cerr << "qorsa-standin: cannot write " << m_path << '\n';
            }
        } else {
            fs::remove(m_path, ec);
        }
        // Stored even when the write failed, so the error is printed once per race and not on each
        // tick.
        m_present = present;
    }

private:
    fs::path m_path;
    bool m_present = false;
};

} // namespace

// The environment is applied second and so wins, key by key: a variable for the number of races
// leaves the delay from the file alone.
StandinSettings LoadSettings(const fs::path& gameFolder, const EnvReader& getEnv) {
    StandinSettings settings;
    settings = ApplySettingsText(settings, ReadFile(gameFolder / kSettingsFileName));
    return ApplyEnvironment(settings, getEnv);
}

GameFolders ReadGameFolders(const fs::path& gameFolder, std::string_view configFile) {
    // An empty name or one with a separator in it falls back to the default.
    const std::string config = IsPlainFileName(configFile) ? std::string(configFile) : "Config.ini";
    const std::string configText = ReadFile(ResolveBelow(gameFolder, config));
    const auto below = [&](games::ComponentKey key) {
        // The directory text starts with a backslash; the rest is relative to the game folder.
        const std::string dir = games::DirectoryText(configText, key);
        // dir must not be empty, since substr(1) throws on empty text; "\Replay" becomes "Replay".
        return ResolveBelow(gameFolder, std::string_view(dir).substr(1));
    };
    return {below(games::ComponentKey::Replay) / kReplayMarkerName,
            below(games::ComponentKey::Save)};
}

// Walks two levels, the profile folders and the files in each. An error ends only the level it
// occurs on, so a plain file in the save folder is passed over, and a missing save folder counts
// as no profile and gives true.
bool RecordsReplays(const fs::path& saveFolder) {
    bool anyProfile = false;
    std::error_code ec;
    for (fs::directory_iterator player(saveFolder, ec), end; !ec && player != end;
         player.increment(ec)) {
        std::error_code inner;
        for (fs::directory_iterator file(player->path(), inner), last; !inner && file != last;
             file.increment(inner)) {
            std::string ext = file->path().extension().string();
            for (auto& c : ext) {
                // toupper is undefined for negative values, which a plain char above 127 may be,
                // hence the cast.
                c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
            }
            if (ext != ".PLR") {
                continue;
            }
            anyProfile = true;
            // The leading line feed ties the match to the start of a line, and the closing quote
            // keeps a value such as "10" from matching.
            if (ReadFile(file->path()).find("\nRecord Replays=\"1\"") != std::string::npos) {
                return true;
            }
        }
    }
    return !anyProfile;
}

namespace {

// An F1 2002 run says in its record where its replay marker is and whether it records replays;
// the marker is made only when it does.
std::string SetUpReplays(const LaunchInfo& launch, const RunContext& context,
                         std::unique_ptr<ReplayMarker>& marker) {
    const auto folders = ReadGameFolders(context.gameFolder, launch.configFile);
    if (RecordsReplays(folders.saveFolder)) {
        marker = std::make_unique<ReplayMarker>(folders.replayMarker);
    }
    return "replay_marker=" + folders.replayMarker.string() + "\n" +
           "records_replays=" + (marker ? "yes" : "no") + "\n";
}

// The host's probe, opened on its port; what became of it goes into the record.
std::string OpenProbe(const StandinSettings& settings, std::optional<ProbeResponder>& probe) {
    probe.emplace();
    if (auto port = probe->Open(settings.probePort)) {
        return "probe_port=" + std::to_string(*port) + "\n";
    }
    // A game keeps running without the probe; clients then simply never launch.
    const std::string error = probe->Error();
    std::cerr << "qorsa-standin: cannot open UDP port " << settings.probePort << ": " << error
              << '\n';
    probe.reset();
    return "probe_error=" + error + "\n";
}

// Asked to stop, asked to quit through the quit file, or the installation is gone: no run
// outlives the installation it was started from.
bool ToldToEnd(const RunContext& context, const fs::path& quitFile) {
    if (context.stop && *context.stop) {
        return true;
    }
    std::error_code ec;
    if (fs::exists(quitFile, ec)) {
        fs::remove(quitFile, ec);
        return true;
    }
    return !fs::is_directory(context.gameFolder, ec);
}

struct Run {
    const LaunchInfo& launch;
    const RunContext& context;
    std::string extraLines;
    std::unique_ptr<ReplayMarker> marker;
    std::optional<ProbeResponder> probe;
};

// Waits up to `wait`, answering the probe meanwhile; the answers so far are kept in the record,
// so that whoever watches can tell the host answered.
void WaitAnswering(Run& run, Millis wait, int& probeAnswers) {
    if (!run.probe) {
        std::this_thread::sleep_for(wait);
        return;
    }
    if (const int answered = run.probe->AnswerWithin(wait); answered > 0) {
        probeAnswers += answered;
        WriteFileAtomically(
            run.context.gameFolder / kRecordFileName,
            RecordText(run.launch, run.context,
                       run.extraLines + "probe_answers=" + std::to_string(probeAnswers) + "\n"));
    }
}

void RunSchedule(Run& run, const RaceSchedule& schedule, const fs::path& quitFile) {
    constexpr Millis kTick{100}; // how often the quit file is looked for
    int probeAnswers = 0;
    const auto start = std::chrono::steady_clock::now();
    while (!ToldToEnd(run.context, quitFile)) {
        const auto elapsed =
            std::chrono::duration_cast<Millis>(std::chrono::steady_clock::now() - start);
        if (schedule.Over(elapsed)) {
            return;
        }
        if (run.marker) {
            run.marker->Set(schedule.Racing(elapsed));
        }
        Millis wait = kTick;
        if (const auto next = schedule.NextChange(elapsed)) {
            wait = std::clamp(*next - elapsed, Millis(0), kTick);
        }
        WaitAnswering(run, wait, probeAnswers);
    }
}

} // namespace

int RunStandin(const LaunchInfo& launch, const StandinSettings& settings,
               const RunContext& context) {
    if (launch.game == GameKind::Unknown) {
        std::cerr << "qorsa-standin: start me as F1_2002.exe, RS3.exe or F1RC.exe "
                     "(a copy or a link of that name in the game folder)\n";
        return 2;
    }
    const bool f12002 = launch.game == GameKind::F12002;
    Run run{launch, context, {}, nullptr, std::nullopt};
    if (f12002) {
        run.extraLines = SetUpReplays(launch, context, run.marker);
        if (launch.IsHost()) {
            run.extraLines += OpenProbe(settings, run.probe);
        }
    }
    // A quit file left from before this start is no request to this run; it goes before the
    // record appears, so whoever waits for the record can then ask this run to quit.
    const fs::path quitFile = context.gameFolder / kQuitFileName;
    std::error_code staleEc;
    fs::remove(quitFile, staleEc);
    if (!WriteFileAtomically(context.gameFolder / kRecordFileName,
                             RecordText(launch, context, run.extraLines))) {
        std::cerr << "qorsa-standin: cannot write " << context.gameFolder / kRecordFileName << '\n';
    }

    // Ubi games record nothing the client watches: they only stay open.
    StandinSettings session = settings;
    if (!f12002) {
        session.races = 0;
    }
    RunSchedule(run, RaceSchedule(session), quitFile);
    return 0;
}

} // namespace qorsa::standin
