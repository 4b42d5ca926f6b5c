#include "CheckMode.h"

#include "IsTerminal.h"
#include "QtInet.h"
#include "RequestCycle.h"
#include "TerminalText.h"

#include <QElapsedTimer>
#include <QEventLoop>

#ifdef Q_OS_WIN
#include <fcntl.h>
#include <io.h>
#endif

using namespace Qt::StringLiterals;

namespace {

QString StepName(qint16 state)
{
    switch (state) {
    case Inet::icConnecting:
        return u"接続開始"_s;
    case Inet::icRequestSent:
        return u"要求送信"_s;
    case Inet::icResponseReceived:
        return u"ヘッダー受信"_s;
    case Inet::icResponseCompleted:
        return u"完了"_s;
    case Inet::icError:
        return u"失敗"_s;
    default:
        return u"状態 %1"_s.arg(state);
    }
}

} // namespace

void WriteUtf8(std::FILE *stream, const QString &text)
{
    const QByteArray bytes = text.toUtf8();
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stream);
    std::fflush(stream);
}

int RunCheck(const LaunchOptions &options, std::FILE *out, std::FILE *err)
{
#ifdef Q_OS_WIN
    // The output keeps its own CR LF; the C runtime must not add another CR.
    _setmode(_fileno(out), _O_BINARY);
#endif
    QtInet inet;
    const QString serverHost = options.host.value_or(DefaultServerHost());
    qint32 apiIndex = 0;
    StringOutput output;
    RequestCycle cycle(inet, serverHost, apiIndex, output);
    // The window's start: no proxy text, direct access, HTTP.
    inet.setProxy(QString());
    inet.setAccessType(Inet::icDirect);
    inet.setProtocol(Inet::icHTTP);
    if (options.proxyMode)
        cycle.SetProxyMode(*options.proxyMode, options.proxyHost, options.proxyPort);

    QStringList steps;
    QElapsedTimer clock;
    bool sawRequestSent = false;
    if (options.verbose) {
        QObject::connect(&inet, &Inet::stateChanged, &inet, [&](qint16 state) {
            sawRequestSent |= state == Inet::icRequestSent;
            // Qt 6.4 says nothing when a POST with an empty body goes out; say so rather
            // than leave a step out silently.
            if (state == Inet::icResponseReceived && !sawRequestSent) {
                steps.append(
                        u"要求送信: Qt からの通知なし（本文が空の POST では通知されません）"_s);
                sawRequestSent = true;
            }
            steps.append(u"%1: %2 ms"_s.arg(StepName(state))
                                 .arg(double(clock.nsecsElapsed()) / 1e6, 0, 'f', 1));
        });
    }

    QEventLoop loop;
    qint16 result = Inet::icError;
    QObject::connect(&cycle, &RequestCycle::Finished, &loop, [&](qint16 state) {
        result = state;
        loop.quit();
    });
    clock.start();
    cycle.SendRequest();
    loop.exec(); // the component bounds every request, so this always returns

    // A person at a terminal gets a harmless, finished form; pipes and files the bytes as sent.
    const QString text = isTerminal(out) ? terminalText(output.Text()) : output.Text();
    WriteUtf8(out, text);
    // The report must not continue the output's last line where both reach one screen.
    if (options.verbose && !text.isEmpty() && !text.endsWith(u'\n'))
        WriteUtf8(err, u"\n"_s);
    if (options.verbose) {
        QString report = u"経路: "_s + inet.route() + u'\n';
        report += u"HTTP ステータス: "_s
                + (inet.httpStatus() ? QString::number(inet.httpStatus()) : u"なし"_s) + u'\n';
        for (const QString &step : std::as_const(steps))
            report += step + u'\n';
        WriteUtf8(err, report);
    }
    return result == Inet::icResponseCompleted ? ExitOk : ExitRequestFailed;
}
