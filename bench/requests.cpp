// Requests in one process against a loopback server, one at a time, each started from the
// event loop as a user's click would be.
//
//   latency: the window's command (the button's click()) until the output text is written
//            (RequestCycle::finished), alternating with a bare libcurl multi POST of
//            the same request (bench/CurlPost.h) until its body is in. Prints median and
//            p99 of each and their ratios. --decompose adds a third leg, the request
//            cycle and its CurlInet without a window, to tell the component's share from
//            the window's, and a fourth, CurlInet alone, from execute() until its body is
//            read back.
//   component: the request cycle, CurlInet alone and the bare POST in turn, without the
//            window, whose painting slows whichever leg comes after it.
//   memory:  the window's command only, many times in a row; prints VmRSS after the first
//            10 and every 100. memory-bare does the same with the bare POST.
//
// Usage: bench_requests --host 127.0.0.1:PORT [--mode latency|component|memory|memory-bare]
//                       [--requests N] [--warmup N] [--gap-ms N] [--decompose]

#include "CurlPost.h"
#include "Form1.h"
#include "Inet.h"
#include "Percentile.h"
#include "ProcStatus.h"
#include "RequestCycle.h"
#include "curl/CurlInet.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QElapsedTimer>
#include <QFile>
#include <QPushButton>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

[[noreturn]] void fail(const QString &why)
{
    std::fprintf(stderr, "bench_requests: %s\n", why.toUtf8().constData());
    std::exit(1);
}

/// One way of making the request, and its timings.
struct Leg
{
    const char *name;
    std::function<void()> start;
    std::vector<double> ms;
};

class Driver
{
public:
    struct Options
    {
        QString host;
        QString mode;
        int requests = 1000;
        int warmup = 10;
        int gapMs = 3;
        bool decompose = false;
    };

    explicit Driver(const Options &options)
        : m_options(options)
        , m_url((u"http://"_s + options.host + u"/server_time.php"_s).toUtf8())
        , m_cycle(m_inet, options.host, m_apiIndex, m_cycleOutput)
    {
        m_form.setServerHost(options.host);
        m_form.show();
        m_button = m_form.findChild<QPushButton *>(u"cmdSvTime"_s);
        if (!m_button)
            fail(u"no cmdSvTime button"_s);
        QObject::connect(
                m_form.cycle(), &RequestCycle::finished, &m_form, [this](Inet::State state) {
                    const qint64 now = m_clock.nsecsElapsed();
                    if (state != Inet::icResponseCompleted
                            || !m_form.outputText().startsWith(u"result=OK\r\n"_s))
                        fail(u"the window's request failed: "_s + m_form.outputText());
                    done(double(now) / 1e6);
                });
        // Like the window's start: direct, HTTP.
        m_inet.setProxy(QString());
        m_inet.setAccessType(Inet::icDirect);
        m_inet.setProtocol(Inet::icHTTP);
        QObject::connect(&m_cycle, &RequestCycle::finished, &m_form, [this](Inet::State state) {
            const double ms = double(m_clock.nsecsElapsed()) / 1e6;
            if (state != Inet::icResponseCompleted
                    || !m_cycleOutput.text().startsWith(u"result=OK\r\n"_s))
                fail(u"the component's request failed: "_s + m_cycleOutput.text());
            done(ms);
        });

        const Leg window {"window (click -> Finished)", [this] { startWindow(); }, {}};
        const Leg component {"component, no window", [this] { startComponent(); }, {}};
        const Leg alone {"CurlInet alone (execute -> body)", [this] { startAlone(); }, {}};
        m_alone.setProxy(QString());
        m_alone.setAccessType(Inet::icDirect);
        m_alone.setProtocol(Inet::icHTTP);
        QObject::connect(&m_alone, &Inet::stateChanged, &m_form, [this](Inet::State state) {
            if (state != Inet::icResponseCompleted && state != Inet::icError)
                return;
            const double ms = double(m_clock.nsecsElapsed()) / 1e6;
            if (state != Inet::icResponseCompleted
                    || !m_alone.getChunk(1024, Inet::icString).startsWith(u"result=OK&"_s))
                fail(u"CurlInet's request failed: "_s + m_alone.responseInfo());
            done(ms);
        });
        const Leg bare {"bare libcurl multi (post -> body)", [this] { startBare(); }, {}};
        m_bare.done = [this](CURLcode code, long status, const QByteArray &body) {
            const double ms = double(m_clock.nsecsElapsed()) / 1e6;
            if (code != CURLE_OK || status != 200 || !body.startsWith("result=OK&"))
                fail(u"the bare request failed: "_s + QString::fromUtf8(curl_easy_strerror(code)));
            done(ms);
        };
        if (m_options.mode == u"component"_s) {
            // Without the window's leg, whose painting slows whichever leg follows it.
            m_legs = {component, alone, bare};
        } else if (m_options.mode == u"latency"_s) {
            m_legs = {window, bare};
            if (m_options.decompose)
                m_legs.insert(m_legs.begin() + 1, {alone, component});
        } else {
            m_legs = {m_options.mode == u"memory"_s ? window : bare};
            m_options.warmup = 0;
        }
    }

    void start() { queue(); }

private:
    bool counting() const { return m_round >= m_options.warmup; }

    // Queued, so that no request starts from inside the previous one's notification, and
    // after a quiet gap: the paint a reply leaves behind, or a request Qt sends again on
    // its own, must not land on the next request's clock.
    void queue()
    {
        QTimer::singleShot(m_options.gapMs, Qt::PreciseTimer, &m_form, [this] { Step(); });
    }

    void Step()
    {
        if (m_leg == 0) {
            const int done = m_round - m_options.warmup;
            if (m_options.mode == u"memory"_s || m_options.mode == u"memory-bare"_s) {
                if (done == 10)
                    m_rssAfter10 = statusKib("VmRSS");
                if (done > 0 && done % 100 == 0)
                    m_rssTrace.push_back(statusKib("VmRSS"));
            }
            if (done >= m_options.requests)
                return finish();
        }
        m_clock.start();
        m_legs[m_leg].start();
    }

    void done(double ms)
    {
        if (counting())
            m_legs[m_leg].ms.push_back(ms);
        if (++m_leg == m_legs.size()) {
            m_leg = 0;
            ++m_round;
        }
        queue();
    }

    void startWindow()
    {
        m_button->click();
        // The part the command spends before it returns to the event loop.
        if (counting())
            m_clickMs.push_back(double(m_clock.nsecsElapsed()) / 1e6);
    }

    void startComponent() { m_cycle.SendRequest(); }

    void startAlone()
    {
        m_alone.execute(QString::fromUtf8(m_url), u"POST"_s, QString(), RequestCycle::formHeader());
    }

    void startBare() { m_bare.post(m_url.constData()); }

    void finish()
    {
        if (m_options.mode == u"latency"_s || m_options.mode == u"component"_s)
            printLatency();
        else
            printMemory();
        QApplication::exit(0);
    }

    void printLatency() const
    {
        std::printf("requests=%d per leg, legs alternating in turn, after %d warm-up rounds, "
                    "%d ms apart\n",
                m_options.requests, m_options.warmup, m_options.gapMs);
        const Leg &base = m_legs.back();
        for (const Leg &leg : m_legs) {
            std::printf("  %-30s median=%7.3f ms  p99=%7.3f ms  max=%7.3f ms  "
                        "ratio median=%.3f p99=%.3f\n",
                    leg.name, percentile(leg.ms, 0.5), percentile(leg.ms, 0.99),
                    percentile(leg.ms, 1.0), percentile(leg.ms, 0.5) / percentile(base.ms, 0.5),
                    percentile(leg.ms, 0.99) / percentile(base.ms, 0.99));
        }
        if (m_clickMs.empty())
            return;
        std::printf("  window, of which click() itself     median=%7.3f ms  p99=%7.3f ms\n",
                percentile(m_clickMs, 0.5), percentile(m_clickMs, 0.99));
    }

    void printMemory() const
    {
        const long long end = statusKib("VmRSS");
        std::printf("mode=%s requests=%d in a row, %d ms apart\n", qPrintable(m_options.mode),
                m_options.requests, m_options.gapMs);
        std::printf("  VmRSS after 10: %lld KiB, after %d: %lld KiB, growth %+lld KiB\n",
                m_rssAfter10, m_options.requests, end, end - m_rssAfter10);
        std::printf("  VmRSS every 100 (KiB):");
        for (long long kib : m_rssTrace)
            std::printf(" %lld", kib);
        std::printf("\n");
        const std::vector<double> &ms = m_legs.front().ms;
        std::printf("  per request median=%.3f ms p99=%.3f ms\n", percentile(ms, 0.5),
                percentile(ms, 0.99));
    }

    Options m_options;
    QByteArray m_url;
    Form1 m_form {new CurlInet};
    QPushButton *m_button = nullptr;
    CurlInet m_inet;
    CurlInet m_alone; ///< the transfer component without the request cycle
    qint32 m_apiIndex = 0;
    StringOutput m_cycleOutput;
    RequestCycle m_cycle;
    CurlPost m_bare;

    QElapsedTimer m_clock;
    std::vector<Leg> m_legs;
    size_t m_leg = 0;
    int m_round = 0;
    std::vector<double> m_clickMs;
    long long m_rssAfter10 = -1;
    std::vector<long long> m_rssTrace;
};

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addOption({u"host"_s, u"Loopback server, 127.0.0.1:PORT."_s, u"host"_s});
    parser.addOption(
            {u"mode"_s, u"latency, component, memory or memory-bare."_s, u"mode"_s, u"latency"_s});
    parser.addOption({u"requests"_s, u"Requests to time, per leg."_s, u"n"_s, u"1000"_s});
    parser.addOption({u"warmup"_s, u"Untimed rounds first (latency)."_s, u"n"_s, u"10"_s});
    parser.addOption({u"gap-ms"_s, u"Idle time between requests."_s, u"ms"_s, u"3"_s});
    parser.addOption({u"decompose"_s, u"Add the component without a window (latency)."_s});
    parser.process(app);

    Driver::Options options;
    options.host = parser.value(u"host"_s);
    options.mode = parser.value(u"mode"_s);
    options.requests = parser.value(u"requests"_s).toInt();
    options.warmup = parser.value(u"warmup"_s).toInt();
    options.gapMs = parser.value(u"gap-ms"_s).toInt();
    options.decompose = parser.isSet(u"decompose"_s);
    if (!options.host.startsWith(u"127.0.0.1:"_s))
        fail(u"--host must be 127.0.0.1:PORT; traffic stays on loopback"_s);
    if (options.mode != u"latency"_s && options.mode != u"component"_s
            && options.mode != u"memory"_s && options.mode != u"memory-bare"_s)
        fail(u"unknown --mode "_s + options.mode);
    // Bounded: at most 100000 requests per leg.
    if (options.requests < 10 || options.requests > 100000 || options.warmup < 0
            || options.warmup > 1000 || options.gapMs < 0 || options.gapMs > 1000)
        fail(u"--requests must be 10..100000, --warmup 0..1000 and --gap-ms 0..1000"_s);

    Driver driver(options);
    driver.start();
    return QApplication::exec();
}
