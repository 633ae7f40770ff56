// The echo request's bytes and checksum, which replies count, and the measuring runs: one at a
// time, only rooms open to joiners, results handed over through the poster.
#include "core/rooms/echo_packet.h"
#include "core/rooms/echo_socket.h"
#include "core/rooms/echo_times.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

using namespace qorsa::rooms;
using qorsa::lobby::RoomSettings;

namespace {

// Takes numbers instead of a string literal because a literal would end at its first zero byte
// when turned into a std::string. Values above 127, such as 0xF2, are narrowed to the same bit
// pattern.
std::string Bytes(std::initializer_list<int> values) {
    std::string out;
    for (int v : values) {
        out += static_cast<char>(v);
    }
    return out;
}

// Passes pointer and length, so zero bytes inside the string count like the others.
std::uint16_t ChecksumOf(const std::string& s) {
    return InternetChecksum({reinterpret_cast<const std::uint8_t*>(s.data()), s.size()});
}

// The sum is 0x0001 + 0xF203 + 0xF4F5 + 0xF6F7 = 0x2DDF0; adding the carry 2 to 0xDDF0 gives
// 0xDDF2, and the checksum is its complement, 0x220D. In the last case 0xFFFF + 0xFFFF + 0x0002 =
// 0x20000 folds to 0x0002.
TEST(EchoPacket, ChecksumFollowsRfc1071) {
    // The worked example of RFC 1071: the sum of these words folds to 0xDDF2.
    EXPECT_EQ(ChecksumOf(Bytes({0x00, 0x01, 0xF2, 0x03, 0xF4, 0xF5, 0xF6, 0xF7})),
              static_cast<std::uint16_t>(~0xDDF2));
    // An odd last byte counts as the high byte of a word.
    EXPECT_EQ(ChecksumOf(Bytes({0x01})), static_cast<std::uint16_t>(~0x0100));
    // No data sums to zero, whose complement is 0xFFFF.
    EXPECT_EQ(ChecksumOf(""), 0xFFFF);
    // Carries are folded back in, more than once if need be.
    EXPECT_EQ(ChecksumOf(Bytes({0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x02})),
              static_cast<std::uint16_t>(~0x0002));
}

TEST(EchoPacket, RequestIs44BytesWithAValidChecksum) {
    const std::string r = EchoRequest(0xBEEF, 0x01020304);
    ASSERT_EQ(r.size(), 44u);
    // Eight header bytes (type 8, code, checksum, identifier, sequence) are followed by the second
    // argument, high byte first. With 32 filler bytes that makes 12 + 32 = 44.
    std::string expected = Bytes({8, 0, 0, 0, 0xBE, 0xEF, 0, 0, 1, 2, 3, 4});
    expected += std::string(32, '\x45');
    std::string noChecksum = r;
    // The checksum is computed with its own two bytes at zero, so they are cleared before
    // comparing with the expected bytes.
    noChecksum[2] = noChecksum[3] = 0;
    EXPECT_EQ(noChecksum, expected);
    // A message carrying its own checksum sums to zero.
    EXPECT_EQ(ChecksumOf(r), 0);
    // The casts come first because char may be signed, and a byte of 0x80 or more would otherwise
    // spread its sign bit over the result. The checksum is stored high byte first.
    EXPECT_EQ(static_cast<std::uint8_t>(r[2]) << 8 | static_cast<std::uint8_t>(r[3]),
              ChecksumOf(expected));
}

TEST(EchoPacket, OnlyOurEchoReplyIsAccepted) {
    // The low half of the first byte gives the header length in four-byte words: 0x45 means 5 * 4
    // = 20 bytes.
    const std::string ip =
        Bytes({0x45, 0, 0, 64, 0, 0, 0, 0, 64, 1, 0, 0, 127, 0, 0, 1, 127, 0, 0, 1});
    // 0x46 means 24 bytes, the last four being options. The final case cuts this header to 20
    // bytes, so 24 of the 28 bytes count as header and the 4 left are too few for a reply.
    const std::string ipWithOptions =
        Bytes({0x46, 0, 0, 68, 0, 0, 0, 0, 64, 1, 0, 0, 127, 0, 0, 1, 127, 0, 0, 1, 1, 1, 1, 1});
    // Type 0 is an echo reply, and bytes 4 and 5 hold the identifier. The checksum 0x1234 does not
    // match the data, yet the reply is accepted: IsEchoReply does not verify it.
    const std::string reply = Bytes({0, 0, 0x12, 0x34, 0xBE, 0xEF, 0, 0});
    struct Case {
        const char* name;
        std::string datagram;
        bool withIp;
        bool accepted;
    } cases[] = {
        {"reply after the IP header", ip + reply, true, true},
        {"header length from the first byte", ipWithOptions + reply, true, true},
        {"reply without header (datagram socket)", reply, false, true},
        {"reply with data", ip + reply + std::string(36, 'E'), true, true},
        {"one byte short", ip + reply.substr(0, 7), true, false},
        {"short datagram socket reply", reply.substr(0, 7), false, false},
        {"empty", "", true, false},
        {"our own request seen on the loopback", ip + Bytes({8, 0, 0, 0, 0xBE, 0xEF, 0, 0}), true,
         false},
        {"destination unreachable", ip + Bytes({3, 1, 0, 0, 0xBE, 0xEF, 0, 0}), true, false},
        {"another program's identifier", ip + Bytes({0, 0, 0, 0, 0xBE, 0xEE, 0, 0}), true, false},
        {"header length read, not assumed", ipWithOptions.substr(0, 20) + reply, true, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(IsEchoReply(c.datagram, c.withIp, 0xBEEF), c.accepted) << c.name;
    }
}

TEST(EchoSocket, LoopbackAnswersWhereTheSystemAllowsEchoes) {
    // Opening an ICMP socket can need rights the test user lacks, so that situation skips the test
    // instead of failing it.
    if (!EchoAvailable()) {
        GTEST_SKIP() << "no ICMP socket for this user";
    }
    const auto ms = MeasureEcho("127.0.0.1", kEchoWaitMs);
    ASSERT_TRUE(ms.has_value());
    // Zero is a valid time, since the loopback can answer in under a millisecond.
    EXPECT_GE(*ms, 0);
    EXPECT_LT(*ms, kEchoWaitMs);
    EXPECT_FALSE(MeasureEcho("", 100).has_value());
    // The "invalid" top-level domain is reserved and does not resolve. A failed lookup gives no
    // value, just as silence does.
    EXPECT_FALSE(MeasureEcho("no.such.host.invalid", 100).has_value());
}

// The user-interface thread's queue: posted calls run only when it is drained.
struct UiQueue {
    void Post(std::function<void()> f) {
        std::lock_guard lock(mutex);
        calls.push_back(std::move(f));
        ++posted;
        cv.notify_all();
    }
    // The calls are swapped out under the lock but run after it is released. A call that posts
    // again would otherwise block on the mutex its own thread holds; such a late post waits for
    // the next Drain.
    void Drain() {
        std::deque<std::function<void()>> now;
        {
            std::lock_guard lock(mutex);
            now.swap(calls);
        }
        for (auto& f : now) {
            f();
        }
    }
    std::mutex mutex;
    std::condition_variable cv;
    std::deque<std::function<void()>> calls;
    int posted = 0;
};

// The address goes into RoomInfo, which is what EchoTimes hands to the measuring function.
RoomSettings Room(const char* status, const char* host) {
    RoomSettings r;
    r.RoomStatus = status;
    r.RoomInfo = host;
    return r;
}

// The rooms list window as the echo times see it, on the thread it was made on.
struct RecEchoView : EchoTimesView {
    std::thread::id uiThread = std::this_thread::get_id();
    std::vector<std::pair<std::string, int>> shown;
    void ShowEchoTime(const std::string& room, int ms) override {
        EXPECT_EQ(std::this_thread::get_id(), uiThread);
        shown.emplace_back(room, ms);
    }
};

// Ticks one run over `rooms` and hands its results to the UI.
void MeasureOnce(EchoTimes& echo, UiQueue& ui, const std::map<std::string, RoomSettings>& rooms) {
    ASSERT_TRUE(echo.Tick(false, rooms));
    while (echo.Running()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ui.Drain();
}

TEST(EchoTimes, MeasuresOpenRoomsOneRunAtATimeAndHandsResultsToTheUi) {
    UiQueue ui;
    std::mutex gate;
    gate.lock();
    std::vector<std::string> measured;
    std::thread::id worker;
    RecEchoView view;
    const std::vector<std::pair<std::string, int>>& shown = view.shown;
    const auto uiThread = std::this_thread::get_id();
    {
        EchoTimes echo(
            [&](const std::string& host) -> std::optional<int> {
                worker = std::this_thread::get_id();
                std::lock_guard hold(gate); // held by the test until it lets the run go
                measured.push_back(host);
                if (host == "10.0.0.9") {
                    return std::nullopt; // no answer: the row keeps what it had
                }
                return static_cast<int>(host.back() - '0');
            },
            [&](std::function<void()> f) { ui.Post(std::move(f)); }, &view);
        const std::map<std::string, RoomSettings> rooms{
            {"a", Room("OPEN", "10.0.0.1")},   {"b", Room("PASSWORDED", "10.0.0.2")},
            {"c", Room("SOLO", "10.0.0.3")},   {"d", Room("PRACTICE", "10.0.0.4")},
            {"e", Room("RACING", "10.0.0.5")}, {"f", Room("SOLO CLOSED", "10.0.0.6")},
            {"g", Room("OPEN ", "10.0.0.7")},  {"h", Room("OPEN", "10.0.0.9")},
        };
        EXPECT_FALSE(echo.Tick(true, rooms)) << "in a game or hidden: nothing";
        ASSERT_TRUE(echo.Tick(false, rooms));
        EXPECT_TRUE(echo.Running());
        EXPECT_FALSE(echo.Tick(false, rooms)) << "the previous run still goes";
        gate.unlock();
        while (echo.Running()) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        EXPECT_TRUE(shown.empty()) << "results reach the rows only on the UI thread";
        ui.Drain();
        EXPECT_NE(worker, uiThread);
        EXPECT_EQ(measured,
                  (std::vector<std::string>{"10.0.0.1", "10.0.0.2", "10.0.0.3", "10.0.0.9"}));
        EXPECT_EQ(shown, (std::vector<std::pair<std::string, int>>{{"a", 1}, {"b", 2}, {"c", 3}}));
        // The next tick starts a new run.
        gate.lock();
        ASSERT_TRUE(echo.Tick(false, rooms));
        gate.unlock();
        // Destroying the list below waits for this run's worker.
    }
}

// The client keeps the times for the session: measured while no rooms list window is there, they
// are given to the window that attaches; a room that is gone takes its time along, and a result
// that comes after the times are gone reaches nothing.
TEST(EchoTimes, KeepTheTimesForAWindowAttachedLaterAndForgetGoneRooms) {
    UiQueue ui;
    std::map<std::string, RoomSettings> rooms{{"a", Room("OPEN", "10.0.0.1")},
                                              {"b", Room("SOLO", "10.0.0.2")}};
    auto echo = std::make_unique<EchoTimes>(
        [](const std::string& host) { return std::optional(static_cast<int>(host.back() - '0')); },
        [&](std::function<void()> f) { ui.Post(std::move(f)); });
    MeasureOnce(*echo, ui, rooms);
    EXPECT_EQ(echo->TimeOf("a"), 1);

    RecEchoView first;
    echo->AttachView(&first);
    EXPECT_EQ(first.shown, (std::vector<std::pair<std::string, int>>{{"a", 1}, {"b", 2}}));
    rooms["a"].RoomInfo = "10.0.0.5";
    MeasureOnce(*echo, ui, rooms);
    EXPECT_EQ(first.shown.back(), (std::pair<std::string, int>{"b", 2}));
    EXPECT_EQ(first.shown.size(), 4u);

    // The window goes; b leaves the list while none is there.
    echo->AttachView(nullptr);
    rooms.erase("b");
    EXPECT_FALSE(echo->Tick(true, rooms));
    RecEchoView second;
    echo->AttachView(&second);
    EXPECT_EQ(second.shown, (std::vector<std::pair<std::string, int>>{{"a", 5}}));
    EXPECT_EQ(echo->TimeOf("b"), std::nullopt);

    ASSERT_TRUE(echo->Tick(false, rooms));
    while (echo->Running()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    echo.reset();
    ui.Drain();
    EXPECT_EQ(second.shown.size(), 1u);
}

} // namespace
