// Signed downloads: the verification alone, then the update copy against a web server, where a
// tampered package must leave the program folder exactly as it was.
#include "core/accounts/addon_car_install.h"
#include "core/content/package_verify.h"
#include "core/content/self_update.h"
#include "core/platform/zip_writer.h"

#include <sodium.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <map>
#include <thread>

#include <unistd.h>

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

// Makes a new random signing pair each time, so two objects in one test stand for two unrelated
// signers.
struct KeyPair {
    PublicKey pub{};
    SecretKey secret{};
    KeyPair() {
        // sodium_init gives 0 the first time, 1 when the library is already set up and -1 on
        // failure. As this runs once per pair, 1 is a normal result.
        EXPECT_GE(sodium_init(), 0);
        crypto_sign_keypair(pub.data(), secret.data());
    }
};

// Goes through a file because the zip writer writes to a path. The file is removed again, so the
// next call can use the same name and the folder keeps no trace of it.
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
    // The expected results for the same tampering as a client update and as an add-on. They differ
    // just for the two version cases, since an add-on is not compared with the running version.
    VerifyResult update;
    VerifyResult addOn;
    // Changes the package and the signature text in place. A change to the manifest has no effect
    // by itself: the function must also set resign, and Prepare then signs the changed manifest
    // with the right key.
    std::function<void(std::string& package, std::string& signature, const KeyPair& other,
                       SignedManifest& manifest, bool& resign)>
        apply;
};

std::vector<Tampering> Tamperings() {
    return {
        {"flipped byte", VerifyResult::DigestMismatch, VerifyResult::DigestMismatch,
         [](std::string& p, std::string&, const KeyPair&, SignedManifest&, bool&) {
             // One bit in the middle changes and the length stays, so the size check passes and
             // the digest has to find it.
             p[p.size() / 2] = static_cast<char>(p[p.size() / 2] ^ 0x01);
         }},
        {"signed by another key", VerifyResult::BadSignature, VerifyResult::BadSignature,
         [](std::string&, std::string& s, const KeyPair& other, SignedManifest& m, bool&) {
             // The manifest is correct in every field here. The key that signed it is the one
             // thing wrong.
             s = SignatureFileText(m, other.secret);
         }},
        {"missing signature", VerifyResult::MissingSignature, VerifyResult::MissingSignature,
         [](std::string&, std::string& s, const KeyPair&, SignedManifest&, bool&) { s.clear(); }},
        {"older version", VerifyResult::NotNewer, VerifyResult::Ok,
         [](std::string&, std::string&, const KeyPair&, SignedManifest& m, bool& resign) {
             // Signed again with the right key, so the signature holds and the version is the
             // reason for refusal: 2.116 is below the running 2.117.
             m.version = "2.116";
             resign = true;
         }},
        {"same version", VerifyResult::NotNewer, VerifyResult::Ok,
         [](std::string&, std::string&, const KeyPair&, SignedManifest& m, bool& resign) {
             // Equal is not newer: a correctly signed copy of the running version is refused as an
             // update too.
             m.version = "2.117";
             resign = true;
         }},
        {"truncated download", VerifyResult::SizeMismatch, VerifyResult::SizeMismatch,
         [](std::string& p, std::string&, const KeyPair&, SignedManifest&, bool&) {
             // The signature is left as it was and still names the full size, so the file on disk
             // is 100 bytes short of it.
             p.resize(p.size() - 100);
         }},
        {"oversized", VerifyResult::TooLarge, VerifyResult::TooLarge,
         [](std::string& p, std::string&, const KeyPair&, SignedManifest& m, bool& resign) {
             // 8000 more bytes pass the cap of 4096 whatever the zip's own size is. The manifest
             // gets the new size and is signed again, so the size agrees and the cap decides. The
             // digest is still the old one, which shows that the cap is checked before it.
             p += std::string(8000, 'x');
             m.size = p.size();
             resign = true;
         }},
        {"manifest edited after signing", VerifyResult::BadSignature, VerifyResult::BadSignature,
         [](std::string&, std::string& s, const KeyPair&, SignedManifest&, bool&) {
             // Puts a digit right behind the five characters of "size=", so 300 would read 1300.
             // The result is a bad signature, not a wrong size: the manifest's fields count for
             // nothing until its signature holds.
             const auto at = s.find("size=");
             s.insert(at + 5, "1");
         }},
        {"signed for another file", VerifyResult::WrongFile, VerifyResult::WrongFile,
         [](std::string&, std::string&, const KeyPair&, SignedManifest& m, bool& resign) {
             // A valid signature for one file name must not pass for another, or one signed
             // package could be offered in place of a different one.
             m.file = "other.zip";
             resign = true;
         }},
        {"signature file of garbage", VerifyResult::MalformedSignature,
         VerifyResult::MalformedSignature,
         [](std::string&, std::string& s, const KeyPair&, SignedManifest&, bool&) {
             // The kind of text a web server may send instead of a missing file.
             s = "<html>404</html>";
         }},
        {"endless signature file", VerifyResult::MalformedSignature,
         VerifyResult::MalformedSignature,
         [](std::string&, std::string& s, const KeyPair&, SignedManifest&, bool&) {
             // The text still begins with a correct signature. It is refused for its length, which
             // is now above kMaxSignatureBytes.
             s += std::string(kMaxSignatureBytes, '\n');
         }},
    };
}

// Large enough for the small zips made here, which Prepare checks, and small enough that the
// oversized cases need few bytes.
constexpr std::uint64_t kTestCap = 4096;

// A package, its correct manifest and signature, then the tampering.
struct Prepared {
    std::string package;
    // Empty stands for no signature file at all. The callers then neither write nor serve one.
    std::string signature;
};
// Builds a correct package first and tampers with it last, so each case differs from an accepted
// one in a single respect. The tampering with the signature text works on a finished signature.
Prepared Prepare(const Tampering& t, PackageKind kind, const KeyPair& key, const KeyPair& other,
                 const TempFolder& temp, const std::string& name) {
    Prepared p;
    p.package = ZipBytes(temp, {{"qorsa", "the new client"}, {"readme.txt", "new readme"}});
    EXPECT_LT(p.package.size(), kTestCap);
    // The manifest is made from a file on disk and takes over its name, here "sign-me". The name
    // the package is offered under replaces it before signing.
    WriteFile(temp / "sign-me", p.package);
    // 2.118 is one above the 2.117 that the tests give as the running version, so an untampered
    // update would count as newer.
    SignedManifest manifest =
        *ManifestOf(temp / "sign-me", kind, kind == PackageKind::Update ? "2.118" : "0");
    manifest.file = name;
    p.signature = SignatureFileText(manifest, key.secret);
    bool resign = false;
    t.apply(p.package, p.signature, other, manifest, resign);
    // Signs again after the tampering, as the signature made above covers the manifest as it was
    // before.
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
            // Leaves the file out when the signature is empty, so that the check meets a missing
            // file and not an empty one.
            if (!p.signature.empty()) {
                WriteFile(temp / (name + ".sig"), p.signature);
            }
            VerifyRequest request{
                temp / name, temp / (name + ".sig"), kind, name, "2.117", kTestCap, key.pub};
            EXPECT_EQ(VerifyPackage(request), kind == PackageKind::Update ? t.update : t.addOn);
            // The folder serves all cases. A signature left behind would be found by the missing
            // signature case, which writes none. Removing a file that is not there is no error.
            fs::remove(temp / (name + ".sig"));
        }
    }
}

TEST(VerifyPackage, AcceptsTheSignedFileOnlyForItsOwnUse) {
    TempFolder temp;
    const KeyPair key;
    WriteFile(temp / "qorsa2.zip", "package bytes");
    // The manifest takes the name qorsa2.zip from the path, so the request below can ask for that
    // name without a change to the manifest.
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
    // The manifest's version 0 is not newer than 2.117 either, yet the answer is the wrong kind:
    // the kind is compared before the version.
    EXPECT_EQ(VerifyPackage(request), VerifyResult::WrongKind);
}

// As text "2.99" would sort above "2.117", but 99 is less than 117. With equal leading parts the
// longer version is newer. An empty version or one with a letter in it is never newer, so a
// garbled manifest brings no update.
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

// Which key a package must be signed with, by the address it comes from and the key the program
// was built with. Without a build key only a service on this machine is trusted, with the sample
// key; with one, that key holds everywhere and the sample key nowhere.
TEST(PackageTrust, TheSampleKeyHoldsOnlyForALoopbackServiceOfABuildWithoutKey) {
    const PublicKey sample = *PublicKeyFromHex(kSamplePublicKeyHex);
    const KeyPair built;
    struct Case {
        const char* url;
        bool loopback;
    } cases[] = {
        {"http://127.0.0.1:8077/qorsa2.zip", true},
        {"https://127.0.0.1/qorsa2.zip", true},
        {"http://127.200.3.4/cars/a.zip", true},
        {"http://localhost:8077/qorsa2.zip", true},
        {"http://LocalHost./qorsa2.zip", true},
        {"http://[::1]:8077/qorsa2.zip", true},
        {"http://qorsa.example.org/qorsa2.zip", false},
        {"https://qorsa.example.org/qorsa2.zip", false},
        {"http://128.0.0.1/qorsa2.zip", false},
        {"http://10.0.0.1/qorsa2.zip", false},
        {"http://[::2]/qorsa2.zip", false},
        {"http://127.0.0.1.example.org/qorsa2.zip", false},
        {"http://localhost.example.org/qorsa2.zip", false},
        {"http://127.0.0.1@example.org/qorsa2.zip", false},
        {"http://example.org/qorsa2.zip?from=http://127.0.0.1/", false},
        {"", false},
        {"not an address", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        EXPECT_EQ(IsLoopbackUrl(c.url), c.loopback);
        // No build key. The result is then empty for every address that is not loopback, and the
        // caller has nothing to check a package with.
        const auto withoutKey = TrustedKeyFor(c.url, std::nullopt);
        EXPECT_EQ(withoutKey.has_value(), c.loopback);
        if (withoutKey) {
            EXPECT_EQ(*withoutKey, sample);
        }
        // The build key comes back for every address, loopback or not, even for the empty one:
        // with a build key the address plays no part.
        EXPECT_EQ(TrustedKeyFor(c.url, built.pub), std::optional<PublicKey>(built.pub));
    }
    // The message names the host alone, without scheme, port or path.
    EXPECT_EQ(NoKeyText("http://qorsa.example.org:81/qorsa2.zip"),
              "This build of QORSA has no key for the service qorsa.example.org: its updates and "
              "add-on cars cannot be checked and are refused.");
}

// The update copy against a web server: fake clock, recorded process starts.
class ManualClock final : public qorsa::platform::Clock {
public:
    // Moves just when a test changes it, so the waiting time before an update can pass at once.
    std::int64_t now = 0;
    std::int64_t NowMs() const override { return now; }
};

// A program folder holding the old client.
fs::path OldProgramFolder(const TempFolder& temp) {
    // Holds the client's program alone. Tests that need more files add them before they take their
    // snapshot.
    const fs::path program = temp / "program";
    fs::create_directories(program);
    WriteFile(program / "qorsa", "the old client");
    return program;
}

// The recorders and the clock for one update. They keep adding to their lists, so each run takes a
// new object.
struct UpdateRun {
    qorsa::test_support::RecordingPrompts prompts;
    qorsa::platform::NoEventPump pump;
    ManualClock clock;
    qorsa::lobby::testing::RecProcesses processes;
    // The exit codes the update asked for. The callback records them instead of ending the test
    // program.
    std::vector<int> ended;

    // Drives one update from start to finish and returns its outcome. What it said, started and
    // ended with stays in the fields for the test to check.
    SelfUpdate::Outcome Run(const fs::path& programFolder, const std::string& service,
                            const std::optional<PublicKey>& key, std::uint64_t cap) {
        Downloads downloads(prompts, pump, clock);
        SelfUpdateSettings settings{programFolder, service, "2.117", key, cap, "--service x"};
        SelfUpdate update(settings, downloads, processes, prompts, clock,
                          [this](int code) { ended.push_back(code); });
        update.Start(nullptr);
        // With the clock still at 0 this poll must start nothing: the old client has until the
        // grace time is over to end.
        update.Poll();
        EXPECT_TRUE(processes.started.empty()) << "nothing may start before the grace time";
        clock.now += kOldClientGraceMs;
        // The transfers take real time even though the clock is faked. The loop allows 2000 rounds
        // of 5 ms, about 10 seconds, so a hanging update fails the test and does not block it.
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
        // The program folder lies inside the temporary folder, beside the files used for signing,
        // so those do not show up in the snapshots.
        const fs::path program = OldProgramFolder(temp);
        WriteFile(program / "readme.txt", "old readme");
        const auto before = qorsa::test::FolderSnapshot(program);

        const Prepared p = Prepare(t, PackageKind::Update, key, other, temp, "qorsa2.zip");
        qorsa::test::HttpFixture web;
        web.ServeBody("/qorsa2.zip", p.package);
        // Without this the server has no such path, which is how a missing signature looks to the
        // download.
        if (!p.signature.empty()) {
            web.ServeBody("/qorsa2.zip.sig", p.signature);
        }
        UpdateRun run;
        // All the tamperings end in the same outcome. Which check failed shows in the status text
        // alone.
        EXPECT_EQ(run.Run(program, web.BaseUrl(), key.pub, kTestCap), SelfUpdate::Outcome::Refused);
        EXPECT_EQ(qorsa::test::FolderSnapshot(program), before);
        // The unchanged client goes on, and hears about it from the server again.
        ASSERT_EQ(run.processes.started.size(), 1u);
        EXPECT_EQ(run.processes.started[0].program, program / "qorsa");
        // Marked, so that its refusal is reported instead of starting another round, and told
        // why, as this copy's status line went with it.
        EXPECT_EQ(run.processes.started[0].commandLine,
                  " --service x --update-failed" + UpdateFailureArgument(run.prompts.StatusText()));
        // Ended exactly once and with code 0, although the update was refused: the copy has done
        // its work once the old client runs again.
        EXPECT_EQ(run.ended, std::vector<int>{0});
        // Searching backwards from position 0 matches at the very start or not at all. The reason
        // behind the prefix differs per case, so it is not compared.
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
    // The server announces the full length and sends the first half, so the client can tell that
    // the rest is missing.
    web.ServeTruncated("/qorsa2.zip", package.size(), package.substr(0, package.size() / 2));
    UpdateRun run;
    // Takes the 11 characters of "/qorsa2.zip" off the full address, which leaves the service's
    // base address.
    EXPECT_EQ(run.Run(program, web.Url("/qorsa2.zip").substr(0, web.Url("/qorsa2.zip").size() - 11),
                      key.pub, kTestCap),
              SelfUpdate::Outcome::DownloadFailed);
    EXPECT_EQ(qorsa::test::FolderSnapshot(program), before);
    // A failed download starts the old client again as well, so the user is not left without a
    // program.
    ASSERT_EQ(run.processes.started.size(), 1u);
}

TEST(SelfUpdate, AnOversizedDownloadIsStoppedAndRefused) {
    const KeyPair key;
    TempFolder temp;
    const fs::path program = OldProgramFolder(temp);
    const auto before = qorsa::test::FolderSnapshot(program);
    qorsa::test::HttpFixture web;
    // 16,384 bytes against a cap of 4096. No signature is served, and the refusal must come from
    // the size before one is asked for.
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
    // Gives the old program its run bit, as an installed client has it.
    fs::permissions(program / "qorsa", fs::perms::owner_all);
    WriteFile(program / "keep.txt", "not in the package");
    // A folder that the new version replaces by a file.
    WriteFile(program / "docs" / "old.txt", "old docs");
    // The entries cover a replaced file, a new file in an existing folder, a file in place of a
    // folder, a helper with its run flag set, and a path that leads out of the program folder. The
    // last one is skipped and does not stop the others.
    WriteFile(temp / "qorsa2.zip", ZipBytes(temp, {{"qorsa", "the new client"},
                                                   {"skins/blue.png", "blue"},
                                                   {"docs", "docs in one file"},
                                                   {"tools/helper", "#!/bin/sh\n", false, true},
                                                   {"../escaped.txt", "outside"}}));
    const auto manifest = ManifestOf(temp / "qorsa2.zip", PackageKind::Update, "2.118");
    qorsa::test::HttpFixture web;
    web.ServeBody("/qorsa2.zip", ReadFile(temp / "qorsa2.zip"));
    web.ServeBody("/qorsa2.zip.sig", SignatureFileText(*manifest, key.secret));
    UpdateRun run;
    EXPECT_EQ(run.Run(program, web.BaseUrl(), key.pub, kTestCap), SelfUpdate::Outcome::Updated);
    EXPECT_EQ(ReadFile(program / "qorsa"), "the new client");
    // The package's entry for this file has no run flag, unlike tools/helper. The program must be
    // runnable all the same, or the start at the end would fail.
    EXPECT_NE(fs::status(program / "qorsa").permissions() & fs::perms::owner_exec, fs::perms::none);
    EXPECT_EQ(ReadFile(program / "skins" / "blue.png"), "blue");
    EXPECT_EQ(ReadFile(program / "keep.txt"), "not in the package");
    EXPECT_EQ(ReadFile(program / "docs"), "docs in one file");
    // Run bits as packed: the helper runs, the picture does not.
    EXPECT_NE(fs::status(program / "tools" / "helper").permissions() & fs::perms::owner_exec,
              fs::perms::none);
    EXPECT_EQ(fs::status(program / "skins" / "blue.png").permissions() & fs::perms::owner_exec,
              fs::perms::none);
    // Nothing left over: no kept-aside copies, no staging folder.
    std::vector<std::string> tree;
    for (const auto& [name, bytes] : qorsa::test::FolderSnapshot(program)) {
        tree.push_back(name);
    }
    // Exact list of what remains. The downloaded zip stays in the folder, its signature file does
    // not, and docs is now a file without old.txt beneath it.
    EXPECT_EQ(tree, (std::vector<std::string>{"docs", "keep.txt", "qorsa", "qorsa2.zip", "skins",
                                              "skins/blue.png", "tools", "tools/helper"}));
    EXPECT_EQ(ReadFile(program / "qorsa2.zip"), ReadFile(temp / "qorsa2.zip"));
    // One level above the program folder, where "../escaped.txt" would have landed.
    EXPECT_FALSE(fs::exists(temp / "escaped.txt"));
    EXPECT_FALSE(fs::exists(program / kUpdateStagingFolder));
    ASSERT_EQ(run.processes.started.size(), 1u);
    EXPECT_EQ(run.processes.started[0].program, program / "qorsa");
    // The new client starts in its own folder, not in that of the process that updated it.
    EXPECT_EQ(run.processes.started[0].workingFolder, program);
    EXPECT_EQ(run.ended, std::vector<int>{0});
}

// A move into place that fails half way (a folder is needed where the program folder holds a
// file) takes back every file moved before it, the replaced ones and the folders made on the way.
TEST(SelfUpdate, AMoveThatFailsHalfWayTakesEverythingBack) {
    const KeyPair key;
    TempFolder temp;
    const fs::path program = OldProgramFolder(temp);
    WriteFile(program / "README", "old readme");
    // A plain file where c/d.txt needs a folder, so that one move cannot succeed.
    WriteFile(program / "c", "a file where the package wants a folder");
    const auto before = qorsa::test::FolderSnapshot(program);
    // Moved in name order: README and a/b/new.txt go in before c/d.txt fails.
    WriteFile(temp / "qorsa2.zip", ZipBytes(temp, {{"README", "new readme"},
                                                   {"a/b/new.txt", "new"},
                                                   {"c/d.txt", "blocked"},
                                                   {"qorsa", "the new client"}}));
    const auto manifest = ManifestOf(temp / "qorsa2.zip", PackageKind::Update, "2.118");
    qorsa::test::HttpFixture web;
    web.ServeBody("/qorsa2.zip", ReadFile(temp / "qorsa2.zip"));
    web.ServeBody("/qorsa2.zip.sig", SignatureFileText(*manifest, key.secret));
    UpdateRun run;
    // The package passes verification here. The outcome tells a failed installation from a refused
    // package.
    EXPECT_EQ(run.Run(program, web.BaseUrl(), key.pub, kTestCap), SelfUpdate::Outcome::NotUnpacked);
    // Equal names and bytes mean that README has its old text back, a/b is gone again, and neither
    // the zip nor a staging folder is left.
    EXPECT_EQ(qorsa::test::FolderSnapshot(program), before);
    EXPECT_EQ(run.prompts.StatusText(), kUpdateNotUnpackedText);
    ASSERT_EQ(run.processes.started.size(), 1u);
    // The reason contains blanks, so it is passed in quotes to arrive as one argument.
    EXPECT_EQ(run.processes.started[0].commandLine,
              std::string(" --service x --update-failed --update-failure \"") +
                  kUpdateNotUnpackedText + "\"");
}

// /proc takes no new files, not even from root, so it stands for an installed program's folder.
TEST(SelfUpdate, AReadOnlyProgramFolderIsReportedAndTheClientGoesOn) {
    const KeyPair key;
    const fs::path program = "/proc";
    // A precondition: if the folder took files, the outcome below would say nothing about
    // read-only folders.
    ASSERT_FALSE(FolderWritable(program));
    qorsa::test::HttpFixture web;
    UpdateRun run;
    EXPECT_EQ(run.Run(program, web.BaseUrl(), key.pub, kTestCap), SelfUpdate::Outcome::NotWritable);
    EXPECT_EQ(run.prompts.Messages(), std::vector<std::string>{kFolderNotWritableText});
    // The folder is tested before any download, so a client that cannot install the update does
    // not fetch it.
    EXPECT_TRUE(web.RequestLines().empty());
    ASSERT_EQ(run.processes.started.size(), 1u);
    EXPECT_EQ(run.processes.started[0].program, program / "qorsa");
}

// The refused client itself: it cannot make its update copy there, says why and stays open.
TEST(SelfUpdate, ARefusedClientInAReadOnlyFolderSaysSoAndGoesOn) {
    qorsa::lobby::testing::LobbyRig rig;
    // Runs the lobby's own handling of the server's message, not the update copy. The program
    // file's place in /proc makes the copy fail.
    rig.host.programFile = "/proc/QORSA2";
    rig.dispatcher.Dispatch("VERSION:UPDATE,4;");
    EXPECT_TRUE(rig.processes.started.empty());
    // The client must not end itself when no copy has been started to take over.
    EXPECT_TRUE(rig.host.endedWith.empty());
    // The whole call log: one message box and nothing else.
    EXPECT_EQ(rig.log.Calls(), (std::vector<std::string>{
                                   "prompt.Box(" + std::string(kFolderNotWritableText) + ")"}));
}

} // namespace

namespace {

// The sample key pair's secret half, as published in share/keys.
SecretKey SampleSecretKey() {
    // Skips empty lines, lines starting with "#" and lines that do not parse as a key, and returns
    // the first key found. A file that cannot be opened ends the loop at once and is reported like
    // one without a key.
    std::ifstream file(fs::path(QORSA_SOURCE_DIR) / "share" / "keys" / "sample-signing-key.txt");
    std::string line;
    while (std::getline(file, line)) {
        if (!line.empty() && line[0] != '#') {
            if (const auto key = SecretKeyFromHex(line)) {
                return *key;
            }
        }
    }
    // Records the failure without stopping, as a function that returns a value cannot use the
    // fatal checks. The calling test goes on and is marked as failed.
    ADD_FAILURE() << "no sample key";
    return {};
}

// A sample-signed update is installed from a service on this machine by a build without a key,
// and refused (nothing even fetched) from any other service; a build with its own key refuses it
// everywhere.
TEST(SelfUpdate, ASampleSignedUpdateIsTrustedOnlyFromALoopbackServiceOfABuildWithoutKey) {
    // Unrelated to the sample key that signs every package below, so a build holding it must
    // refuse them.
    const KeyPair built;
    struct Case {
        const char* what;
        bool remote;
        bool localhostName;
        bool buildKey;
        SelfUpdate::Outcome outcome;
    } cases[] = {
        {"127.0.0.1, no build key", false, false, false, SelfUpdate::Outcome::Updated},
        {"localhost, no build key", false, true, false, SelfUpdate::Outcome::Updated},
        {"other host, no build key", true, false, false, SelfUpdate::Outcome::Refused},
        {"127.0.0.1, another build key", false, false, true, SelfUpdate::Outcome::Refused},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempFolder temp;
        const fs::path program = OldProgramFolder(temp);
        WriteFile(temp / "qorsa2.zip", ZipBytes(temp, {{"qorsa", "the new client"}}));
        const auto manifest = ManifestOf(temp / "qorsa2.zip", PackageKind::Update, "2.118");
        qorsa::test::HttpFixture web;
        web.ServeBody("/qorsa2.zip", ReadFile(temp / "qorsa2.zip"));
        // Package and signature are the same in kind for all cases. What varies is the address and
        // the build key, so the outcome depends on these two alone.
        web.ServeBody("/qorsa2.zip.sig", SignatureFileText(*manifest, SampleSecretKey()));
        std::string service = web.BaseUrl();
        if (c.localhostName) {
            // Swaps the nine characters of the host and keeps the port, so the same server is
            // reached by name.
            service.replace(service.find("127.0.0.1"), 9, "localhost");
        }
        if (c.remote) {
            // This host is never contacted: without a key for it the update stops before the first
            // request.
            service = "http://updates.qorsa.example.org";
        }
        UpdateRun run;
        EXPECT_EQ(run.Run(program, service, c.buildKey ? std::optional(built.pub) : std::nullopt,
                          kTestCap),
                  c.outcome);
        EXPECT_EQ(ReadFile(program / "qorsa"),
                  c.outcome == SelfUpdate::Outcome::Updated ? "the new client" : "the old client");
        if (c.remote) {
            EXPECT_EQ(run.prompts.StatusText(),
                      std::string(kUpdateRefusedPrefix) + NoKeyText(service + "/qorsa2.zip"));
        }
        if (c.remote || c.buildKey) {
            // A refused package must not stay behind in the program folder, where the accepted one
            // does stay.
            EXPECT_FALSE(fs::exists(program / "qorsa2.zip"));
        }
        // Two requests are the package and its signature. With another build key both are fetched
        // as well, since the refusal needs them to compare.
        EXPECT_EQ(web.RequestLines().size(), c.remote ? 0u : 2u);
        // Some client is started in every case, the new one after an update and the old one after
        // a refusal.
        ASSERT_EQ(run.processes.started.size(), 1u);
    }
}

// The sample service's add-on car, signed with the sample key, through the whole install: run
// from 127.0.0.1 by a build without a key, refused elsewhere and by a build with its own key.
TEST(AddOnCarInstall, TheSampleAddOnIsTrustedOnlyFromALoopbackServiceOfABuildWithoutKey) {
    const KeyPair built;
    struct Case {
        const char* what;
        bool remote;
        bool buildKey;
        bool installed;
    } cases[] = {
        {"127.0.0.1, no build key", false, false, true},
        {"other host, no build key", true, false, false},
        {"127.0.0.1, another build key", false, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempFolder temp;
        qorsa::test::HttpFixture web;
        // Serves the sample files from the source tree, package and signature as they are, so this
        // also checks that the two still belong together.
        web.ServeFolder(fs::path(QORSA_SOURCE_DIR) / "share" / "web");
        const std::string address = c.remote ? "http://cars.qorsa.example.org/cars/addon_gt.zip"
                                             : web.Url("/cars/addon_gt.zip");
        qorsa::test_support::RecordingPrompts prompts;
        qorsa::platform::NoEventPump pump;
        ManualClock clock;
        qorsa::lobby::testing::RecProcesses processes;
        Downloads downloads(prompts, pump, clock);
        // The temporary folder is where the install puts its files. It starts empty and is looked
        // at again at the end.
        qorsa::accounts::AddOnCarInstall install(
            {downloads, processes, prompts, clock,
             c.buildKey ? std::optional(built.pub) : std::nullopt, temp.Path()},
            address, nullptr);
        // There is no grace time to pass here, so the clock stays at 0. The limit is again about
        // 10 seconds of real time.
        for (int i = 0; i < 2000 && !install.Finished(); ++i) {
            install.Poll();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        ASSERT_TRUE(install.Finished());
        EXPECT_EQ(install.Succeeded(), c.installed);
        // An accepted add-on leads to exactly one started process. A refused package must never be
        // run.
        EXPECT_EQ(processes.started.size(), c.installed ? 1u : 0u);
        if (c.remote) {
            // A service without a key gets a message with its host, while a failed check below
            // gives the general text for a failed setup.
            EXPECT_EQ(prompts.Messages(), std::vector<std::string>{NoKeyText(address)});
        } else if (!c.installed) {
            EXPECT_EQ(prompts.Messages(),
                      std::vector<std::string>{qorsa::accounts::kSetupFailedText});
        }
        EXPECT_EQ(web.RequestLines().size(), c.remote ? 0u : 2u);
        // Whatever was downloaded or unpacked is removed again, after a success as after a
        // refusal.
        EXPECT_TRUE(fs::is_empty(temp.Path()));
    }
}

} // namespace
