#pragma once
// An HTTP server on 127.0.0.1 for tests, on ports chosen by the system. The constructor starts it,
// the destructor stops it. It answers well (from memory or a folder, through cpp-httplib) or badly
// (hand-written answers on a raw socket), and records every request it receives.
//
//     qorsa::test::HttpFixture http;
//     http.ServeBody("/game.txt", "1,F1 2002\r\n");
//     http.ServeTruncated("/big.zip", 100000, std::string(40000, 'x'));
//     fetch(http.Url("/game.txt")); fetch(http.Url("/big.zip"));
//     http.RequestLines(); // {"GET /game.txt HTTP/1.1", "GET /big.zip HTTP/1.1"}
#include <chrono>
#include <cstddef>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace qorsa::test {

class HttpFixture {
public:
    HttpFixture();
    ~HttpFixture();
    HttpFixture(const HttpFixture&) = delete;
    HttpFixture& operator=(const HttpFixture&) = delete;

    // Well-behaved answers with a Content-Length. Paths are matched after percent-decoding, so
    // "/a b.zip" answers a request for "/a%20b.zip". A body registered here wins over the folder;
    // anything else is a 404 with an empty body.
    void ServeBody(const std::string& path, std::string body, int status = 200);
    // GET /x/y answers the file folder/x/y; paths that step out of the folder are refused.
    void ServeFolder(std::filesystem::path folder);

    // Misbehaving answers, status 200, each on its own connection, which is closed afterwards.
    // No Content-Length: the body ends when the connection closes.
    void ServeWithoutLength(const std::string& path, std::string body);
    // Announces `announced` bytes, sends `body` (shorter), then drops the connection.
    void ServeTruncated(const std::string& path, std::size_t announced, std::string body);
    // Announces body.size() bytes and sends the first `sentBeforeHold` of them at once; the rest
    // follows after ReleaseHeld(), or never when the client has gone by then.
    void ServeHeld(const std::string& path, std::string body, std::size_t sentBeforeHold);
    // Lets every held answer, current and future, go on. The destructor does this too.
    void ReleaseHeld();
    // Headers without a Content-Length, then one byte every `interval`, for as long as the client
    // stays (or the fixture lives).
    void ServeTrickle(const std::string& path, std::chrono::milliseconds interval);
    // Headers without a Content-Length, then bytes as fast as the client takes them, for ever.
    void ServeEndless(const std::string& path);
    // Accepts the connection, reads the request and never answers (until the fixture ends).
    void ServeSilent(const std::string& path);
    // On the misbehaving server, every path without a Serve call of its own is silent too
    // (instead of a 404): a web server that accepts and then says nothing at all.
    void SilenceEverythingElse();
    // "http://127.0.0.1:<port>" of the misbehaving server. Besides its own routes it answers the
    // bodies registered with ServeBody, so one base address can mix good and bad answers.
    std::string RawBaseUrl() const;

    // The address for `path`: on the misbehaving server when `path` was registered with one of
    // its Serve calls, otherwise on the well-behaved server.
    std::string Url(const std::string& path) const;
    // "http://127.0.0.1:<port>" of the well-behaved server, without a trailing slash.
    std::string BaseUrl() const;

    struct Request {
        std::string line;                           // as sent: "GET /a%20b HTTP/1.1"
        std::map<std::string, std::string> headers; // names in lower case
    };
    // Every request received so far by either server, in the order of arrival.
    std::vector<Request> Requests() const;
    std::vector<std::string> RequestLines() const;

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

// A port on 127.0.0.1 where nothing listens: bound by the system, then closed again.
int ClosedPort();

} // namespace qorsa::test
