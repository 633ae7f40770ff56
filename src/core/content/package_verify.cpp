#include "core/content/package_verify.h"

#include <arpa/inet.h>
#include <curl/curl.h>
#include <netinet/in.h>
#include <sodium.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <memory>

#include <charconv>
#include <fstream>
#include <map>
#include <system_error>
#include <vector>

namespace qorsa::content {
namespace {

constexpr std::string_view kFirstLine = "QORSA signed file 1";
constexpr std::string_view kSignaturePrefix = "signature=";

std::string_view KindText(PackageKind kind) {
    return kind == PackageKind::Update ? "update" : "addon";
}

// Accepts exactly `size` bytes of hex: the length test turns away shorter or longer text, and as
// no characters are set to be ignored, a space or colon fails too.
bool FromHex(std::string_view hex, unsigned char* out, std::size_t size) {
    if (hex.size() != size * 2) {
        return false;
    }
    std::size_t written = 0;
    return sodium_hex2bin(out, size, hex.data(), hex.size(), nullptr, &written, nullptr) == 0 &&
           written == size;
}

// With a cap of 4096 a longer file gives 4097 zero bytes, which VerifyPackage recognises by the
// length; nullopt means the file could not be sized or read.
std::optional<std::string> ReadSmallFile(const std::filesystem::path& file, std::uint64_t cap) {
    std::error_code ec;
    const auto size = std::filesystem::file_size(file, ec);
    if (ec) {
        return std::nullopt;
    }
    if (size > cap) {
        return std::string(cap + 1, '\0'); // marks "too long" without reading it
    }
    std::ifstream in(file, std::ios::binary);
    std::string text(size, '\0');
    if (!in.read(text.data(), static_cast<std::streamsize>(size))) {
        return std::nullopt;
    }
    return text;
}

// SHA-256 of the whole file; nullopt when the file cannot be read.
std::optional<std::string> DigestHex(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        return std::nullopt;
    }
    crypto_hash_sha256_state state;
    crypto_hash_sha256_init(&state);
    std::vector<char> buffer(1 << 16);
    while (in) {
        in.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
        // The last block is usually short and sets the fail state along with its bytes, so the
        // count decides what is hashed, not the stream state.
        const auto got = in.gcount();
        if (got > 0) {
            crypto_hash_sha256_update(&state, reinterpret_cast<const unsigned char*>(buffer.data()),
                                      static_cast<unsigned long long>(got));
        }
    }
    // End of file is the normal way out of the loop; only bad() marks a read error.
    if (in.bad()) {
        return std::nullopt;
    }
    unsigned char digest[crypto_hash_sha256_BYTES];
    crypto_hash_sha256_final(&state, digest);
    return ToHex(digest, sizeof digest);
}

// manifestText keeps the signed bytes just as they were read, since the signature is checked over
// them and not over text rebuilt from the fields.
struct ParsedSignature {
    std::string manifestText;
    std::map<std::string, std::string, std::less<>> fields;
    std::array<unsigned char, crypto_sign_BYTES> signature{};
};

// Splits at the first "signature=" that starts a line. What comes before it, line end included, is
// the signed text; what follows must be the hex digits and at most one line end, so nothing
// unsigned can trail behind. Names beyond the required ones are kept without failing the parse.
std::optional<ParsedSignature> ParseSignatureFile(std::string_view text) {
    ParsedSignature parsed;
    const auto at = text.find(std::string("\n") + std::string(kSignaturePrefix));
    if (at == std::string_view::npos) {
        return std::nullopt;
    }
    parsed.manifestText = std::string(text.substr(0, at + 1));
    std::string_view sigLine = text.substr(at + 1 + kSignaturePrefix.size());
    if (!sigLine.empty() && sigLine.back() == '\n') {
        sigLine.remove_suffix(1);
    }
    if (!FromHex(sigLine, parsed.signature.data(), parsed.signature.size())) {
        return std::nullopt;
    }
    std::string_view rest = parsed.manifestText;
    bool first = true;
    while (!rest.empty()) {
        // manifestText ends in a line end, so this finds one on each round and end + 1 cannot
        // wrap.
        const auto end = rest.find('\n');
        const std::string_view line = rest.substr(0, end);
        rest.remove_prefix(end + 1);
        if (first) {
            if (line != kFirstLine) {
                return std::nullopt;
            }
            first = false;
            continue;
        }
        const auto eq = line.find('=');
        // emplace leaves an existing name alone and reports false, so a repeated field fails the
        // parse instead of one of its values winning quietly.
        if (eq == std::string_view::npos ||
            !parsed.fields
                 .emplace(std::string(line.substr(0, eq)), std::string(line.substr(eq + 1)))
                 .second) {
            return std::nullopt;
        }
    }
    // VerifyPackage looks these up and uses the result without a test, so they must be present.
    for (const char* name : {"kind", "file", "version", "size", "sha256"}) {
        if (!parsed.fields.contains(name)) {
            return std::nullopt;
        }
    }
    return parsed;
}

std::optional<std::uint64_t> ParseSize(std::string_view text) {
    std::uint64_t value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The whole text must be digits: "12x" stops early, "-1" fails, and a number above 64 bits is
    // an error, not a wrapped size.
    if (ec != std::errc() || end != text.data() + text.size() || text.empty()) {
        return std::nullopt;
    }
    return value;
}

} // namespace

std::string ToHex(const unsigned char* bytes, std::size_t size) {
    // sodium_bin2hex also writes a closing zero byte; the extra place is for it and is dropped
    // again below.
    std::string hex(size * 2 + 1, '\0');
    sodium_bin2hex(hex.data(), hex.size(), bytes, size);
    hex.pop_back();
    return hex;
}

std::optional<PublicKey> PublicKeyFromHex(std::string_view hex) {
    PublicKey key{};
    if (!FromHex(hex, key.data(), key.size())) {
        return std::nullopt;
    }
    return key;
}

std::optional<SecretKey> SecretKeyFromHex(std::string_view hex) {
    SecretKey key{};
    if (!FromHex(hex, key.data(), key.size())) {
        return std::nullopt;
    }
    return key;
}

std::optional<PublicKey> BuildPublicKey() {
    return PublicKeyFromHex(kBuildPublicKeyHex);
}

namespace {

struct UrlDeleter {
    void operator()(CURLU* url) const { curl_url_cleanup(url); }
};
struct CurlTextDeleter {
    void operator()(char* text) const { curl_free(text); }
};

// The host part of `url` as libcurl, which makes the request, reads it; empty when it has none.
std::string HostOf(std::string_view url) {
    std::unique_ptr<CURLU, UrlDeleter> handle(curl_url());
    if (!handle ||
        curl_url_set(handle.get(), CURLUPART_URL, std::string(url).c_str(), 0) != CURLUE_OK) {
        return {};
    }
    char* raw = nullptr;
    if (curl_url_get(handle.get(), CURLUPART_HOST, &raw, 0) != CURLUE_OK || raw == nullptr) {
        return {};
    }
    // The string belongs to the caller and has to go back through curl_free, on each way out.
    std::unique_ptr<char, CurlTextDeleter> host(raw);
    return host.get();
}

} // namespace

bool IsLoopbackUrl(std::string_view url) {
    std::string host = HostOf(url);
    std::transform(host.begin(), host.end(), host.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    // A closing dot names the same host, so "localhost." counts as "localhost".
    if (!host.empty() && host.back() == '.') {
        host.pop_back();
    }
    if (host == "localhost") {
        return true;
    }
    in_addr v4{};
    if (inet_pton(AF_INET, host.c_str(), &v4) == 1) {
        return (ntohl(v4.s_addr) >> 24) == 127;
    }
    // libcurl keeps the brackets around an IPv6 host, and inet_pton does not take them.
    if (host.size() > 2 && host.front() == '[' && host.back() == ']') {
        in6_addr v6{};
        const std::string inner = host.substr(1, host.size() - 2);
        return inet_pton(AF_INET6, inner.c_str(), &v6) == 1 &&
               std::memcmp(&v6, &in6addr_loopback, sizeof v6) == 0;
    }
    return false;
}

std::optional<PublicKey> TrustedKeyFor(std::string_view url,
                                       const std::optional<PublicKey>& buildKey) {
    if (buildKey) {
        return buildKey;
    }
    if (IsLoopbackUrl(url)) {
        return PublicKeyFromHex(kSamplePublicKeyHex);
    }
    return std::nullopt;
}

std::string NoKeyText(std::string_view url) {
    const std::string host = HostOf(url);
    return "This build of QORSA has no key for the service " +
           (host.empty() ? std::string(url) : host) +
           ": its updates and add-on cars cannot be checked and are refused.";
}

std::string PublishedName(std::string_view address) {
    // The query goes first because it may hold slashes: "/a/b.zip?p=c/d" would otherwise give "d".
    address = address.substr(0, address.find_first_of("?#"));
    const auto slash = address.find_last_of("/\\");
    return std::string(slash == std::string_view::npos ? address : address.substr(slash + 1));
}

// Walks both versions part by part until they differ. A missing or unreadable part counts as 0, so
// "2" and "2.0" are equal, and equal is not newer; "2.118" against "2.99" is decided by 118 > 99.
bool VersionIsNewer(std::string_view candidate, std::string_view running) {
    const auto part = [](std::string_view& text) {
        // Takes the first part off `text` and leaves it empty after the last one, which ends the
        // loop below once both versions have run out.
        const auto dot = text.find('.');
        const std::string_view field = text.substr(0, dot);
        text = dot == std::string_view::npos ? std::string_view() : text.substr(dot + 1);
        std::uint64_t value = 0;
        std::from_chars(field.data(), field.data() + field.size(), value);
        return value;
    };
    while (!candidate.empty() || !running.empty()) {
        const auto a = part(candidate);
        const auto b = part(running);
        if (a != b) {
            return a > b;
        }
    }
    return false;
}

// Each field brings the line end before it and the last one closes the text, so the signature line
// can follow directly and the signed bytes are the ones ParseSignatureFile cuts out.
std::string ManifestText(const SignedManifest& m) {
    std::string text(kFirstLine);
    text += "\nkind=" + std::string(KindText(m.kind));
    text += "\nfile=" + m.file;
    text += "\nversion=" + m.version;
    text += "\nsize=" + std::to_string(m.size);
    text += "\nsha256=" + m.sha256Hex + "\n";
    return text;
}

std::string SignatureFileText(const SignedManifest& manifest, const SecretKey& key) {
    const std::string text = ManifestText(manifest);
    unsigned char signature[crypto_sign_BYTES];
    crypto_sign_detached(signature, nullptr, reinterpret_cast<const unsigned char*>(text.data()),
                         text.size(), key.data());
    return text + std::string(kSignaturePrefix) + ToHex(signature, sizeof signature) + "\n";
}

std::optional<SignedManifest> ManifestOf(const std::filesystem::path& file, PackageKind kind,
                                         std::string version) {
    std::error_code ec;
    const auto size = std::filesystem::file_size(file, ec);
    const auto digest = ec ? std::nullopt : DigestHex(file);
    if (!digest) {
        return std::nullopt;
    }
    return SignedManifest{kind, file.filename().string(), std::move(version), size, *digest};
}

std::string_view VerifyResultText(VerifyResult result) {
    switch (result) {
    case VerifyResult::Ok:
        return "verified";
    case VerifyResult::MissingSignature:
        return "no signature";
    case VerifyResult::MalformedSignature:
        return "malformed signature";
    case VerifyResult::BadSignature:
        return "signature does not hold";
    case VerifyResult::WrongKind:
        return "signed for another use";
    case VerifyResult::WrongFile:
        return "signed for another file";
    case VerifyResult::NotNewer:
        return "not newer than the running version";
    case VerifyResult::TooLarge:
        return "too large";
    case VerifyResult::SizeMismatch:
        return "incomplete download";
    case VerifyResult::DigestMismatch:
        return "contents changed";
    case VerifyResult::Unreadable:
        return "cannot be read";
    }
    // There is no default case, so that a compiler can warn about a new result without a text;
    // this line serves values outside the enumeration.
    return "";
}

namespace {

using SignedFields = std::map<std::string, std::string, std::less<>>;

// The package file against its signed size and digest.
VerifyResult CheckFile(const SignedFields& f, const VerifyRequest& request) {
    const auto signedSize = ParseSize(f.find("size")->second);
    if (!signedSize) {
        return VerifyResult::MalformedSignature;
    }
    if (*signedSize > request.maxBytes) {
        return VerifyResult::TooLarge;
    }
    std::error_code ec;
    const auto actual = std::filesystem::file_size(request.file, ec);
    if (ec) {
        return VerifyResult::Unreadable;
    }
    if (actual > request.maxBytes) {
        return VerifyResult::TooLarge;
    }
    if (actual != *signedSize) {
        return VerifyResult::SizeMismatch;
    }
    const auto digest = DigestHex(request.file);
    if (!digest) {
        return VerifyResult::Unreadable;
    }
    const std::string& signedDigest = f.find("sha256")->second;
    if (signedDigest.size() != digest->size() ||
        sodium_memcmp(digest->data(), signedDigest.data(), digest->size()) != 0) {
        return VerifyResult::DigestMismatch;
    }
    return VerifyResult::Ok;
}

} // namespace

VerifyResult VerifyPackage(const VerifyRequest& request) {
    if (sodium_init() < 0) {
        return VerifyResult::Unreadable;
    }
    const auto text = ReadSmallFile(request.signatureFile, kMaxSignatureBytes);
    if (!text || text->empty()) {
        return VerifyResult::MissingSignature;
    }
    if (text->size() > kMaxSignatureBytes) {
        return VerifyResult::MalformedSignature;
    }
    const auto parsed = ParseSignatureFile(*text);
    if (!parsed) {
        return VerifyResult::MalformedSignature;
    }
    if (crypto_sign_verify_detached(
            parsed->signature.data(),
            reinterpret_cast<const unsigned char*>(parsed->manifestText.data()),
            parsed->manifestText.size(), request.key.data()) != 0) {
        return VerifyResult::BadSignature;
    }
    // Only signed text is looked at from here on.
    const SignedFields& f = parsed->fields;
    if (f.find("kind")->second != KindText(request.kind)) {
        return VerifyResult::WrongKind;
    }
    if (f.find("file")->second != request.publishedName) {
        return VerifyResult::WrongFile;
    }
    if (request.kind == PackageKind::Update &&
        !VersionIsNewer(f.find("version")->second, request.runningVersion)) {
        return VerifyResult::NotNewer;
    }
    return CheckFile(f, request);
}

} // namespace qorsa::content
