#include "CheckMode.h"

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

QString millisecondsText(double ms)
{
    return ms < 0 ? u"なし"_s : u"%1 ms"_s.arg(ms, 0, 'f', 1);
}

QString verboseReport(const Outcome &outcome)
{
    // Each step's end, counted from the start of the request.
    const Outcome::Timings t = outcome.timings;
    QString report = u"経路: "_s + outcome.route.text + u'\n';
    report += u"接続先: "_s + (outcome.address.isEmpty() ? u"なし"_s : outcome.address) + u'\n';
    for (qsizetype i = 0; i < outcome.redirects.size(); ++i) {
        const Outcome::Redirect &hop = outcome.redirects.at(i);
        report += u"リダイレクト %1: HTTP %2 → %3%4\n"_s.arg(QString::number(i + 1),
                QString::number(hop.status), hop.location,
                hop.becameGet ? u"（POST から GET に変更）"_s : QString());
    }
    report += u"HTTP ステータス: "_s
            + (outcome.httpStatus ? QString::number(outcome.httpStatus) : u"なし"_s) + u'\n';
    report += u"名前解決: "_s + millisecondsText(t.nameLookup) + u'\n';
    report += u"接続: "_s + millisecondsText(t.connect) + u'\n';
    report += u"要求送信: "_s + millisecondsText(t.requestSent) + u'\n';
    report += u"最初の応答: "_s + millisecondsText(t.firstByte) + u'\n';
    report += u"合計: "_s + millisecondsText(t.total) + u'\n';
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

    // A person at a terminal gets a harmless, finished form; pipes and files the bytes as sent.
    const QString text = isTerminal(out) ? terminalText(output.text()) : output.text();
    writeText(out, text);
    // The report must not continue the output's last line where both reach one screen.
    if (options.verbose && !text.isEmpty() && !text.endsWith(u'\n'))
        writeText(err, u"\n"_s);
    ReplyNote note;
    if (result == Inet::icResponseCompleted) {
        note = replyNote(inet.outcome(), !output.text().isEmpty());
        writeText(err, note.text);
    }
    if (options.verbose)
        writeText(err, verboseReport(inet.outcome()));
    return result == Inet::icResponseCompleted ? note.exitStatus : ExitRequestFailed;
}
