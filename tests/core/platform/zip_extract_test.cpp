/*
 * Builds small archives with WriteZip inside a temporary folder, unpacks them with ExtractZip, and
 * compares the returned result and the files on disk with what is expected. Two kinds of trouble
 * are kept apart: an entry with a bad path or a link is left out and named in `skipped` while `ok`
 * stays true, but a damaged archive, a passed limit or a failed move makes `ok` false with an
 * error text. Tree supplies the full listing, so a stray file fails a test as surely as a missing
 * one. The table-driven tests rebuild the target folder for each case, so no case depends on what
 * another left.
 */
#include "core/platform/zip_extract.h"
#include "core/platform/zip_writer.h"

#include <algorithm>

#include <gtest/gtest.h>

#include "support/folder_snapshot.h"
#include "support/temp_folder.h"

namespace fs = std::filesystem;
using namespace qorsa::platform;
using qorsa::test::ReadFile;
using qorsa::test::TempFolder;
using qorsa::test::WriteFile;
using Strings = std::vector<std::string>;

namespace {

// Every file and folder below `root`, relative, sorted: proves nothing else was written.
Strings Tree(const fs::path& root) {
    Strings names;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        // The trailing slash tells a folder from a file, so a file written where a folder is
        // expected gives a different string.
        names.push_back(fs::relative(entry.path(), root).string() +
                        (entry.is_directory() ? "/" : ""));
    }
    // Directory iteration has no specified order. The sort is by byte, so capitals come first:
    // "GameData/", "ReadMe.txt", "sub/".
    std::sort(names.begin(), names.end());
    return names;
}

// Names already on disk win over the archive's spelling: "GAMEDATA\Locations\Monza\Monza.gdb" must
// end up under the existing GameData/Locations, not in a second folder differing only in case. The
// entries also cover backslashes as separators, a trailing separator marking a folder, and "."
// steps that vanish from the path.
TEST(ExtractZip, WritesEntriesIntoExistingFoldersWhateverTheirCase) {
    TempFolder temp;
    const fs::path folder = temp / "F1 2002";
    fs::create_directories(folder / "GameData" / "Locations");
    WriteFile(folder / "ReadMe.txt", "old");
    ASSERT_TRUE(
        WriteZip(temp / "track.zip", {{"gamedata\\LOCATIONS\\Monza\\", ""},
                                      {"GAMEDATA\\Locations\\Monza\\Monza.gdb", "track data"},
                                      {"readme.txt", "new"},
                                      {"./sub/./empty.txt", ""}}));

    const auto result = ExtractZip(temp / "track.zip", folder);
    ASSERT_TRUE(result.ok) << result.error;
    EXPECT_EQ(result.error, "");
    EXPECT_TRUE(result.skipped.empty());
    // Only files are listed, in archive order and with the path really written: the Monza folder
    // entry is absent, and "readme.txt" is reported as the existing ReadMe.txt.
    EXPECT_EQ(result.extracted,
              (std::vector<fs::path>{folder / "GameData" / "Locations" / "Monza" / "Monza.gdb",
                                     folder / "ReadMe.txt", folder / "sub" / "empty.txt"}));
    EXPECT_EQ(ReadFile(folder / "GameData" / "Locations" / "Monza" / "Monza.gdb"), "track data");
    EXPECT_EQ(ReadFile(folder / "ReadMe.txt"), "new");
    EXPECT_EQ(
        Tree(folder),
        (Strings{"GameData/", "GameData/Locations/", "GameData/Locations/Monza/",
                 "GameData/Locations/Monza/Monza.gdb", "ReadMe.txt", "sub/", "sub/empty.txt"}));
}

TEST(ExtractZip, SkipsEntriesThatWouldLeaveTheFolder) {
    TempFolder temp;
    const fs::path folder = temp / "out";
    // Parent steps, rooted paths and drive letters, with either separator, and last two names that
    // leave no file name once the "." is dropped.
    const Strings hostile = {
        "../evil.txt", "..\\evil2.txt",         "sub/../../evil3.txt", "/tmp/qorsa-abs.txt",
        "\\abs.txt",   "c:\\windows\\evil.txt", "C:evil.txt",          ".",
        "./"};
    std::vector<ZipEntry> entries;
    for (const auto& name : hostile) {
        entries.push_back({name, "bad"});
    }
    // The third field makes the entry a symbolic link whose content is its target. Links are
    // skipped whether they point to an absolute path or a relative one.
    entries.push_back({"link", "/etc/passwd", true});
    entries.push_back({"linkdir", "..", true});
    entries.push_back({"good.txt", "good"});
    ASSERT_TRUE(WriteZip(temp / "hostile.zip", entries));

    const auto result = ExtractZip(temp / "hostile.zip", folder);
    ASSERT_TRUE(result.ok) << result.error;
    // Skipped names come back as the archive spells them and in its order, so the links follow the
    // hostile paths just as they were added.
    Strings expectedSkipped = hostile;
    expectedSkipped.push_back("link");
    expectedSkipped.push_back("linkdir");
    EXPECT_EQ(result.skipped, expectedSkipped);
    EXPECT_EQ(result.extracted, std::vector<fs::path>{folder / "good.txt"});
    // The listing starts at the parent of `out`, because that is where "../evil.txt" or
    // "sub/../../evil3.txt" would land. It also shows that no "sub/" was created for a rejected
    // entry.
    EXPECT_EQ(Tree(temp.Path()), (Strings{"hostile.zip", "out/", "out/good.txt"}));
    // This path lies outside the temporary folder, so the tree above could not reveal it.
    EXPECT_FALSE(fs::exists("/tmp/qorsa-abs.txt"));
}

// Links already in the folder are the folder's own: entries that would be written at or through
// one are skipped and named, whatever case the archive spells them in.
TEST(ExtractZip, NeverWritesThroughALinkInTheFolder) {
    TempFolder temp;
    const fs::path folder = temp / "out";
    fs::create_directories(folder);
    fs::create_directories(temp / "elsewhere");
    fs::create_directory_symlink(temp / "elsewhere", folder / "Linked");
    // The target does not exist, so this link dangles. Opening it for writing would create the
    // file in `elsewhere`, and a check that follows links would take the name for a free one.
    fs::create_symlink(temp / "elsewhere" / "file.txt", folder / "file.txt");
    ASSERT_TRUE(WriteZip(
        temp / "a.zip",
        {{"linked/", ""}, {"LINKED\\new\\x.txt", "x"}, {"File.txt", "f"}, {"good.txt", "good"}}));
    const auto result = ExtractZip(temp / "a.zip", folder);
    ASSERT_TRUE(result.ok) << result.error;
    EXPECT_EQ(result.skipped, (Strings{"linked/", "LINKED\\new\\x.txt", "File.txt"}));
    EXPECT_EQ(result.extracted, std::vector<fs::path>{folder / "good.txt"});
    // Covers both links: neither new/x.txt through the folder link nor file.txt through the
    // dangling one was created.
    EXPECT_TRUE(fs::is_empty(temp / "elsewhere"));
    EXPECT_TRUE(fs::is_symlink(folder / "file.txt"));
}

TEST(ExtractZip, DamagedArchivesGiveAnErrorAndLeaveFilesWhole) {
    TempFolder temp;
    // Incompressible enough that a flipped byte lands in the deflated data.
    std::string data;
    for (unsigned i = 0, x = 12345; i < 4000; ++i) {
        // A fixed seed gives the same bytes on every run. Unsigned arithmetic wraps by definition,
        // and the top byte is taken because the low bits of such a generator repeat quickly.
        x = x * 1103515245u + 12345u;
        data += static_cast<char>(x >> 24);
    }
    const std::string name = "car.veh";
    ASSERT_TRUE(WriteZip(temp / "good.zip", {{"first.txt", "first"}, {name, data}}));
    const std::string good = ReadFile(temp / "good.zip");
    // The second local header follows the first entry; find its data by the name.
    const std::size_t second = good.find(name);
    // The search stops at the first match, which is the local header; the zip's central directory
    // repeats the name further on. The position is used as an index below, so a miss has to end
    // the test here.
    ASSERT_NE(second, std::string::npos);
    std::string flipped = good;
    // 200 bytes past the name is well inside the roughly 4000 bytes of data, and XOR with a
    // nonzero value is sure to change the byte.
    flipped[second + name.size() + 200] ^= 0x55;

    struct Case {
        const char* what;
        std::string bytes;
        bool exists = true;
    } cases[] = {
        {"garbage", "this is not a zip archive at all"},
        {"empty file", ""},
        {"truncated", good.substr(0, good.size() / 2)},
        {"damaged data", flipped},
        {"missing file", "", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path folder = temp / "out";
        fs::remove_all(folder);
        WriteFile(folder / name, "old car");
        const fs::path archive = temp / "case.zip";
        // The previous case left its archive here, and the "missing file" case writes none, so
        // without this it would unpack the old one.
        fs::remove(archive);
        if (c.exists) {
            WriteFile(archive, c.bytes);
        }
        const auto result = ExtractZip(archive, folder);
        EXPECT_FALSE(result.ok);
        EXPECT_FALSE(result.error.empty());
        EXPECT_EQ(ReadFile(folder / name), "old car");
        // No half-written temporaries are left beside the files.
        for (const auto& entry : fs::directory_iterator(folder)) {
            EXPECT_TRUE(entry.path().filename() == name || entry.path().filename() == "first.txt")
                << entry.path();
        }
    }
}

} // namespace

namespace {

// Hostile archives: every bad entry is left out, a limit passed rejects the whole archive, and
// in no case does anything land outside the folder or half-written inside it.
TEST(ExtractZip, HostileArchivesWriteNothingOutsideAndNothingHalfWritten) {
    const std::string zeros(4u << 20, '\0'); // deflates about a thousand to one
    std::vector<ZipEntry> many;
    for (int i = 0; i < 12; ++i) {
        // Twelve entries of one byte pass the limit of 10 entries but stay far below 100 bytes, so
        // only the count can reject them. The 200-byte big.txt does the reverse.
        many.push_back({"f" + std::to_string(i) + ".txt", "x"});
    }
    ZipLimits small;
    small.maxEntries = 10;
    small.maxTotalBytes = 100;
    struct Case {
        const char* what;
        std::vector<ZipEntry> entries;
        ZipLimits limits;
        bool ok;
        // In the link case the tree gains "out/" and "out/up.txt": the skipped link leaves its
        // name free, so the next entry gets a real folder inside the target.
        Strings tree; // of the folder afterwards, which held "keep.txt" before
    } cases[] = {
        {"parent steps",
         {{"../../up.txt", "bad"}, {"a/../../up.txt", "bad"}},
         {},
         true,
         {"keep.txt"}},
        {"absolute path", {{"/tmp/qorsa-abs-case.txt", "bad"}}, {}, true, {"keep.txt"}},
        {"drive letter", {{"D:\\up.txt", "bad"}, {"c:up.txt", "bad"}}, {}, true, {"keep.txt"}},
        {"backslash parent",
         {{"..\\up.txt", "bad"}, {"a\\..\\..\\up.txt", "bad"}},
         {},
         true,
         {"keep.txt"}},
        {"backslash root", {{"\\\\server\\share\\up.txt", "bad"}}, {}, true, {"keep.txt"}},
        {"symbolic link then write through it",
         {{"out", "..", true}, {"out/up.txt", "bad"}},
         {},
         true,
         {"keep.txt", "out/", "out/up.txt"}},
        {"bomb by ratio", {{"first.txt", "fine"}, {"zeros.bin", zeros}}, {}, false, {"keep.txt"}},
        {"too many bytes", {{"big.txt", std::string(200, 'a')}}, small, false, {"keep.txt"}},
        {"too many entries", many, small, false, {"keep.txt"}},
        // Failures while moving into place take back every entry moved before them, the
        // replaced keep.txt included.
        {"a file, then an entry below it",
         {{"keep.txt", "replaced"}, {"new/x.txt", "x"}, {"a", "file a"}, {"a/b", "b"}},
         {},
         false,
         {"keep.txt"}},
        {"a file onto a folder",
         {{"keep.txt", "replaced"}, {"Sub/x.txt", "x"}, {"sub", "a file"}},
         {},
         false,
         {"keep.txt"}},
        {"a folder onto a file",
         {{"keep.txt", "replaced"}, {"new/", ""}, {"KEEP.TXT/", ""}},
         {},
         false,
         {"keep.txt"}},
        {"a file replaced twice, then a name too long",
         {{"keep.txt", "one"},
          {"KEEP.txt", "two"},
          {"new/deeper/x.txt", "x"},
          {"new/" + std::string(300, 'n') + ".txt", "long"}},
         {},
         false,
         {"keep.txt"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempFolder temp;
        // Two levels deep, so that "../../up.txt" would still land inside `temp`, where the entry
        // count below notices it.
        const fs::path folder = temp / "deep" / "in";
        WriteFile(folder / "keep.txt", "kept");
        const auto before = qorsa::test::FolderSnapshot(folder);
        ASSERT_TRUE(WriteZip(temp / "hostile.zip", c.entries));
        const auto result = ExtractZip(temp / "hostile.zip", folder, c.limits);
        EXPECT_EQ(result.ok, c.ok) << result.error;
        if (!c.ok) {
            // Tree compares names only; the snapshot from before the extraction is what a rejected
            // archive has to leave unchanged.
            EXPECT_EQ(qorsa::test::FolderSnapshot(folder), before);
            EXPECT_TRUE(result.extracted.empty());
        }
        EXPECT_EQ(result.error.empty(), c.ok);
        EXPECT_EQ(Tree(folder), c.tree);
        // Outside the folder only what the test put there.
        EXPECT_EQ(Tree(temp.Path()).size(), c.tree.size() + 3) << "hostile.zip, deep/, deep/in/";
        // Checked for rejected archives too: where keep.txt is replaced by "one" and then "two",
        // undoing must reach back to "kept", not stop at "one".
        EXPECT_EQ(ReadFile(folder / "keep.txt"), "kept");
        EXPECT_FALSE(fs::exists("/tmp/qorsa-abs-case.txt"));
    }
}

TEST(ExtractZip, BombStopsSoonAfterTheRatioFloor) {
    TempFolder temp;
    ASSERT_TRUE(WriteZip(temp / "bomb.zip", {{"zeros.bin", std::string(64u << 20, '\0')}}));
    ZipLimits limits;
    // The single entry unpacks to 64 MiB, 64 times this floor, so the ratio check has ample room
    // to act before the data ends.
    limits.ratioFloorBytes = 1u << 20;
    const auto result = ExtractZip(temp / "bomb.zip", temp / "out", limits);
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.error, "the archive is compressed beyond the allowed ratio");
    // The target folder itself exists even after the failure, since is_empty throws for a missing
    // path.
    EXPECT_TRUE(fs::is_empty(temp / "out"));
}

} // namespace
