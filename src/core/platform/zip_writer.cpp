/*
 * Writes the given entries one after another into a new zip, keeping file type and permissions as
 * Unix modes. The first failure ends the loop, but the archive is still closed.
 */
#include "core/platform/zip_writer.h"

#include <minizip/zip.h>
#include <sys/stat.h>

namespace qorsa::platform {

namespace {
// The high byte 3 marks the entries as made on Unix, which ExtractZip requires before it keeps run
// bits.
constexpr unsigned long kMadeByUnix = 3ul << 8 | 20ul;
}

bool WriteZip(const std::filesystem::path& archive, const std::vector<ZipEntry>& entries) {
    zipFile zip = zipOpen64(archive.c_str(), APPEND_STATUS_CREATE);
    if (zip == nullptr) {
        return false;
    }
    bool ok = true;
    for (const auto& entry : entries) {
        zip_fileinfo info{};
        const bool folder = !entry.name.empty() && entry.name.back() == '/';
        // The first match wins: a symlink whose name ends in "/" is still stored as a link.
        const unsigned long mode = entry.symlink      ? (S_IFLNK | 0777)
                                   : folder           ? (S_IFDIR | 0755)
                                   : entry.executable ? (S_IFREG | 0755)
                                                      : (S_IFREG | 0644);
        // The mode goes in the upper 16 bits: 0100755 is 0x81ED, stored as 0x81ED0000.
        info.external_fa = mode << 16;
        ok =
            zipOpenNewFileInZip4_64(zip, entry.name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr,
                                    Z_DEFLATED, Z_DEFAULT_COMPRESSION, 0, -MAX_WBITS, DEF_MEM_LEVEL,
                                    Z_DEFAULT_STRATEGY, nullptr, 0, kMadeByUnix, 0, 0) == ZIP_OK;
        if (ok && !entry.data.empty()) {
            ok = zipWriteInFileInZip(zip, entry.data.data(),
                                     static_cast<unsigned>(entry.data.size())) == ZIP_OK;
        }
        // The close call stands before "&& ok" so that it runs even after a failed write.
        ok = zipCloseFileInZip(zip) == ZIP_OK && ok;
        if (!ok) {
            break;
        }
    }
    return zipClose(zip, nullptr) == ZIP_OK && ok;
}

} // namespace qorsa::platform
