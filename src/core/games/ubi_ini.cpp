/*
 * Points a Ubi game at the host by editing the user's shared ubi.ini before a launch.
 * UbiConnectionOf collects the address and rates, and PrepareUbiLaunch reads the file, lets
 * EditUbiIniText change the text in memory, and writes it back once the journal has protected the
 * original. Text before the game's own section header is left alone. UbiOwnNetworkRate goes the
 * other way and reads the rates already in the file.
 */
#include "core/games/ubi_ini.h"

#include "core/games/data_rate.h"
#include "core/games/race_journal_files.h"
#include "core/games/text_edit.h"
#include "core/lobby/room_settings.h"
#include "core/platform/prompts.h"

namespace qorsa::games {

namespace fs = std::filesystem;

std::string UbiSection(std::string_view modName) {
    if (modName == "RS3") {
        return "[Racing Simulation 3]";
    }
    if (modName == "F1RC") {
        return "[F1 Racing Championship]";
    }
    return {};
}

fs::path UbiIniPath(const fs::path& windowsFolder, const ResolveUnder& resolve) {
    return resolve(windowsFolder, "UbiSoft\\ubi.ini");
}

fs::path UbiIniBackupPath(const fs::path& ini) {
    return Beside(ini, ".QORSA_BAK");
}

UbiConnection UbiConnectionOf(const lobby::RoomSettings& room, const games::DataRate& rate,
                              const std::string& me) {
    UbiConnection c;
    c.hostAddress = room.RoomInfo;
    // With manual rates both optionals stay empty, and EditUbiIniText then skips both rate keys.
    if (!room.ManualDatarates) {
        c.uploadRate = rate.UploadValue(me);
        c.downloadRate = rate.DownloadValue(me);
    }
    return c;
}

UbiEdit EditUbiIniText(std::string& text, std::string_view modName, const UbiConnection& c) {
    const auto section = UbiSection(modName);
    // An unknown mod has an empty section name, which find would match at offset 0, so it is
    // turned into "not found" first.
    const auto at = section.empty() ? std::string::npos : text.find(section);
    if (at == std::string::npos) {
        return UbiEdit::NoSection;
    }
    SetValue(text, "IP_Address=", c.hostAddress, KeyAt::Anywhere, at);
    if (c.uploadRate) {
        SetValue(text, "UploadRate=", std::to_string(*c.uploadRate), KeyAt::Anywhere, at);
    }
    if (c.downloadRate) {
        SetValue(text, "DownloadRate=", std::to_string(*c.downloadRate), KeyAt::Anywhere, at);
    }
    return UbiEdit::Edited;
}

std::optional<fs::path> PrepareUbiLaunch(RaceJournal& journal, const fs::path& windowsFolder,
                                         const fs::path& gameFolder, std::string_view modName,
                                         const UbiConnection& connection,
                                         platform::Prompts& prompts, const ResolveUnder& resolve) {
    if (windowsFolder.empty()) {
        return std::nullopt;
    }
    const auto ini = UbiIniPath(windowsFolder, resolve);
    auto text = ReadFileBytes(ini);
    if (!text) {
        prompts.MessageBox("Ubi.ini not Found. Cant launch");
        return std::nullopt;
    }
    // This changes the copy in memory, so a missing section leaves the file and the journal
    // untouched.
    if (EditUbiIniText(*text, modName, connection) == UbiEdit::NoSection) {
        prompts.MessageBox(modName == "RS3"
                               ? "Racing Simulation not found in Ubi.ini. Cant Launch"
                               : "F1 Racing Championship not found in Ubi.ini. Cant Launch");
        return std::nullopt;
    }
    // A read-only ubi.ini is the user's choice to keep it as it is: the launch is refused.
    if (IsReadOnly(ini) ||
        !journal.Protect(ini, UbiIniBackupPath(ini), AfterRestore::DeleteBackup) ||
        !WriteFileAtomic(ini, *text, FolderSync::Deferred)) {
        // The three tests above run in order and stop at the first failure: a read-only file gets
        // no backup, and an unprotected file is not written.
        prompts.MessageBox("Cant write to Ubi.ini. Cant Launch");
        return std::nullopt;
    }
    return resolve(gameFolder, modName == "RS3" ? "RS3.exe" : "F1RC.exe");
}

std::string UbiOwnNetworkRate(const fs::path& windowsFolder, std::string_view modName,
                              const ResolveUnder& resolve) {
    const auto text = ReadFileBytes(UbiIniPath(windowsFolder, resolve));
    const auto section = UbiSection(modName);
    if (!text || section.empty()) {
        // The same text results when the section has neither rate, so callers see one form for "no
        // rates known".
        return "-";
    }
    const auto at = text->find(section);
    if (at == std::string::npos) {
        return "-";
    }
    const auto up = GetValue(*text, "UploadRate=", KeyAt::Anywhere, at);
    const auto down = GetValue(*text, "DownloadRate=", KeyAt::Anywhere, at);
    // A missing rate leaves its side empty: an upload of 128 without a download gives "128-".
    return up.value_or("") + "-" + down.value_or("");
}

} // namespace qorsa::games
