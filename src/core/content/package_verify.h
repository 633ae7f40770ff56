#pragma once
// Signed downloads: the update package and add-on car archives carry a detached Ed25519
// signature, published beside the file with ".sig" appended ("/qorsa2.zip.sig"). Nothing from
// such a download is unpacked or run before VerifyPackage has returned Ok.
//
// The signature file is plain ASCII text, one "name=value" line each, "\n" line ends:
//
//     QORSA signed file 1          first line, fixed
//     kind=update                  "update" (the client package) or "addon" (an add-on car)
//     file=qorsa2.zip              the file's name as published (last part of its address)
//     version=2.118                the version the package brings; add-ons write "0"
//     size=1234567                 the file's length in bytes
//     sha256=<64 hex digits>       SHA-256 of the file
//     signature=<128 hex digits>   Ed25519 signature of every byte above this line
//
// The signature covers the name, the kind, the version and the digest of the file, so a
// signature cannot be moved to another file, an add-on signature cannot pass as an update, and
// an old signed package cannot be replayed as a downgrade.
#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace qorsa::content {

using PublicKey = std::array<unsigned char, 32>;
// libsodium's secret key: the 32-byte seed followed by the public key.
using SecretKey = std::array<unsigned char, 64>;

// The public half of the published sample key pair in share/keys, which signs the packages of
// the sample service. Its secret half is public too, so it protects only a service on this
// machine.
inline constexpr const char* kSamplePublicKeyHex =
    "499e652ebc7caba63c2e556194cfdf914019c406bb62dc7b603d82135c23262f";

// The service's key chosen when the program is built (CMake cache variable
// QORSA_UPDATE_PUBLIC_KEY, 64 hex digits); empty when the build was given none.
#ifndef QORSA_UPDATE_PUBLIC_KEY
#define QORSA_UPDATE_PUBLIC_KEY ""
#endif
inline constexpr const char* kBuildPublicKeyHex = QORSA_UPDATE_PUBLIC_KEY;

// Caps on what is downloaded and hashed. A signature file is a few hundred bytes.
inline constexpr std::uint64_t kMaxSignatureBytes = 4096;
inline constexpr std::uint64_t kMaxUpdatePackageBytes = 512ull << 20;
inline constexpr std::uint64_t kMaxAddOnArchiveBytes = 512ull << 20;

enum class PackageKind { Update, AddOn };

struct SignedManifest {
    PackageKind kind = PackageKind::Update;
    std::string file;
    std::string version;
    std::uint64_t size = 0;
    std::string sha256Hex;
};

// The signed text of a manifest (every line up to the signature line).
std::string ManifestText(const SignedManifest& manifest);
// The whole signature file for `manifest`, signed with `key`.
std::string SignatureFileText(const SignedManifest& manifest, const SecretKey& key);
// The manifest of a file as it stands on disk; nullopt when it cannot be read.
std::optional<SignedManifest> ManifestOf(const std::filesystem::path& file, PackageKind kind,
                                         std::string version);

enum class VerifyResult {
    Ok,
    MissingSignature,   // no signature file, or an empty one
    MalformedSignature, // too long, wrong first line, missing or repeated fields
    BadSignature,       // the signature does not hold for the trusted key
    WrongKind,          // an add-on signature offered as an update, or the other way round
    WrongFile,          // signed for another file name
    NotNewer,           // an update whose signed version is not newer than the running one
    TooLarge,           // signed size or file above the cap
    SizeMismatch,       // the file is not as long as signed (a truncated download)
    DigestMismatch,     // the file's bytes are not the signed ones
    Unreadable,         // the file cannot be read
};
std::string_view VerifyResultText(VerifyResult result);

struct VerifyRequest {
    std::filesystem::path file;
    std::filesystem::path signatureFile;
    PackageKind kind = PackageKind::Update;
    // The name the file was published under; the signed name must match it exactly.
    std::string publishedName;
    // Only for updates: the version of the program that is running.
    std::string runningVersion;
    std::uint64_t maxBytes = kMaxUpdatePackageBytes;
    PublicKey key{};
};

// Checks, in this order and reading the file only at the last step: the signature file (size
// cap, form), the signature with the trusted key, kind, name, version, size cap, length, digest.
VerifyResult VerifyPackage(const VerifyRequest& request);

// True when dotted version `candidate` is later than `running` ("2.118" > "2.117" > "2.99" is
// false: each part compares as a number).
bool VersionIsNewer(std::string_view candidate, std::string_view running);

std::optional<PublicKey> PublicKeyFromHex(std::string_view hex);
std::optional<SecretKey> SecretKeyFromHex(std::string_view hex);
std::string ToHex(const unsigned char* bytes, std::size_t size);
// The key chosen when the program was built; nullopt when it was given none.
std::optional<PublicKey> BuildPublicKey();

// Whether the host of `url` is a loopback name or address: localhost, 127.0.0.0/8 or ::1.
bool IsLoopbackUrl(std::string_view url);

// The key that a package fetched from `url` must be signed with. A build with its own key trusts
// that key for every address and nothing else. A build without one trusts the published sample
// key, and only for a service on this machine (IsLoopbackUrl); nullopt: nothing from `url` is
// trusted. Trust is fixed when the program is built: no setting can widen it.
std::optional<PublicKey> TrustedKeyFor(std::string_view url,
                                       const std::optional<PublicKey>& buildKey);

// Why nothing from `url` is installed when TrustedKeyFor gave no key.
std::string NoKeyText(std::string_view url);

// The last part of an address or path ("http://h/a/b.zip?x" gives "b.zip"), for publishedName.
std::string PublishedName(std::string_view address);

} // namespace qorsa::content
