// The cost of one check inside --repeat against a bare libcurl multi POST of the same
// request (bench/CurlPost.h), in one process and one event loop, the two taking turns.
//
//   repeat: what --repeat does for each check with --interval 0: the request cycle on
//           its CurlInet, the pairs read back, the tally, and the line written to a file
//           (/dev/null); from the start of the check until the line is written.
//   component: the request cycle and its CurlInet alone, until the output is written:
//           what --repeat adds on top of the component is the difference.
//   bare:   from post() until the body is in.
//
// Usage: bench_repeat_cost --host 127.0.0.1:PORT [--requests N] [--warmup N] [--only LEG]
// --only repeat|component|bare runs that leg alone, for a profiler to count its cost.

#include "CheckReport.h"
#include "CheckRunner.h"
#include "CurlPost.h"
#include "Percentile.h"
#include "RequestCycle.h"
#include "StreamText.h"
#include "curl/CurlInet.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>

#include <cstdio>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

[[noreturn]] void fail(const QString &why)
{
    std::fprintf(stderr, "bench_repeat_cost: %s\n", why.toUtf8().constData());
    std::exit(1);
}

class Driver
{
public:
    Driver(const QString &host, int requests, int warmup, int only)
        : m_url((u"http://"_s + host + u"/server_time.php"_s).toUtf8())
        , m_runner(host)
        , m_host(host)
        , m_cycle(m_inet, m_host, m_apiIndex, m_output)
        , m_requests(requests)
        , m_warmup(warmup)
        , m_only(only)
        , m_sink(std::fopen("/dev/null", "wb"))
    {
        if (!m_sink)
            fail(u"cannot open /dev/null"_s);
        QObject::connect(
                &m_runner, &CheckRunner::finished, &m_runner, [this](const CheckResult &result) {
                    if (!result.ok())
                        fail(u"a check failed: "_s + result.output);
                    m_tally.add(result);
                    writeText(m_sink, repeatLine(result));
                    done(m_repeatMs);
                });
        m_inet.setProxy(QString());
        m_inet.setAccessType(Inet::icDirect);
        m_inet.setProtocol(Inet::icHTTP);
        QObject::connect(&m_cycle, &RequestCycle::finished, &m_runner, [this](Inet::State state) {
            if (state != Inet::icResponseCompleted)
                fail(u"the component's request failed: "_s + m_output.text());
            done(m_componentMs);
        });
        m_bare.done = [this](CURLcode code, long status, const QByteArray &body) {
            if (code != CURLE_OK || status != 200 || !body.startsWith("result=OK&"))
                fail(u"the bare request failed: "_s + QString::fromUtf8(curl_easy_strerror(code)));
            done(m_bareMs);
        };
    }

    ~Driver() { std::fclose(m_sink); }

    void start() { queue(); }

private:
    // Queued, so that neither starts from inside the other's notification.
    void queue()
    {
        QTimer::singleShot(0, &m_runner, [this] { step(); });
    }

    void step()
    {
        if (m_round - m_warmup >= m_requests)
            return finish();
        m_clock.start();
        switch (m_leg) {
        case 0:
            m_runner.start(Inet::icDirect);
            break;
        case 1:
            m_cycle.SendRequest();
            break;
        default:
            m_bare.post(m_url.constData());
            break;
        }
    }

    void done(std::vector<double> &ms)
    {
        const double elapsed = double(m_clock.nsecsElapsed()) / 1e6;
        if (m_round >= m_warmup)
            ms.push_back(elapsed);
        if (m_only >= 0) {
            ++m_round;
        } else {
            m_leg = (m_leg + 1) % 3;
            if (m_leg == 0)
                ++m_round;
        }
        queue();
    }

    void finish()
    {
        std::printf("requests=%d per leg, legs in turn, after %d warm-up rounds\n", m_requests,
                m_warmup);
        for (const auto &[name, ms] : {std::pair {"one check inside --repeat", &m_repeatMs},
                     std::pair {"component alone", &m_componentMs},
                     std::pair {"bare libcurl multi POST", &m_bareMs}}) {
            if (ms->empty())
                continue;
            std::printf("  %-26s median=%7.3f ms  p10=%7.3f ms  p90=%7.3f ms  p99=%7.3f ms\n", name,
                    percentile(*ms, 0.5), percentile(*ms, 0.1), percentile(*ms, 0.9),
                    percentile(*ms, 0.99));
        }
        const auto ratio = [](const std::vector<double> &a, const std::vector<double> &b) {
            return percentile(a, 0.5) / percentile(b, 0.5);
        };
        if (m_only >= 0)
            return QCoreApplication::exit(0);
        std::printf("  ratio of medians: repeat / bare=%.3f  component / bare=%.3f  "
                    "repeat / component=%.3f\n",
                ratio(m_repeatMs, m_bareMs), ratio(m_componentMs, m_bareMs),
                ratio(m_repeatMs, m_componentMs));
        QCoreApplication::exit(0);
    }

    QByteArray m_url;
    CheckRunner m_runner;
    const QString m_host;
    CurlInet m_inet;
    qint32 m_apiIndex = 0;
    StringOutput m_output;
    RequestCycle m_cycle;
    CurlPost m_bare;
    RepeatTally m_tally;
    int m_requests;
    int m_warmup;
    int m_only; ///< the one leg to run, or -1 for all three in turn
    std::FILE *m_sink;
    QElapsedTimer m_clock;
    int m_leg = std::max(m_only, 0);
    int m_round = 0;
    std::vector<double> m_repeatMs;
    std::vector<double> m_componentMs;
    std::vector<double> m_bareMs;
};

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addOption({u"host"_s, u"Loopback server, 127.0.0.1:PORT."_s, u"host"_s});
    parser.addOption({u"requests"_s, u"Requests to time, per leg."_s, u"n"_s, u"1000"_s});
    parser.addOption({u"warmup"_s, u"Untimed rounds first."_s, u"n"_s, u"10"_s});
    parser.addOption({u"only"_s, u"Run one leg alone: repeat, component or bare."_s, u"leg"_s});
    parser.process(app);
    const QString host = parser.value(u"host"_s);
    const int requests = parser.value(u"requests"_s).toInt();
    const int warmup = parser.value(u"warmup"_s).toInt();
    if (!host.startsWith(u"127.0.0.1:"_s))
        fail(u"--host must be 127.0.0.1:PORT; traffic stays on loopback"_s);
    // Bounded: at most 100000 requests per leg.
    if (requests < 10 || requests > 100000 || warmup < 0 || warmup > 1000)
        fail(u"--requests must be 10..100000 and --warmup 0..1000"_s);
    const QStringList legs {u"repeat"_s, u"component"_s, u"bare"_s};
    const int only = parser.isSet(u"only"_s) ? int(legs.indexOf(parser.value(u"only"_s))) : -1;
    if (parser.isSet(u"only"_s) && only < 0)
        fail(u"--only must be repeat, component or bare"_s);
    Driver driver(host, requests, warmup, only);
    driver.start();
    return QCoreApplication::exec();
}
