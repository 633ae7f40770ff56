/*
 * Builds a small network from three Linux network namespaces, an outside, a router and a home,
 * with the router translating addresses through nftables. The constructor clears what dead runs
 * left, makes the lab and takes a half-made one down again; StartMiniupnpd() then runs the
 * port-mapping daemon in the router, and RouterTable() shows the chains it is configured to fill.
 * Names contain the process id, so runs side by side do not collide. NetnsScope moves the calling
 * thread into a namespace for as long as the object lives. WhyNot() tells beforehand whether the
 * machine can do all this.
 */
#include "support/nat_lab.h"

#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

extern char** environ;

namespace qorsa::test {
namespace {

namespace fs = std::filesystem;

constexpr const char* kNetnsFolder = "/var/run/netns";
// Its length of two is built into the substr(2) calls that get the process id back out of a name,
// so a longer prefix needs changes there.
constexpr const char* kNamePrefix = "qn";

// Starts a program (no shell) with its output into `log`; its process id, or -1.
pid_t Spawn(std::vector<std::string> args, const fs::path& log) {
    // Standard error is duplicated from the already opened standard output, so the order of these
    // two actions counts. Appending lets successive commands share one log.
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, log.c_str(),
                                     O_WRONLY | O_CREAT | O_APPEND, 0600);
    posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
    std::vector<char*> argv;
    for (auto& a : args) {
        argv.push_back(a.data());
    }
    argv.push_back(nullptr);
    pid_t pid = -1;
    // The p variant searches PATH, so a bare "ip" or "sh" will do.
    const int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    return rc == 0 ? pid : -1;
}

// Runs a program to its end; its exit code, or -1.
int Run(std::vector<std::string> args, const fs::path& log = "/dev/null") {
    const pid_t pid = Spawn(std::move(args), log);
    int status = 0;
    // A failed spawn has to be caught first: waitpid with -1 would wait for any child, the daemon
    // included.
    if (pid < 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) {
        return -1;
    }
    return WEXITSTATUS(status);
}

// The command goes through a shell, so redirections in it work. An empty result can mean no output
// or a command that could not be started; its exit code is dropped.
std::string Output(const std::string& command) {
    std::string out;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[4096];
        for (size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;) {
            out.append(buffer, n);
        }
        pclose(pipe);
    }
    return out;
}

// Every process still in the namespace goes, then the namespace.
void RemoveNamespace(const std::string& name) {
    std::istringstream pids(Output("ip netns pids " + name + " 2>/dev/null"));
    for (pid_t pid; pids >> pid;) {
        // A namespace lives on while a process is in it, even after its name is deleted, so the
        // processes go first.
        kill(pid, SIGKILL);
    }
    Run({"ip", "netns", "del", name});
}

// Namespaces left by runs of this test that are no longer alive.
void RemoveLeftovers() {
    // With the error code, a missing folder gives an empty loop instead of an exception.
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(kNetnsFolder, ec)) {
        const std::string name = entry.path().filename().string();
        // The shortest possible name is the prefix, one digit and one closing letter, four
        // characters in all.
        if (name.rfind(kNamePrefix, 0) != 0 || name.size() < 4) {
            continue;
        }
        // Cuts off the prefix and the closing letter: "qn1234p" has 7 characters, so 4 are taken
        // from index 2, giving "1234".
        const std::string pid = name.substr(2, name.size() - 3);
        // The digit check leaves alone names that merely begin alike, and the /proc check spares
        // the namespaces of runs still going on.
        if (pid.find_first_not_of("0123456789") == std::string::npos &&
            !fs::exists(fs::path("/proc") / pid)) {
            RemoveNamespace(name);
        }
    }
}

// "LAN" and "WAN" are placeholders that Make() replaces with the real interface names. Forwarding
// drops by default, so a new connection from outside gets in only through a rule in the miniupnpd
// chain. The empty chains are there for the daemon, and their names must match those in the
// configuration StartMiniupnpd() writes.
const char* const kRuleset = R"(table inet filter {
  chain miniupnpd {
  }
  chain forward {
    type filter hook forward priority 0; policy drop;
    ct state established,related accept
    iifname "LAN" oifname "WAN" accept
    jump miniupnpd
  }
}
table inet nat {
  chain prerouting_miniupnpd {
  }
  chain postrouting_miniupnpd {
  }
  chain prerouting {
    type nat hook prerouting priority -100; policy accept;
    jump prerouting_miniupnpd
  }
  chain postrouting {
    type nat hook postrouting priority 100; policy accept;
    jump postrouting_miniupnpd
    oifname "WAN" masquerade
  }
}
)";

// The search resumes behind the inserted text, so a replacement that contains `from` is not
// replaced again. `from` must not be empty, as an empty string is found at every position.
std::string Replace(std::string text, const std::string& from, const std::string& to) {
    for (auto at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
        text.replace(at, from.size(), to);
    }
    return text;
}

} // namespace

// Returns the first obstacle as a readable reason, or an empty string when there is none.
std::string NatLab::WhyNot() {
    if (geteuid() != 0) {
        return "network namespaces need root (CI runs the tests as root)";
    }
    for (const char* tool : {"ip", "nft"}) {
        if (Run({"sh", "-c", std::string("command -v ") + tool}) != 0) {
            return std::string(tool) + " is not installed (scripts/install-deps.sh)";
        }
    }
    if (!fs::exists("/usr/sbin/miniupnpd")) {
        return "miniupnpd is not installed (scripts/install-deps.sh)";
    }
    // Named like the lab's own namespaces, so RemoveLeftovers() in a later run also finds a probe
    // whose process died before deleting it.
    const std::string probe = std::string(kNamePrefix) + std::to_string(getpid()) + "p";
    if (Run({"ip", "netns", "add", probe}) != 0) {
        return "this machine does not let the test make a network namespace";
    }
    Run({"ip", "netns", "del", probe});
    return {};
}

// A failed setup does not throw; Make() leaves the reason in m_error, and Remove() clears whatever
// had been made by then.
NatLab::NatLab(fs::path folder)
    : m_folder(std::move(folder)), m_prefix(kNamePrefix + std::to_string(getpid())) {
    RemoveLeftovers();
    if (!Make()) {
        Remove();
    }
}

NatLab::~NatLab() {
    // The daemon is this process's child, so it is stopped and waited for here, before Remove()
    // kills what is left in the namespaces.
    StopMiniupnpd();
    Remove();
}

bool NatLab::Make() {
    const std::string w = Wan(), r = Router(), h = Home();
    // Process id 1234 gives "qr1234w" and "qr1234l". The short form matters, as Linux allows at
    // most 15 characters in an interface name.
    const std::string rWan = "qr" + m_prefix.substr(2) + "w",
                      rLan = "qr" + m_prefix.substr(2) + "l";
    const fs::path log = m_folder / "lab.log";
    // Each veth pair is made inside the router's namespace: the machine's own never sees it.
    const std::vector<std::vector<std::string>> steps = {
        {"ip", "netns", "add", w},
        {"ip", "netns", "add", r},
        {"ip", "netns", "add", h},
        {"ip", "-n", w, "link", "set", "lo", "up"},
        {"ip", "-n", r, "link", "set", "lo", "up"},
        {"ip", "-n", h, "link", "set", "lo", "up"},
        {"ip", "-n", r, "link", "add", rWan, "type", "veth", "peer", "name", "wan0", "netns", w},
        {"ip", "-n", r, "link", "add", rLan, "type", "veth", "peer", "name", "home0", "netns", h},
        {"ip", "-n", w, "addr", "add", std::string(kWanAddress) + "/24", "dev", "wan0"},
        {"ip", "-n", r, "addr", "add", std::string(kPublicAddress) + "/24", "dev", rWan},
        {"ip", "-n", r, "addr", "add", "10.88.0.1/24", "dev", rLan},
        {"ip", "-n", h, "addr", "add", std::string(kHomeAddress) + "/24", "dev", "home0"},
        {"ip", "-n", w, "link", "set", "wan0", "up"},
        {"ip", "-n", r, "link", "set", rWan, "up"},
        {"ip", "-n", r, "link", "set", rLan, "up"},
        {"ip", "-n", h, "link", "set", "home0", "up"},
        {"ip", "-n", h, "route", "add", "default", "via", "10.88.0.1"},
        {"ip", "netns", "exec", r, "sysctl", "-q", "-w", "net.ipv4.ip_forward=1"},
    };
    // The order of the steps is binding: namespaces before links, links before addresses, and the
    // home link up before its default route. The first failure ends the setup.
    for (const auto& step : steps) {
        if (Run(step, log) != 0) {
            // Names the first four words only, which every step has; the command's own output is
            // in lab.log.
            m_error = "failed: " + step[0] + " " + step[1] + " " + step[2] + " " + step[3];
            return false;
        }
    }
    const fs::path rules = m_folder / "router.nft";
    // The unnamed stream is destroyed at the end of this statement, which writes out and closes
    // the file before nft reads it.
    std::ofstream(rules) << Replace(Replace(kRuleset, "\"LAN\"", "\"" + rLan + "\""), "\"WAN\"",
                                    "\"" + rWan + "\"");
    if (Run({"ip", "netns", "exec", r, "nft", "-f", rules.string()}, log) != 0) {
        m_error = "the router's nftables rules were refused";
        return false;
    }
    return true;
}

void NatLab::Remove() {
    // The check for each name makes this work on a partly built lab and when called a second time.
    for (const std::string& name : {Home(), Router(), Wan()}) {
        if (fs::exists(fs::path(kNetnsFolder) / name)) {
            RemoveNamespace(name);
        }
    }
}

bool NatLab::StartMiniupnpd(bool natPmp, bool upnp) {
    // One daemon at a time: a second call replaces the first, for instance to switch protocols.
    StopMiniupnpd();
    const std::string id = m_prefix.substr(2);
    const fs::path conf = m_folder / "miniupnpd.conf";
    // The interface names repeat those built in Make(). Mappings are allowed for ports from 1024
    // up to addresses in the home network, and the closing deny line catches everything else.
    std::ofstream(conf) << "ext_ifname=qr" << id << "w\n"
                        << "listening_ip=qr" << id << "l\n"
                        << "enable_natpmp=" << (natPmp ? "yes" : "no") << "\n"
                        << "enable_upnp=" << (upnp ? "yes" : "no") << "\n"
                        << "secure_mode=yes\nsystem_uptime=yes\n"
                        << "uuid=3d3cec3a-8cf0-11e0-98ee-001a6bd2d07b\n"
                        << "upnp_table_name=filter\nupnp_nat_table_name=nat\n"
                        << "upnp_forward_chain=miniupnpd\nupnp_nat_chain=prerouting_miniupnpd\n"
                        << "upnp_nat_postrouting_chain=postrouting_miniupnpd\n"
                        << "allow 1024-65535 10.88.0.0/24 1024-65535\n"
                        << "deny 0-65535 0.0.0.0/0 0-65535\n";
    const fs::path log = m_folder / "miniupnpd.log";
    // `ip netns exec` is replaced by the program it runs, and -d keeps miniupnpd in the
    // foreground, so the id stored here is the daemon's own and can be signalled directly.
    m_miniupnpd = Spawn({"ip", "netns", "exec", Router(), "/usr/sbin/miniupnpd", "-f",
                         conf.string(), "-P", (m_folder / "miniupnpd.pid").string(), "-d"},
                        log);
    if (m_miniupnpd < 0) {
        return false;
    }
    // Up once it listens for NAT-PMP or serves its description; bounded, never timed.
    for (int i = 0; i < 100; ++i) {
        if (MiniupnpdLog().find("HTTP listening") != std::string::npos ||
            MiniupnpdLog().find("Listening for NAT-PMP") != std::string::npos) {
            return true;
        }
        // Without blocking, waitpid returns 0 while the daemon runs; its id means that it has
        // ended and is now reaped, so StopMiniupnpd() must not wait for it again.
        if (waitpid(m_miniupnpd, nullptr, WNOHANG) == m_miniupnpd) {
            m_miniupnpd = -1;
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return true;
}

void NatLab::StopMiniupnpd() {
    if (m_miniupnpd > 0) {
        kill(m_miniupnpd, SIGTERM);
        waitpid(m_miniupnpd, nullptr, 0);
        m_miniupnpd = -1;
    }
}

// Standard error is merged in, so when nft fails its message appears in the result.
std::string NatLab::RouterTable() const {
    const std::string exec = "ip netns exec " + Router() + " nft list chain inet ";
    return Output(exec + "nat prerouting_miniupnpd 2>&1") + Output(exec + "filter miniupnpd 2>&1");
}

std::string NatLab::MiniupnpdLog() const {
    std::ifstream in(m_folder / "miniupnpd.log");
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

NetnsScope::NetnsScope(const std::string& name) {
    // The network namespace belongs to a thread, not to the whole process, hence thread-self. The
    // open descriptor is the way back for the destructor.
    m_previous = open("/proc/thread-self/ns/net", O_RDONLY | O_CLOEXEC);
    const int target = open((fs::path(kNetnsFolder) / name).c_str(), O_RDONLY | O_CLOEXEC);
    // True only when the way back is open too, so the thread never enters a namespace it could not
    // leave. Sockets opened inside stay in that namespace after the scope ends.
    m_entered = m_previous >= 0 && target >= 0 && setns(target, CLONE_NEWNET) == 0;
    if (target >= 0) {
        close(target);
    }
}

// setns acts on the calling thread, so the object must be destroyed on the thread that created it.
NetnsScope::~NetnsScope() {
    if (m_entered) {
        setns(m_previous, CLONE_NEWNET);
    }
    if (m_previous >= 0) {
        close(m_previous);
    }
}

} // namespace qorsa::test
