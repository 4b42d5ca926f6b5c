#include "CheckMode.h"

#include "AppText.h"
#include "CheckReport.h"
#include "CheckRunner.h"
#include "ConsolePassword.h"
#include "Interrupt.h"
#include "IsTerminal.h"
#include "ReplyNote.h"
#include "StreamText.h"
#include "TerminalText.h"

#include <QEventLoop>
#include <QTimer>

#ifdef Q_OS_WIN
#include <fcntl.h>
#include <io.h>
#endif

using namespace Qt::StringLiterals;

namespace {

// What each mode writes after every check and at the end. It keeps only what the end
// needs: the rows of --compare's table, the tally of --repeat.
class Reporter
{
public:
    Reporter(const LaunchOptions &options, std::FILE *out, std::FILE *err)
        : m_options(options)
        , m_out(out)
        , m_err(err)
        , m_terminal(isTerminal(out))
        , m_oneScreen(m_terminal && isTerminal(err))
    {
    }

    void checked(const CheckResult &result)
    {
        if (m_options.compare)
            m_rows.append(result);
        if (m_options.repeat)
            m_tally.add(result);
        if (m_options.json)
            writeText(m_out, QString::fromLatin1(jsonLine(checkJson(result))));
        else if (m_options.repeat)
            writeOut(repeatLine(result));
        else if (!m_options.compare)
            return writePlain(result);
        if (m_options.verbose && !result.interrupted)
            writeText(m_err, verboseReport(result.outcome));
    }

    void finished(int planned, bool interrupted) const
    {
        if (m_options.compare && !m_options.json)
            writeOut(compareTable(m_rows));
        if (!m_options.repeat)
            return;
        // Standard output carries only JSON Lines when asked for them.
        const QString summary = m_tally.summary(planned, interrupted);
        if (m_options.json)
            writeText(m_err, summary);
        else
            writeOut(summary);
    }

private:
    // Text made from server replies is shown harmless on a terminal.
    void writeOut(const QString &text) const
    {
        writeText(m_out, m_terminal ? terminalText(text) : text);
    }

    // The window's text on standard output, byte for byte to a pipe; the rest on standard error.
    void writePlain(const CheckResult &result) const
    {
        const QString text = m_terminal ? terminalText(result.output) : result.output;
        writeText(m_out, text);
        // The report must not continue the output's last line where both reach one screen.
        if (m_options.verbose && !text.isEmpty() && !text.endsWith(u'\n'))
            writeText(m_err, u"\n"_s);
        if (result.interrupted)
            writeText(m_err, AppText::Report::interrupted() + u'\n');
        else if (result.replied)
            writeText(m_err, replyNote(result.outcome, !result.pairs.isEmpty()).text);
        // Said once on one screen: a failure's own lines may name the route and address.
        if (m_options.verbose && !result.interrupted)
            writeText(m_err, verboseReport(result.outcome, m_oneScreen ? text : QString()));
    }

    const LaunchOptions &m_options;
    std::FILE *m_out;
    std::FILE *m_err;
    bool m_terminal;
    bool m_oneScreen; ///< standard output and standard error both reach a person
    QList<CheckResult> m_rows;
    RepeatTally m_tally;
};

// The checks to make, in order: with --compare one per route, direct, then the OS
// settings, then the named proxy when one was given; otherwise the route asked for (as
// the window starts, direct), once or --repeat times.
struct Plan
{
    explicit Plan(const LaunchOptions &options)
    {
        if (options.compare) {
            routes = {Inet::icDirect, Inet::icUseDefault};
            if (options.proxyMode == Inet::icNamedProxy)
                routes.append(Inet::icNamedProxy);
        } else {
            routes = {options.proxyMode.value_or(Inet::icDirect)};
        }
        count = options.compare ? int(routes.size()) : options.repeat.value_or(1);
    }
    Inet::AccessType route(int check) const { return routes.at(check % routes.size()); }

    QList<Inet::AccessType> routes;
    int count = 1;
};

} // namespace

int runCheck(const LaunchOptions &options, std::FILE *out, std::FILE *err)
{
#ifdef Q_OS_WIN
    // The output keeps its own CR LF; the C runtime must not add another CR.
    _setmode(_fileno(out), _O_BINARY);
#endif
    // Asked once, before the first request, however many checks follow.
    std::optional<ProxyLogin> typed;
    if (options.proxyUser) {
        std::optional<QString> password
                = readConsolePassword(AppText::Cli::passwordPrompt(*options.proxyUser));
        if (!password) {
            writeText(err, AppText::Cli::refusal(AppText::Cli::noConsoleForPassword()));
            return ExitUsage;
        }
        typed = ProxyLogin {*options.proxyUser, *std::move(password)};
    }
    Reporter reporter(options, out, err);
    const Plan plan(options);
    RunStatus status;
    int done = 0;
    bool interrupted = false;
    {
        CheckRunner runner(options.host.value_or(defaultServerHost()), typed);
        QEventLoop loop;
        QTimer pause;
        pause.setSingleShot(true);
        pause.setTimerType(Qt::PreciseTimer);
        const auto next = [&] { runner.start(plan.route(done), options.proxy); };
        const auto ended = [&](const CheckResult &result) {
            ++done;
            status.add(result);
            reporter.checked(result);
        };
        QObject::connect(&pause, &QTimer::timeout, &loop, next);
        QObject::connect(&runner, &CheckRunner::finished, &loop, [&](const CheckResult &result) {
            ended(result);
            if (done == plan.count)
                loop.quit();
            else if (options.repeat)
                pause.start(options.intervalMs);
            else
                next();
        });
        const InterruptWatch watch;
        // At once, between two checks or during one: the request in flight is dropped
        // with the runner and counts as interrupted.
        QObject::connect(&watch, &InterruptWatch::interrupted, &loop, [&] {
            interrupted = true;
            if (!pause.isActive() && done < plan.count)
                ended(runner.interrupted());
            loop.quit();
        });
        next();
        loop.exec(); // the component bounds every request, so this always returns
    }
    reporter.finished(plan.count, interrupted);
    if (interrupted)
        endByInterrupt();
    return status.exitStatus();
}
