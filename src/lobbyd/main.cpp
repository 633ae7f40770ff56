// qorsa-lobbyd: the lobby server, with an optional static web service beside it.
#include "lobbyd/account_store.h"
#include "lobbyd/lobby_server.h"
#include "lobbyd/options.h"
#include "lobbyd/web_service.h"

#include <signal.h>
#include <sys/resource.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <cstdio>
#include <initializer_list>
#include <optional>
#include <string>
#include <utility>

using namespace qorsa::lobbyd;

namespace {

// Returns the process's exit status: 0 when the team was added, 1 when the store refused it or
// could not be written, 2 when its texts cannot be used at all. The check comes before the store
// is touched.
int AddTeam(AccountStore& store, const Options& o) {
    const Team team{*o.addTeam, o.teamAdmin, o.teamMembers};
    if (!ValidTeam(team)) {
        std::fprintf(stderr, "qorsa-lobbyd: team texts may not hold , ; or : separators\n");
        return 2;
    }
    auto status = store.AddTeam(team);
    // Commit stands left of the && so that it runs whatever AddTeam answered. A failed commit only
    // replaces Ok: a taken name keeps its own message instead of turning into a write error.
    if (!store.Commit() && status == AccountStore::Status::Ok) {
        status = AccountStore::Status::Failed;
    }
    switch (status) {
    case AccountStore::Status::Ok:
        std::printf("team added: %s\n", team.name.c_str());
        return 0;
    case AccountStore::Status::NameTaken:
        std::fprintf(stderr, "qorsa-lobbyd: a team named %s exists already\n", team.name.c_str());
        return 1;
    case AccountStore::Status::Failed:
        break;
    }
    std::fprintf(stderr, "qorsa-lobbyd: cannot write the database\n");
    return 1;
}

// Copies a SQLite lobby into the configured store; names there already are left as they are.
int ImportSqlite(AccountStore& store, const Options& o) {
    // The source is read whole before the first entry goes into the store, so an unreadable file
    // ends the import with nothing added.
    const auto contents = ReadSqliteAccountStore(*o.importSqlite);
    if (!contents) {
        std::fprintf(stderr, "qorsa-lobbyd: %s is not a lobby database\n", o.importSqlite->c_str());
        return 1;
    }
    int accounts = 0;
    int teams = 0;
    // One failure does not stop the loops below: the remaining entries are still tried, and the
    // flag decides the outcome at the end.
    bool failed = false;
    // Counts what went in, says what was kept.
    const auto take = [&failed](AccountStore::Status status, int& count, const char* kept,
                                const std::string& name) {
        switch (status) {
        case AccountStore::Status::Ok:
            ++count;
            break;
        case AccountStore::Status::NameTaken:
            std::printf("kept the existing %s: %s\n", kept, name.c_str());
            break;
        case AccountStore::Status::Failed:
            failed = true;
            break;
        }
    };
    for (const auto& c : contents->accounts) {
        take(store.Import(c), accounts, "account", c.account.name);
    }
    for (const auto& t : contents->teams) {
        take(store.AddTeam(t), teams, "team", t.name);
    }
    // With a failed entry the || stops early and Commit is not called. The totals are printed only
    // after a successful commit, and names that were kept are not counted in them.
    if (failed || !store.Commit()) {
        std::fprintf(stderr, "qorsa-lobbyd: cannot write the database\n");
        return 1;
    }
    std::printf("imported %d accounts and %d teams\n", accounts, teams);
    return 0;
}

// The signals, blocked, as events of the poll loop: a descriptor readable when one comes.
int SignalEvents(std::initializer_list<int> signals, int flags) {
    sigset_t set;
    sigemptyset(&set);
    for (const int number : signals) {
        sigaddset(&set, number);
    }
    // Blocking comes first: a signal left unblocked would take its default action, ending the
    // process, instead of waiting to be read from the descriptor. The mask belongs to the calling
    // thread and is inherited by threads it starts later.
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
    // The -1 asks for a new descriptor; a negative result means failure and is left to the caller
    // to check.
    return signalfd(-1, &set, flags);
}

// The addresses as bound, which matter when port 0 let the system choose. `plain` stays empty when
// no plain port was asked for.
struct BoundPorts {
    std::string lobby;
    std::optional<std::string> plain;
};

// The certificate, then the lobby's port and the plain one beside it; nothing when one of them
// cannot be used (and why on standard error).
std::optional<BoundPorts> ListenForClients(LobbyServer& server, const Options& o) {
    std::string error;
    // The certificate has to be in place before Listen opens the port that will speak TLS. Testing
    // the certificate's name is enough, since option parsing refuses one file without the other.
    if (!o.tlsCert.empty() && !server.UseTls(o.tlsCert, o.tlsKey, error)) {
        std::fprintf(stderr, "qorsa-lobbyd: cannot use the certificate: %s\n", error.c_str());
        return std::nullopt;
    }
    BoundPorts bound;
    for (const bool plain : {false, true}) {
        const int port = plain ? o.plainPort : o.port;
        // A negative number means the option was not given. 0 is a real request, for a port of the
        // system's choice, and goes on to ListenPlain.
        if (plain && port < 0) {
            break;
        }
        auto address = plain ? server.ListenPlain(o.bind, port) : server.Listen(o.bind, port);
        if (!address) {
            std::fprintf(stderr, "qorsa-lobbyd: cannot listen on %s port %d\n", o.bind.c_str(),
                         port);
            return std::nullopt;
        }
        if (plain) {
            bound.plain = std::move(address);
        } else {
            bound.lobby = std::move(*address);
        }
    }
    return bound;
}

// Every client is a descriptor: take all the process may have.
void RaiseFileLimit() {
    // Lifts the soft limit to the hard one, for example from 1024 to 4096, which needs no
    // privilege. A failure is ignored: the server then runs with the limit it was given.
    rlimit files{};
    if (getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur < files.rlim_max) {
        files.rlim_cur = files.rlim_max;
        setrlimit(RLIMIT_NOFILE, &files);
    }
}

// The lobby (and the web service) until SIGINT or SIGTERM.
int Serve(AccountStore& store, const Options& o) {
    // Blocked before any thread starts, so the web thread never receives them.
    const int stopFd = SignalEvents({SIGINT, SIGTERM}, SFD_CLOEXEC);
    // Non-blocking because the loop drains this descriptor at each reload, and a blocking read
    // would stall every client once it is empty.
    const int reloadFd = SignalEvents({SIGHUP}, SFD_CLOEXEC | SFD_NONBLOCK);
    if (stopFd < 0 || reloadFd < 0) {
        std::perror("qorsa-lobbyd: signalfd");
        return 1;
    }
    // Writing to a socket whose peer has gone raises SIGPIPE, which would end the process;
    // ignored, the write fails with EPIPE instead.
    signal(SIGPIPE, SIG_IGN);

    RaiseFileLimit();

    LobbyServer server(store, o.fastHash ? HashStrength::Minimal : HashStrength::Interactive,
                       o.lobby, o.server);
    const auto bound = ListenForClients(server, o);
    if (!bound) {
        return 1;
    }
    WebService web;
    std::optional<std::string> webAddress;
    if (!o.webRoot.empty()) {
        webAddress = web.Start(o.webRoot, o.bind, o.webPort, o.web);
        if (!webAddress) {
            std::fprintf(stderr, "qorsa-lobbyd: cannot serve %s on %s port %d\n", o.webRoot.c_str(),
                         o.bind.c_str(), o.webPort);
            return 1;
        }
    }
    std::printf("lobby listening on %s%s\n", bound->lobby.c_str(),
                o.tlsCert.empty() ? "" : " (TLS)");
    if (bound->plain) {
        std::printf("plain lobby listening on %s\n", bound->plain->c_str());
    }
    if (webAddress) {
        std::printf("web listening on %s\n", webAddress->c_str());
    }
    // Run blocks until the stop signal, and output to a pipe or file is buffered: without the
    // flush, whoever waits for these addresses would not see them.
    std::fflush(stdout);

    // Returns once the stop descriptor is readable. Both descriptors stay open until then because
    // the loop watches them.
    server.Run(stopFd, reloadFd);
    web.Stop();
    close(stopFd);
    close(reloadFd);
    std::printf("lobby stopped\n");
    std::fflush(stdout);
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    const auto parsed = ParseOptions(std::vector<std::string>(argv + 1, argv + argc));
    if (const auto* error = std::get_if<OptionsError>(&parsed)) {
        std::fprintf(stderr, "qorsa-lobbyd: %s\n%s", error->message.c_str(), UsageText().c_str());
        return 2;
    }
    const auto& o = std::get<Options>(parsed);
    // Answered before the database is opened, since a help request is accepted without --db.
    if (o.help) {
        std::printf("%s", UsageText().c_str());
        return 0;
    }

    std::string error;
    auto store = OpenAccountStore(o.db, &error);
    if (!store) {
        std::fprintf(stderr, "qorsa-lobbyd: %s\n", error.c_str());
        return 1;
    }
    // Adding a team and importing are one-shot jobs: each works on the opened store and exits
    // without listening on a port.
    if (o.addTeam) {
        return AddTeam(*store, o);
    }
    if (o.importSqlite) {
        return ImportSqlite(*store, o);
    }
    return Serve(*store, o);
}
