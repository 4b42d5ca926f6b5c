#include "CheckMode.h"

#include "AppText.h"
#include "CheckRunner.h"
#include "IsTerminal.h"
#include "ReplyNote.h"
#include "RequestCycle.h"
#include "TerminalText.h"
#include "curl/CurlInet.h"

#include <QEventLoop>

#ifdef Q_OS_WIN
#include <fcntl.h>
#include <io.h>
#endif

using namespace Qt::StringLiterals;

QString verboseReport(const Outcome &outcome)
{
    // Each step's end, counted from the start of the request.
    const Outcome::Timings t = outcome.timings;
    QString report = AppText::Verbose::route(outcome.route.text);
    report += AppText::Verbose::address(outcome.address);
    for (qsizetype i = 0; i < outcome.redirects.size(); ++i) {
        const Outcome::Redirect &hop = outcome.redirects.at(i);
        report += AppText::Verbose::redirect(int(i + 1), hop.status, hop.location, hop.becameGet);
    }
    report += AppText::Verbose::httpStatus(outcome.httpStatus);
    using AppText::Verbose::Timing;
    report += AppText::Verbose::timing(Timing::NameLookup, t.nameLookup);
    report += AppText::Verbose::timing(Timing::Connect, t.connect);
    report += AppText::Verbose::timing(Timing::RequestSent, t.requestSent);
    report += AppText::Verbose::timing(Timing::FirstByte, t.firstByte);
    report += AppText::Verbose::timing(Timing::Total, t.total);
    return report;
}

void writeText(std::FILE *stream, const QString &text)
{
    if (writeToConsole(stream, text))
        return;
    const QByteArray bytes = pipeBytes(text);
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stream);
    std::fflush(stream);
}

int runCheck(const LaunchOptions &options, std::FILE *out, std::FILE *err)
{
#ifdef Q_OS_WIN
    // The output keeps its own CR LF; the C runtime must not add another CR.
    _setmode(_fileno(out), _O_BINARY);
#endif
    if (options.json || options.compare || options.repeat)
        return runReportedCheck(options, out, err);
    CurlInet inet;
    const QString serverHost = options.host.value_or(defaultServerHost());
    qint32 apiIndex = 0;
    StringOutput output;
    RequestCycle cycle(inet, serverHost, apiIndex, output);
    writeStartSettings(inet);
    if (options.proxyMode)
        cycle.SetProxyMode(*options.proxyMode, options.proxy.urlHost(), options.proxy.portText());

    QEventLoop loop;
    Inet::State result = Inet::icError;
    QObject::connect(&cycle, &RequestCycle::finished, &loop, [&](Inet::State state) {
        result = state;
        loop.quit();
    });
    cycle.SendRequest();
    loop.exec(); // the component bounds every request, so this always returns

    // Scripts read pairs from standard output: the window's note on a reply without any
    // goes to standard error instead, as the line below.
    const QString shown = cycle.showsNoPairsNote() ? QString() : output.text();
    // A person at a terminal gets a harmless, finished form; pipes and files the bytes as sent.
    const QString text = isTerminal(out) ? terminalText(shown) : shown;
    writeText(out, text);
    // The report must not continue the output's last line where both reach one screen.
    if (options.verbose && !text.isEmpty() && !text.endsWith(u'\n'))
        writeText(err, u"\n"_s);
    ReplyNote note;
    if (result == Inet::icResponseCompleted) {
        note = replyNote(inet.outcome(), !cycle.showsNoPairsNote());
        writeText(err, note.text);
    }
    if (options.verbose)
        writeText(err, verboseReport(inet.outcome()));
    return result == Inet::icResponseCompleted ? note.exitStatus : ExitRequestFailed;
}
