// Runs two or more commands in turn (A B A B ...) and prints the median wall time of each
// and its ratio to the last one; with three or more, also to the next one. With --probe,
// each child also writes one line of "key=value" figures to the file descriptor named by
// BENCH_PROBE_FD, and those are summarised the same way. BENCH_T0_NS tells the child when
// it was spawned (CLOCK_MONOTONIC), so it can time its own start from before exec.
//
// Usage: bench_alternate [--runs N] [--warmup N] [--probe] [--preload LIB]
//                        -- NAME CMD ARG... -- NAME CMD ARG... ...
// --preload puts LIB in the children's LD_PRELOAD (and not in the harness's own).
// Plain C++ on purpose: the harness must not share libraries with what it measures.

#include "Percentile.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <map>
#include <random>
#include <spawn.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char **environ;

namespace {

struct Command
{
    std::string name;
    std::vector<std::string> argv;
    std::vector<double> wallMs;
    std::vector<double> maxRssKib;
    std::map<std::string, std::vector<double>> probe;
};

long long nowNs()
{
    timespec ts {};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return ts.tv_sec * 1'000'000'000LL + ts.tv_nsec;
}

[[noreturn]] void die(const std::string &why)
{
    std::fprintf(stderr, "bench_alternate: %s\n", why.c_str());
    std::exit(2);
}

// One run of @p cmd. Returns false when it did not exit with status 0.
bool runOnce(Command &cmd, bool probe, const std::string &preload, bool record)
{
    int fds[2] = {-1, -1};
    if (probe) {
        int raw[2];
        if (pipe2(raw, O_CLOEXEC) != 0)
            die("pipe failed");
        // Above 3, so that the dup2 below always makes a new descriptor without CLOEXEC.
        for (int k = 0; k < 2; ++k) {
            fds[k] = fcntl(raw[k], F_DUPFD_CLOEXEC, 10);
            close(raw[k]);
        }
    }

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    if (probe) {
        // Keep the write end open in the child under a fixed number.
        posix_spawn_file_actions_adddup2(&actions, fds[1], 3);
    }

    std::vector<std::string> envStore;
    for (char **e = environ; *e; ++e) {
        if (std::strncmp(*e, "BENCH_T0_NS=", 12) != 0
                && std::strncmp(*e, "BENCH_PROBE_FD=", 15) != 0
                && (preload.empty() || std::strncmp(*e, "LD_PRELOAD=", 11) != 0))
            envStore.emplace_back(*e);
    }
    if (probe)
        envStore.emplace_back("BENCH_PROBE_FD=3");
    if (!preload.empty())
        envStore.emplace_back("LD_PRELOAD=" + preload);
    const size_t t0Slot = envStore.size();
    envStore.emplace_back();

    std::vector<char *> argv;
    for (std::string &a : cmd.argv)
        argv.push_back(a.data());
    argv.push_back(nullptr);

    const long long t0 = nowNs();
    envStore[t0Slot] = "BENCH_T0_NS=" + std::to_string(t0);
    std::vector<char *> envp;
    for (std::string &e : envStore)
        envp.push_back(e.data());
    envp.push_back(nullptr);

    pid_t pid = 0;
    const int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0)
        die("cannot start " + cmd.argv[0] + ": " + std::strerror(rc));

    int status = 0;
    rusage usage {};
    while (wait4(pid, &status, 0, &usage) < 0) {
        if (errno != EINTR)
            die("wait4 failed");
    }
    const long long t1 = nowNs();

    std::string line;
    if (probe) {
        close(fds[1]);
        char buf[512];
        ssize_t n = 0;
        while ((n = read(fds[0], buf, sizeof buf)) > 0)
            line.append(buf, size_t(n));
        close(fds[0]);
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "bench_alternate: %s exited with status %d\n", cmd.name.c_str(),
                WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status));
        return false;
    }
    if (probe && line.empty()) {
        std::fprintf(stderr, "bench_alternate: %s wrote no probe line\n", cmd.name.c_str());
        return false;
    }
    if (!record)
        return true;
    cmd.wallMs.push_back(double(t1 - t0) / 1e6);
    cmd.maxRssKib.push_back(double(usage.ru_maxrss));
    // "key=value key=value", numbers only.
    size_t pos = 0;
    while (pos < line.size()) {
        const size_t end = std::min(line.find_first_of(" \n", pos), line.size());
        const std::string token = line.substr(pos, end - pos);
        const size_t eq = token.find('=');
        if (eq != std::string::npos)
            cmd.probe[token.substr(0, eq)].push_back(std::atof(token.c_str() + eq + 1));
        pos = end + 1;
    }
    return true;
}

// Ratio of medians of @p a to @p b, with a 95 % interval from resampling whole rounds
// (the same rounds for both, so the pairing of A and B within a round is kept).
struct Ratio
{
    double value = 0;
    double low = 0;
    double high = 0;
};

Ratio medianRatio(const std::vector<double> &a, const std::vector<double> &b)
{
    Ratio r;
    const size_t n = std::min(a.size(), b.size());
    if (n == 0 || percentile(b, 0.5) <= 0)
        return r;
    r.value = percentile(a, 0.5) / percentile(b, 0.5);
    std::mt19937 random(1); // fixed, so a rerun on the same figures prints the same interval
    std::uniform_int_distribution<size_t> pick(0, n - 1);
    std::vector<double> ratios;
    std::vector<double> sa(n), sb(n);
    for (int k = 0; k < 2000; ++k) {
        for (size_t i = 0; i < n; ++i) {
            const size_t j = pick(random);
            sa[i] = a[j];
            sb[i] = b[j];
        }
        const double mb = percentile(sb, 0.5);
        if (mb > 0)
            ratios.push_back(percentile(sa, 0.5) / mb);
    }
    r.low = percentile(ratios, 0.025);
    r.high = percentile(ratios, 0.975);
    return r;
}

void printRows(const std::string &what, const std::vector<const std::vector<double> *> &series,
        const std::vector<Command> &cmds)
{
    const std::vector<double> &base = *series.back();
    for (size_t k = 0; k < cmds.size(); ++k) {
        const std::vector<double> &v = *series[k];
        const Ratio r = medianRatio(v, base);
        std::printf("  %-14s %-10s n=%-4zu median=%10.3f  p10=%10.3f  p90=%10.3f  "
                    "ratio=%.3f (95%% %.3f-%.3f)",
                what.c_str(), cmds[k].name.c_str(), v.size(), percentile(v, 0.5),
                percentile(v, 0.1), percentile(v, 0.9), r.value, r.low, r.high);
        // With three or more, each against the next one too: the steps of a chain.
        if (cmds.size() > 2 && k + 2 < cmds.size()) {
            const Ratio n = medianRatio(v, *series[k + 1]);
            std::printf("  /%s=%.3f (95%% %.3f-%.3f)", cmds[k + 1].name.c_str(), n.value, n.low,
                    n.high);
        }
        std::printf("\n");
    }
}

} // namespace

int main(int argc, char *argv[])
{
    int runs = 30;
    int warmup = 3;
    bool probe = false;
    std::string preload;
    int i = 1;
    for (; i < argc && std::strcmp(argv[i], "--") != 0; ++i) {
        const std::string a = argv[i];
        if (a == "--runs" && i + 1 < argc)
            runs = std::atoi(argv[++i]);
        else if (a == "--warmup" && i + 1 < argc)
            warmup = std::atoi(argv[++i]);
        else if (a == "--probe")
            probe = true;
        else if (a == "--preload" && i + 1 < argc)
            preload = argv[++i];
        else
            die("unknown option " + a);
    }
    std::vector<Command> cmds;
    for (; i < argc; ++i) {
        if (std::strcmp(argv[i], "--") == 0) {
            cmds.emplace_back();
            continue;
        }
        if (cmds.empty())
            die("expected --");
        Command &c = cmds.back();
        if (c.name.empty())
            c.name = argv[i];
        else
            c.argv.emplace_back(argv[i]);
    }
    if (cmds.size() < 2 || runs < 1 || runs > 100000)
        die("need at least two commands, each as -- NAME CMD ARG..., and 1..100000 runs");
    for (const Command &c : cmds) {
        if (c.argv.empty())
            die("command " + c.name + " is empty");
    }

    // Warm-up rounds fill the page cache for every command alike and are not counted.
    for (int r = 0; r < warmup + runs; ++r) {
        for (Command &c : cmds) {
            if (!runOnce(c, probe, preload, r >= warmup))
                return 1;
        }
    }

    std::printf("rounds=%d warmup=%d, commands in turn every round; ratio = median / median "
                "of %s\n",
            runs, warmup, cmds.back().name.c_str());
    std::vector<const std::vector<double> *> wall, rss;
    for (const Command &c : cmds) {
        wall.push_back(&c.wallMs);
        rss.push_back(&c.maxRssKib);
    }
    printRows("wall_ms", wall, cmds);
    printRows("maxrss_kib", rss, cmds);
    if (probe) {
        std::vector<std::string> keys;
        for (const auto &entry : cmds.front().probe)
            keys.push_back(entry.first);
        for (const std::string &key : keys) {
            std::vector<const std::vector<double> *> series;
            for (Command &c : cmds)
                series.push_back(&c.probe[key]);
            printRows(key, series, cmds);
        }
    }
    return 0;
}
