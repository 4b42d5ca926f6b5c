#include "CheckRunner.h"

#include "CheckMode.h"
#include "Interrupt.h"
#include "IsTerminal.h"
#include "TerminalText.h"

#include <QEventLoop>
#include <QTimer>

using namespace Qt::StringLiterals;

RecordingInet::RecordingInet(QObject *parent)
    : Inet(parent)
{
    connect(&m_inner, &Inet::stateChanged, this, &Inet::stateChanged);
}

void RecordingInet::execute(const QString &url, const QString &operation, const QString &inputData,
        const QString &requestHeaders)
{
    m_read.clear();
    m_inner.execute(url, operation, inputData, requestHeaders);
}

QString RecordingInet::getChunk(qint32 size, DataType dataType)
{
    const QString chunk = m_inner.getChunk(size, dataType);
    m_read += chunk;
    return chunk;
}

CheckRunner::CheckRunner(const QString &serverHost, QObject *parent)
    : QObject(parent)
    , m_serverHost(serverHost)
    , m_cycle(m_inet, m_serverHost, m_apiIndex, m_output)
{
    writeStartSettings(m_inet);
    connect(&m_cycle, &RequestCycle::finished, this, [this](Inet::State state) {
        CheckResult result;
        result.replied = state == Inet::icResponseCompleted;
        result.outcome = m_inet.outcome();
        // As the plain check's standard output: nothing for a reply without a pair.
        result.output = m_cycle.showsNoPairsNote() ? QString() : m_output.text();
        if (result.replied)
            result.pairs = replyPairs(m_inet.read());
        Q_EMIT finished(result);
    });
}

void CheckRunner::start(Inet::AccessType mode, const HostPort &proxy)
{
    m_cycle.SetProxyMode(mode, proxy.urlHost(), proxy.portText());
    m_cycle.SendRequest();
}

namespace {

class Reporter
{
public:
    Reporter(const LaunchOptions &options, std::FILE *out, std::FILE *err)
        : m_options(options)
        , m_out(out)
        , m_err(err)
        , m_terminal(isTerminal(out))
    {
    }

    // Text made from server replies is shown harmless on a terminal, as the plain check does.
    void writeOut(const QString &text) const
    {
        writeText(m_out, m_terminal ? terminalText(text) : text);
    }

    void writeJson(const CheckResult &result) const
    {
        writeText(m_out, QString::fromUtf8(jsonLine(checkJson(result))));
    }

    void writeVerbose(const CheckResult &result) const
    {
        if (m_options.verbose)
            writeText(m_err, verboseReport(result.outcome));
    }

private:
    const LaunchOptions &m_options;
    std::FILE *m_out;
    std::FILE *m_err;
    bool m_terminal;
};

Inet::AccessType requestedMode(const LaunchOptions &options)
{
    return options.proxyMode.value_or(Inet::icDirect); // as the window starts
}

int runOnce(const LaunchOptions &options, CheckRunner &runner, const Reporter &reporter)
{
    QEventLoop loop;
    CheckResult last;
    QObject::connect(&runner, &CheckRunner::finished, &loop, [&](const CheckResult &result) {
        last = result;
        loop.quit();
    });
    runner.start(requestedMode(options), options.proxy);
    loop.exec(); // the component bounds every request, so this always returns
    reporter.writeJson(last);
    reporter.writeVerbose(last);
    return checkExitStatus(last);
}

int runCompare(const LaunchOptions &options, CheckRunner &runner, const Reporter &reporter)
{
    // Direct, then the OS settings, then the named proxy when one was given.
    QList<Inet::AccessType> modes {Inet::icDirect, Inet::icUseDefault};
    if (options.proxyMode == Inet::icNamedProxy)
        modes.append(Inet::icNamedProxy);
    QList<CheckResult> results;
    QEventLoop loop;
    QObject::connect(&runner, &CheckRunner::finished, &loop, [&](const CheckResult &result) {
        results.append(result);
        if (options.json)
            reporter.writeJson(result);
        reporter.writeVerbose(result);
        if (results.size() < modes.size())
            runner.start(modes.at(results.size()), options.proxy);
        else
            loop.quit();
    });
    runner.start(modes.first(), options.proxy);
    loop.exec();
    if (!options.json)
        reporter.writeOut(compareTable(results));
    const bool allOk = std::all_of(
            results.cbegin(), results.cend(), [](const CheckResult &r) { return r.ok(); });
    return allOk ? ExitOk : ExitRequestFailed;
}

int runRepeat(
        const LaunchOptions &options, CheckRunner &runner, const Reporter &reporter, std::FILE *err)
{
    const int planned = options.repeat.value_or(1);
    RepeatTally tally;
    QDateTime startedAt;
    QEventLoop loop;
    QTimer pause;
    pause.setSingleShot(true);
    pause.setTimerType(Qt::PreciseTimer);
    const auto next = [&] {
        startedAt = QDateTime::currentDateTime();
        runner.start(requestedMode(options), options.proxy);
    };
    QObject::connect(&pause, &QTimer::timeout, &loop, next);
    QObject::connect(&runner, &CheckRunner::finished, &loop, [&](const CheckResult &result) {
        tally.add(result);
        if (options.json)
            reporter.writeJson(result);
        else
            reporter.writeOut(repeatLine(startedAt, result));
        reporter.writeVerbose(result);
        if (tally.count() < planned)
            pause.start(options.intervalMs);
        else
            loop.quit();
    });
    bool interrupted = false;
    InterruptWatch watch;
    // At once: a request in flight is dropped with the runner, uncounted.
    QObject::connect(&watch, &InterruptWatch::interrupted, &loop, [&] {
        interrupted = true;
        loop.quit();
    });
    next();
    loop.exec();
    pause.stop();
    const QString summary = tally.summary(planned, interrupted);
    // Standard output carries only JSON Lines when asked for them.
    if (options.json)
        writeText(err, summary);
    else
        reporter.writeOut(summary);
    return tally.allOk() && !interrupted ? ExitOk : ExitRequestFailed;
}

} // namespace

int runReportedCheck(const LaunchOptions &options, std::FILE *out, std::FILE *err)
{
    CheckRunner runner(options.host.value_or(defaultServerHost()));
    const Reporter reporter(options, out, err);
    if (options.compare)
        return runCompare(options, runner, reporter);
    if (options.repeat)
        return runRepeat(options, runner, reporter, err);
    return runOnce(options, runner, reporter);
}
