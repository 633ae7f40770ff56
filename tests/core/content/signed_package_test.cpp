// Signed downloads: the verification alone, then the update copy against a web server, where a
// tampered package must leave the program folder exactly as it was.
#include "core/content/package_verify.h"
#include "core/content/self_update.h"
#include "core/platform/zip_writer.h"

#include <sodium.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <thread>

#include <unistd.h>

#include "support/fake_settings.h"
#include "support/folder_snapshot.h"
#include "support/http_fixture.h"
#include "support/lobby_recorders.h"
#include "support/recording_prompts.h"
#include "support/temp_folder.h"

namespace fs = std::filesystem;
using namespace qorsa::content;
using qorsa::test::ReadFile;
using qorsa::test::TempFolder;
using qorsa::test::WriteFile;

namespace {

struct KeyPair {
    PublicKey pub{};
    SecretKey secret{};
    KeyPair() {
        EXPECT_GE(sodium_init(), 0);
        crypto_sign_keypair(pub.data(), secret.data());
    }
};

std::string ZipBytes(const TempFolder& temp,
                     const std::vector<qorsa::platform::ZipEntry>& entries) {
    const fs::path file = temp / "made.zip";
    EXPECT_TRUE(qorsa::platform::WriteZip(file, entries));
    std::string bytes = ReadFile(file);
    fs::remove(file);
    return bytes;
}

// What a tampering does to a correctly signed package: its bytes, its signature text, and the
// key the signature was made with.
struct Tampering {
    const char* name;
    VerifyResult update;
    VerifyResult addOn;
    std::function<void(std::string& package, std::string& signature, const KeyPair& other,
                       SignedManifest& manifest, bool& resign)>
        apply;
};

std::vector<Tampering> Tamperings() {
    return {
        {"flipped byte", VerifyResult::DigestMismatch, VerifyResult::DigestMismatch,
         [](std::string& p, std::string&, const KeyPair&, SignedManifest&, bool&) {
             p[p.size() / 2] = static_cast<char>(p[p.size() / 2] ^ 0x01);
         }},
        {"signed by another key", VerifyResult::BadSignature, VerifyResult::BadSignature,
         [](std::string&, std::string& s, const KeyPair& other, SignedManifest& m, bool&) {
             s = SignatureFileText(m, other.secret);
         }},
        {"missing signature", VerifyResult::MissingSignature, VerifyResult::MissingSignature,
         [](std::string&, std::string& s, const KeyPair&, SignedManifest&, bool&) { s.clear(); }},
        {"older version", VerifyResult::NotNewer, VerifyResult::Ok,
         [](std::string&, std::string&, const KeyPair&, SignedManifest& m, bool& resign) {
             m.version = "2.116";
             resign = true;
         }},
        {"same version", VerifyResult::NotNewer, VerifyResult::Ok,
         [](std::string&, std::string&, const KeyPair&, SignedManifest& m, bool& resign) {
             m.version = "2.117";
             resign = true;
         }},
        {"truncated download", VerifyResult::SizeMismatch, VerifyResult::SizeMismatch,
         [](std::string& p, std::string&, const KeyPair&, SignedManifest&, bool&) {
             p.resize(p.size() - 100);
         }},
        {"oversized", VerifyResult::TooLarge, VerifyResult::TooLarge,
         [](std::string& p, std::string&, const KeyPair&, SignedManifest& m, bool& resign) {
             p += std::string(8000, 'x');
             m.size = p.size();
             resign = true;
         }},
        {"manifest edited after signing", VerifyResult::BadSignature, VerifyResult::BadSignature,
         [](std::string&, std::string& s, const KeyPair&, SignedManifest&, bool&) {
             const auto at = s.find("size=");
             s.insert(at + 5, "1");
         }},
        {"signed for another file", VerifyResult::WrongFile, VerifyResult::WrongFile,
         [](std::string&, std::string&, const KeyPair&, SignedManifest& m, bool& resign) {
             m.file = "other.zip";
             resign = true;
         }},
        {"signature file of garbage", VerifyResult::MalformedSignature,
         VerifyResult::MalformedSignature,
         [](std::string&, std::string& s, const KeyPair&, SignedManifest&, bool&) {
             s = "<html>404</html>";
         }},
        {"endless signature file", VerifyResult::MalformedSignature,
         VerifyResult::MalformedSignature,
         [](std::string&, std::string& s, const KeyPair&, SignedManifest&, bool&) {
             s += std::string(kMaxSignatureBytes, '\n');
         }},
    };
}

constexpr std::uint64_t kTestCap = 4096;

// A package, its correct manifest and signature, then the tampering.
struct Prepared {
    std::string package;
    std::string signature;
};
Prepared Prepare(const Tampering& t, PackageKind kind, const KeyPair& key, const KeyPair& other,
                 const TempFolder& temp, const std::string& name) {
    Prepared p;
    p.package = ZipBytes(temp, {{"qorsa", "the new client"}, {"readme.txt", "new readme"}});
    EXPECT_LT(p.package.size(), kTestCap);
    WriteFile(temp / "sign-me", p.package);
    SignedManifest manifest =
        *ManifestOf(temp / "sign-me", kind, kind == PackageKind::Update ? "2.118" : "0");
    manifest.file = name;
    p.signature = SignatureFileText(manifest, key.secret);
    bool resign = false;
    t.apply(p.package, p.signature, other, manifest, resign);
    if (resign) {
        p.signature = SignatureFileText(manifest, key.secret);
    }
    return p;
}

TEST(VerifyPackage, RefusesEveryTamperedUpdateAndAddOn) {
    TempFolder temp;
    const KeyPair key;
    const KeyPair other;
    for (const PackageKind kind : {PackageKind::Update, PackageKind::AddOn}) {
        for (const Tampering& t : Tamperings()) {
            SCOPED_TRACE(std::string(t.name) +
                         (kind == PackageKind::Update ? " update" : " add-on"));
            const std::string name = kind == PackageKind::Update ? "qorsa2.zip" : "car.zip";
            const Prepared p = Prepare(t, kind, key, other, temp, name);
            WriteFile(temp / name, p.package);
            if (!p.signature.empty()) {
                WriteFile(temp / (name + ".sig"), p.signature);
            }
            VerifyRequest request{
                temp / name, temp / (name + ".sig"), kind, name, "2.117", kTestCap, key.pub};
            EXPECT_EQ(VerifyPackage(request), kind == PackageKind::Update ? t.update : t.addOn);
            fs::remove(temp / (name + ".sig"));
        }
    }
}

TEST(VerifyPackage, AcceptsTheSignedFileOnlyForItsOwnUse) {
    TempFolder temp;
    const KeyPair key;
    WriteFile(temp / "qorsa2.zip", "package bytes");
    const auto manifest = ManifestOf(temp / "qorsa2.zip", PackageKind::AddOn, "0");
    ASSERT_TRUE(manifest);
    WriteFile(temp / "qorsa2.zip.sig", SignatureFileText(*manifest, key.secret));
    VerifyRequest request{temp / "qorsa2.zip",
                          temp / "qorsa2.zip.sig",
                          PackageKind::AddOn,
                          "qorsa2.zip",
                          "",
                          kTestCap,
                          key.pub};
    EXPECT_EQ(VerifyPackage(request), VerifyResult::Ok);
    // An add-on's signature does not make a client update.
    request.kind = PackageKind::Update;
    request.runningVersion = "2.117";
    EXPECT_EQ(VerifyPackage(request), VerifyResult::WrongKind);
}

TEST(VerifyPackage, VersionsCompareByNumberPerPart) {
    struct Case {
        const char* candidate;
        const char* running;
        bool newer;
    } cases[] = {{"2.118", "2.117", true},  {"2.117", "2.117", false},  {"2.99", "2.117", false},
                 {"3", "2.117", true},      {"2.117.1", "2.117", true}, {"", "2.117", false},
                 {"2.117x", "2.117", false}};
    for (const auto& c : cases) {
        EXPECT_EQ(VersionIsNewer(c.candidate, c.running), c.newer)
            << c.candidate << " vs " << c.running;
    }
}

TEST(VerifyPackage, TheSettingReplacesTheBuiltInKeyOnlyWithAValidKey) {
    qorsa::test_support::FakeSettings settings;
    const PublicKey builtIn = *PublicKeyFromHex(kBuiltInPublicKeyHex);
    EXPECT_EQ(TrustedPublicKey(settings), builtIn);
    settings.SetString(kSigningSettingsKey, kPublicKeyValue, "not a key");
    EXPECT_EQ(TrustedPublicKey(settings), builtIn);
    const KeyPair key;
    settings.SetString(kSigningSettingsKey, kPublicKeyValue, ToHex(key.pub.data(), key.pub.size()));
    EXPECT_EQ(TrustedPublicKey(settings), key.pub);
}

// The update copy against a web server: fake clock, recorded process starts.
class ManualClock final : public qorsa::platform::Clock {
public:
    std::int64_t now = 0;
    std::int64_t NowMs() const override { return now; }
};

// A program folder holding the old client.
fs::path OldProgramFolder(const TempFolder& temp) {
    const fs::path program = temp / "program";
    fs::create_directories(program);
    WriteFile(program / "qorsa", "the old client");
    return program;
}

struct UpdateRun {
    qorsa::test_support::RecordingPrompts prompts;
    qorsa::platform::NoEventPump pump;
    ManualClock clock;
    qorsa::lobby::testing::RecProcesses processes;
    std::vector<int> ended;

    SelfUpdate::Outcome Run(const fs::path& programFolder, const std::string& service,
                            const PublicKey& key, std::uint64_t cap) {
        Downloads downloads(prompts, pump, clock);
        SelfUpdateSettings settings{programFolder, service, "2.117", key, cap, "--service x"};
        SelfUpdate update(settings, downloads, processes, prompts, clock,
                          [this](int code) { ended.push_back(code); });
        update.Start(nullptr);
        update.Poll();
        EXPECT_TRUE(processes.started.empty()) << "nothing may start before the grace time";
        clock.now += kOldClientGraceMs;
        for (int i = 0; i < 2000 && update.CurrentStep() != SelfUpdate::Step::Finished; ++i) {
            update.Poll();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return update.Result();
    }
};

TEST(SelfUpdate, ATamperedPackageLeavesTheProgramFolderAsItWas) {
    const KeyPair key;
    const KeyPair other;
    for (const Tampering& t : Tamperings()) {
        if (t.update == VerifyResult::Ok) {
            continue;
        }
        SCOPED_TRACE(t.name);
        TempFolder temp;
        const fs::path program = OldProgramFolder(temp);
        WriteFile(program / "readme.txt", "old readme");
        const auto before = qorsa::test::FolderSnapshot(program);

        const Prepared p = Prepare(t, PackageKind::Update, key, other, temp, "qorsa2.zip");
        qorsa::test::HttpFixture web;
        web.ServeBody("/qorsa2.zip", p.package);
        if (!p.signature.empty()) {
            web.ServeBody("/qorsa2.zip.sig", p.signature);
        }
        UpdateRun run;
        EXPECT_EQ(run.Run(program, web.BaseUrl(), key.pub, kTestCap), SelfUpdate::Outcome::Refused);
        EXPECT_EQ(qorsa::test::FolderSnapshot(program), before);
        // The unchanged client goes on, and hears about it from the server again.
        ASSERT_EQ(run.processes.started.size(), 1u);
        EXPECT_EQ(run.processes.started[0].program, program / "qorsa");
        // Marked, so that its refusal is reported instead of starting another round.
        EXPECT_EQ(run.processes.started[0].commandLine, " --service x --update-failed");
        EXPECT_EQ(run.ended, std::vector<int>{0});
        EXPECT_EQ(run.prompts.StatusText().rfind(kUpdateRefusedPrefix, 0), 0u)
            << run.prompts.StatusText();
    }
}

TEST(SelfUpdate, ADownloadCutShortIsNotUnpacked) {
    const KeyPair key;
    TempFolder temp;
    const fs::path program = OldProgramFolder(temp);
    const auto before = qorsa::test::FolderSnapshot(program);
    const std::string package = ZipBytes(temp, {{"qorsa", std::string(3000, 'n')}});
    qorsa::test::HttpFixture web;
    web.ServeTruncated("/qorsa2.zip", package.size(), package.substr(0, package.size() / 2));
    UpdateRun run;
    EXPECT_EQ(run.Run(program, web.Url("/qorsa2.zip").substr(0, web.Url("/qorsa2.zip").size() - 11),
                      key.pub, kTestCap),
              SelfUpdate::Outcome::DownloadFailed);
    EXPECT_EQ(qorsa::test::FolderSnapshot(program), before);
    ASSERT_EQ(run.processes.started.size(), 1u);
}

TEST(SelfUpdate, AnOversizedDownloadIsStoppedAndRefused) {
    const KeyPair key;
    TempFolder temp;
    const fs::path program = OldProgramFolder(temp);
    const auto before = qorsa::test::FolderSnapshot(program);
    qorsa::test::HttpFixture web;
    web.ServeBody("/qorsa2.zip", std::string(kTestCap * 4, 'z'));
    UpdateRun run;
    EXPECT_EQ(run.Run(program, web.BaseUrl(), key.pub, kTestCap), SelfUpdate::Outcome::Refused);
    EXPECT_EQ(qorsa::test::FolderSnapshot(program), before);
    // The signature was never asked for.
    for (const std::string& line : web.RequestLines()) {
        EXPECT_EQ(line.find(".sig"), std::string::npos) << line;
    }
}

TEST(SelfUpdate, AVerifiedPackageReplacesTheProgramAndStartsIt) {
    const KeyPair key;
    TempFolder temp;
    const fs::path program = temp / "program";
    fs::create_directories(program / "skins");
    WriteFile(program / "qorsa", "the old client");
    fs::permissions(program / "qorsa", fs::perms::owner_all);
    WriteFile(program / "keep.txt", "not in the package");
    WriteFile(temp / "qorsa2.zip", ZipBytes(temp, {{"qorsa", "the new client"},
                                                   {"skins/blue.png", "blue"},
                                                   {"../escaped.txt", "outside"}}));
    const auto manifest = ManifestOf(temp / "qorsa2.zip", PackageKind::Update, "2.118");
    qorsa::test::HttpFixture web;
    web.ServeBody("/qorsa2.zip", ReadFile(temp / "qorsa2.zip"));
    web.ServeBody("/qorsa2.zip.sig", SignatureFileText(*manifest, key.secret));
    UpdateRun run;
    EXPECT_EQ(run.Run(program, web.BaseUrl(), key.pub, kTestCap), SelfUpdate::Outcome::Updated);
    EXPECT_EQ(ReadFile(program / "qorsa"), "the new client");
    EXPECT_NE(fs::status(program / "qorsa").permissions() & fs::perms::owner_exec, fs::perms::none);
    EXPECT_EQ(ReadFile(program / "skins" / "blue.png"), "blue");
    EXPECT_EQ(ReadFile(program / "keep.txt"), "not in the package");
    EXPECT_EQ(ReadFile(program / "qorsa2.zip"), ReadFile(temp / "qorsa2.zip"));
    EXPECT_FALSE(fs::exists(temp / "escaped.txt"));
    EXPECT_FALSE(fs::exists(program / kUpdateStagingFolder));
    ASSERT_EQ(run.processes.started.size(), 1u);
    EXPECT_EQ(run.processes.started[0].program, program / "qorsa");
    EXPECT_EQ(run.processes.started[0].workingFolder, program);
    EXPECT_EQ(run.ended, std::vector<int>{0});
}

// /proc takes no new files, not even from root, so it stands for an installed program's folder.
TEST(SelfUpdate, AReadOnlyProgramFolderIsReportedAndTheClientGoesOn) {
    const KeyPair key;
    const fs::path program = "/proc";
    ASSERT_FALSE(FolderWritable(program));
    qorsa::test::HttpFixture web;
    UpdateRun run;
    EXPECT_EQ(run.Run(program, web.BaseUrl(), key.pub, kTestCap), SelfUpdate::Outcome::NotWritable);
    EXPECT_EQ(run.prompts.Messages(), std::vector<std::string>{kFolderNotWritableText});
    EXPECT_TRUE(web.RequestLines().empty());
    ASSERT_EQ(run.processes.started.size(), 1u);
    EXPECT_EQ(run.processes.started[0].program, program / "qorsa");
}

// The refused client itself: it cannot make its update copy there, says why and stays open.
TEST(SelfUpdate, ARefusedClientInAReadOnlyFolderSaysSoAndGoesOn) {
    qorsa::lobby::testing::LobbyRig rig;
    rig.host.programFile = "/proc/QORSA2";
    rig.dispatcher.Dispatch("VERSION:UPDATE,4;");
    EXPECT_TRUE(rig.processes.started.empty());
    EXPECT_TRUE(rig.host.endedWith.empty());
    EXPECT_EQ(rig.log.Calls(), (std::vector<std::string>{
                                   "prompt.Box(" + std::string(kFolderNotWritableText) + ")"}));
}

} // namespace

namespace {

// The sample service's add-on car is signed with the key the program carries.
TEST(VerifyPackage, TheSampleAddOnCarHoldsWithTheBuiltInKey) {
    const fs::path cars = fs::path(QORSA_SOURCE_DIR) / "share" / "web" / "cars";
    VerifyRequest request{cars / "addon_gt.zip",
                          cars / "addon_gt.zip.sig",
                          PackageKind::AddOn,
                          PublishedName("/cars/addon_gt.zip"),
                          "",
                          kMaxAddOnArchiveBytes,
                          *PublicKeyFromHex(kBuiltInPublicKeyHex)};
    EXPECT_EQ(VerifyPackage(request), VerifyResult::Ok);
}

} // namespace
