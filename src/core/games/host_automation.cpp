/*
 * Rewrites the menu script by locating text marks and brace ends, then joining the pieces of the
 * script to be kept, and installs the game database together with the configuration entry that
 * names it. Each page edit gathers its offsets through a Finder, checks their order, and only then
 * changes the text, so a failed edit leaves its page as it was. The script is edited wholly in
 * memory. A file is handed to the journal before it is replaced, so that order must be kept when a
 * step is added.
 */
#include "core/games/host_automation.h"

#include "core/games/install_layout.h"
#include "core/games/text_edit.h"
#include "core/platform/prompts.h"

namespace qorsa::games {

namespace fs = std::filesystem;

namespace {

constexpr auto npos = std::string::npos;

// Walks the script's braces from `pos`. To close: stops just past the brace that closes the first
// block met. Out: stops just past the brace that closes the block the walk started in. npos when
// the braces run out first.
enum class Walk { Close, Out };

// Depth is counted relative to the start, so the start should lie outside quoted braces, which are
// counted like any other. In "a{b{c}d}e}" from 0, Close goes to depth 2, returns to 0 at index 7
// and gives 8; Out goes on to depth -1 at index 9 and gives 10.
std::size_t WalkBraces(const std::string& text, std::size_t pos, Walk walk) {
    int depth = 0;
    while (pos != npos && pos <= text.size()) {
        const auto open = text.find('{', pos);
        const auto close = text.find('}', pos);
        // Without a closing brace ahead neither walk can end, however many blocks still open.
        if (close == npos) {
            return npos;
        }
        if (open != npos && open < close) {
            ++depth;
            pos = open + 1;
            continue;
        }
        --depth;
        pos = close + 1;
        if ((walk == Walk::Close && depth == 0) || (walk == Walk::Out && depth < 0)) {
            return pos;
        }
    }
    return npos;
}

// The result is where the match starts, which is before `pos`. Position 0 is turned away first
// because `pos - 1` would wrap to npos and make rfind search the whole text.
std::size_t LastBefore(const std::string& text, const char* what, std::size_t pos) {
    if (pos == npos || pos == 0) {
        return npos;
    }
    return text.rfind(what, pos - 1);
}

// Collects the positions an edit needs; the first one missing names the reason.
class Finder {
public:
    // Only a reference is kept, so the text must not change until the last position has been found
    // and used.
    explicit Finder(const std::string& text) : m_text(text) {}

    // A npos start or an earlier failure passes straight through as npos without a new reason.
    // This lets the edits chain searches without testing each one, and the reason still names the
    // first miss.
    std::size_t Find(const char* what, std::size_t from) {
        if (!Ok(from)) {
            return npos;
        }
        const auto pos = m_text.find(what, from);
        if (pos == npos) {
            Fail(std::string("cannot find ") + what);
        }
        return pos;
    }
    std::size_t Last(const char* what, std::size_t before, std::size_t notBefore) {
        if (!Ok(before) || !Ok(notBefore)) {
            return npos;
        }
        const auto pos = LastBefore(m_text, what, before);
        // A match ahead of `notBefore` belongs to an earlier page, so it counts as missing.
        if (pos == npos || pos < notBefore) {
            Fail(std::string("cannot find ") + what + " on its page");
            return npos;
        }
        return pos;
    }
    std::size_t Braces(std::size_t from, Walk walk) {
        if (!Ok(from)) {
            return npos;
        }
        const auto pos = WalkBraces(m_text, from, walk);
        if (pos == npos) {
            Fail("its braces do not match");
        }
        return pos;
    }
    // The controls found must lie on the page searched, and the offsets the edit applies around
    // them must stay in order, so that no edit reaches into another page or repeats text.
    void Require(bool inOrder) {
        // An earlier failure is kept, since it explains the bad order better than the general
        // message does.
        if (inOrder || !m_reason.empty()) {
            return;
        }
        Fail("its pages are not laid out as expected");
    }
    bool Ok(std::size_t pos) const { return m_reason.empty() && pos != npos; }
    bool Failed() const { return !m_reason.empty(); }
    const std::string& Reason() const { return m_reason; }

private:
    void Fail(std::string reason) {
        if (m_reason.empty()) {
            m_reason = std::move(reason);
        }
    }

    const std::string& m_text;
    std::string m_reason;
};

std::string Slice(const std::string& text, std::size_t from, std::size_t to) {
    return text.substr(from, to - from);
}

// The rules page keeps only the OK button's block.
bool EditRulesPage(std::string& text, std::string& reason) {
    // `g` is the page's first control, `k` the OK button and `d` the control after it. Walking out
    // from `d` or `g` ends just past the brace that closes the page. The button's block ends at
    // the first "}" after `k`, so it must hold no nested block.
    Finder f(text);
    const auto r = f.Find(R"(Name="MPRULESSETTINGS")", 0);
    const auto g = f.Find("Gizmo=", r);
    const auto k = f.Find(R"(Gizmo="APP_BUTTON_MULTIPLAYER_SETTINGSOKBUTTON")", r);
    const auto t = f.Find("}", k);
    const auto d = f.Find("Gizmo=", t);
    const auto end = f.Braces(d, Walk::Out);
    const auto page = f.Braces(g, Walk::Out);
    // `d < page` demands a further control after the button on the same page. `end >= 5` keeps the
    // unsigned subtraction from wrapping, and `end - 5 > t` keeps the tail from repeating the
    // button's own brace.
    f.Require(f.Failed() || (g <= k && d < page && end >= 5 && end - 5 > t));
    if (f.Failed()) {
        reason = f.Reason();
        return false;
    }
    // With `end` at 400 the tail starts at 395: the four characters before the page's closing
    // brace and the brace itself at 399.
    text = Slice(text, 0, g) + Slice(text, k, t + 1) + text.substr(end - 5);
    return true;
}

// Ranked: the host-grid control that opens the circuit selection goes.
bool EditHostGridPage(std::string& text, std::string& reason) {
    Finder f(text);
    const auto h = f.Find(R"( Page="MPHOSTGRID")", 0);
    const auto j = f.Find(R"(Do_Page="HOST_CIRCUIT_SELECT")", h);
    // The control's start is found backwards from its Do_Page text, as the nearest "Gizmo=" before
    // it that is still on this page.
    const auto s = f.Last("Gizmo=", j, h);
    const auto e = f.Braces(s, Walk::Close);
    const auto page = f.Braces(f.Find("Gizmo=", h), Walk::Out);
    f.Require(f.Failed() || (j < page && e + 1 <= text.size()));
    if (f.Failed()) {
        reason = f.Reason();
        return false;
    }
    // The character after the control's closing brace goes too. With `s` 100 and `e` 160, the
    // brace is at 159 and the text resumes at 161.
    text = Slice(text, 0, s) + text.substr(e + 1);
    return true;
}

// Unranked: the circuit page keeps only the circuit-select button.
bool EditCircuitPage(std::string& text, std::string& reason) {
    Finder f(text);
    const auto h = f.Find(R"( Page="HOST_CIRCUIT_SELECT")", 0);
    const auto g = f.Find("Gizmo=", h);
    const auto b = f.Find(R"(Gizmo="APP_BUTTON_CIRCUITSELECT")", h);
    const auto t = f.Find("}", b);
    const auto l = f.Find("Gizmo=", t);
    // The walk first passes the block of the next control, then leaves the page's block, so `end`
    // is just past the page's closing brace.
    const auto closed = f.Braces(l, Walk::Close);
    const auto end = f.Braces(closed, Walk::Out);
    const auto page = f.Braces(g, Walk::Out);
    f.Require(f.Failed() || (g <= b && l < page && end >= 2 && end - 2 >= t + 3));
    if (f.Failed()) {
        reason = f.Reason();
        return false;
    }
    // `t` is the brace itself, so `t + 3` keeps it and two characters after it. The tail from `end
    // - 2` is one character and the page's closing brace; the check above stops the two pieces
    // from overlapping.
    text = Slice(text, 0, g) + Slice(text, b, t + 3) + text.substr(end - 2);
    return true;
}

// The main menu keeps only the exit control.
bool EditMainMenuPage(std::string& text, std::string& reason) {
    Finder f(text);
    const auto m = f.Find(R"( Page="MAIN MENU")", 0);
    const auto g = f.Find("Gizmo=", m);
    const auto x = f.Find(R"(Do_Page="EXIT GAME")", m);
    // The lower bound is the page's first control, so the exit control may itself be the first
    // one.
    const auto s = f.Last("Gizmo=", x, g);
    const auto e = f.Braces(s, Walk::Close);
    const auto y = f.Braces(e, Walk::Out);
    const auto page = f.Braces(g, Walk::Out);
    f.Require(f.Failed() || (x < page && y >= 2 && y - 2 >= e + 3));
    if (f.Failed()) {
        reason = f.Reason();
        return false;
    }
    // Unlike `t` on the circuit page, `e` is already past the brace, so `e + 3` keeps three
    // characters after it.
    text = Slice(text, 0, g) + Slice(text, s, e + 3) + text.substr(y - 2);
    return true;
}

bool BracesBalance(const std::string& text) {
    long depth = 0;
    for (const char c : text) {
        depth += c == '{' ? 1 : c == '}' ? -1 : 0;
        // Stopping below zero rejects text such as "}{", whose total would still come out as 0.
        if (depth < 0) {
            return false;
        }
    }
    return depth == 0;
}

} // namespace

MenuEdit AutomateHostMenuText(const std::string& script, bool ranked) {
    std::string text = script;
    std::string reason;
    // Each edit searches the text as the previous one left it, and the first failure ends the
    // chain with its reason. The caller's script is untouched, because the work is done on a copy.
    const bool ok = EditRulesPage(text, reason) &&
                    (ranked ? EditHostGridPage(text, reason) : EditCircuitPage(text, reason)) &&
                    EditMainMenuPage(text, reason);
    if (!ok) {
        return {std::nullopt, reason};
    }
    // The cuts keep whole blocks only for the layouts the game ships; a script laid out
    // otherwise could lose or gain a brace, which the game cannot read.
    if (BracesBalance(script) && !BracesBalance(text)) {
        return {std::nullopt, "the edit would leave its braces unbalanced"};
    }
    // This key has no underscore, so it differs from the "Do_Page=" texts that the page edits
    // search for.
    SetValue(text, "DoPage=", "MPRULESSETTINGS", KeyAt::Anywhere);
    return {std::move(text), {}};
}

fs::path MenuScriptPath(const InstallLayout& layout, int mod) {
    // OptionsDir already carries the game folder, so it is not put in front again.
    return layout.Resolve(layout.OptionsDir(mod) + "\\F12K2.OSC");
}

fs::path GameDatabasePath(const InstallLayout& layout, int mod) {
    return layout.Resolve(layout.SeasonFolder(mod) + "\\game.gdb");
}

fs::path ConfigFilePath(const InstallLayout& layout, int mod) {
    // Only the F1 2002 family has a configuration text; the Ubi games' "configuration file" is
    // their executable, which must never be edited.
    if (!layout.IsF12002Family(mod)) {
        // The empty path tells InstallGameDatabase to leave the configuration out.
        return {};
    }
    return layout.Resolve(layout.GameFolder(mod) + "\\" + layout.ConfigFileName(mod));
}

fs::path MenuScriptBackupPath(const fs::path& script) {
    auto backup = script;
    // The suffix is joined to the file name without a separator or a dot: F12K2.OSC becomes
    // F12K2.OSCQORSA2.
    backup += "QORSA2";
    return backup;
}

fs::path GameDatabaseBackupPath(const fs::path& gameDatabase) {
    auto backup = gameDatabase;
    backup += ".qorsa2";
    return backup;
}

fs::path ConfigBackupPath(const fs::path& configFile) {
    auto backup = configFile;
    backup += ".QORSA_BAK";
    return backup;
}

bool AutomateHostMenu(RaceJournal& journal, const fs::path& script, bool ranked,
                      platform::Prompts& prompts) {
    const auto text = ReadFileBytes(script);
    if (!text) {
        prompts.MessageBox("Faild to open OSC File : " + script.string());
        return false;
    }
    // The edit is worked out before the journal is touched, so a script that cannot be edited is
    // neither protected nor written.
    const auto edit = AutomateHostMenuText(*text, ranked);
    if (!edit.text) {
        prompts.MessageBox("The menu script was left unchanged because " + edit.reason + ": " +
                           script.string());
        return false;
    }
    // The short circuit matters: without a successful Protect the script is not written. Both
    // failures give the same message.
    if (!journal.Protect(script, MenuScriptBackupPath(script), AfterRestore::KeepBackup) ||
        !WriteFileAtomic(script, *edit.text, FolderSync::Deferred)) {
        prompts.MessageBox("Failed to open TEMP File");
        return false;
    }
    return true;
}

void InstallGameDatabase(RaceJournal& journal, const fs::path& gameDatabase,
                         const fs::path& configFile, int qualifyLaps,
                         const DownloadFile& download) {
    if (journal.Protect(gameDatabase, GameDatabaseBackupPath(gameDatabase),
                        AfterRestore::KeepBackup)) {
        DownloadAtomic(download, "/game.gdb", gameDatabase);
        // The file is read back whatever the download gave, so after a failed one the laps are set
        // in the game's own database.
        if (auto text = ReadFileBytes(gameDatabase)) {
            if (SetValue(*text, "QualifyLaps = ", std::to_string(qualifyLaps), KeyAt::Anywhere)) {
                WriteFileAtomic(gameDatabase, *text, FolderSync::Deferred);
            }
        }
    }
    if (configFile.empty()) {
        return;
    }
    if (auto config = ReadFileBytes(configFile)) {
        // The value is set in memory first; if that fails, the configuration is neither protected
        // nor rewritten. This step runs even when the database could not be protected.
        if (SetValue(*config, "GAME_DATABASE=", "GAME.GDB", KeyAt::Anywhere) &&
            journal.Protect(configFile, ConfigBackupPath(configFile), AfterRestore::DeleteBackup)) {
            WriteFileAtomic(configFile, *config, FolderSync::Deferred);
        }
    }
}

} // namespace qorsa::games
