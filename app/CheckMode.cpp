#include "CheckMode.h"

#include "CurlInet.h"
#include "RequestCycle.h"

#include <QEventLoop>

#ifdef Q_OS_WIN
#include <fcntl.h>
#include <io.h>
#endif

using namespace Qt::StringLiterals;

namespace {

QString Milliseconds(double ms)
{
    return ms < 0 ? u"なし"_s : u"%1 ms"_s.arg(ms, 0, 'f', 1);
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
    CurlInet inet;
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

    QEventLoop loop;
    qint16 result = Inet::icError;
    QObject::connect(&cycle, &RequestCycle::Finished, &loop, [&](qint16 state) {
        result = state;
        loop.quit();
    });
    cycle.SendRequest();
    loop.exec(); // the component bounds every request, so this always returns

    WriteUtf8(out, output.Text());
    if (options.verbose) {
        // libcurl's own clock for each step, from the start of the request.
        const CurlInet::Timings t = inet.timings();
        QString report = u"経路: "_s + inet.route() + u'\n';
        report += u"接続先: "_s
                + (inet.connectedAddress().isEmpty() ? u"なし"_s : inet.connectedAddress()) + u'\n';
        report += u"HTTP ステータス: "_s
                + (inet.httpStatus() ? QString::number(inet.httpStatus()) : u"なし"_s) + u'\n';
        report += u"名前解決: "_s + Milliseconds(t.nameLookup) + u'\n';
        report += u"接続: "_s + Milliseconds(t.connect) + u'\n';
        report += u"要求送信: "_s + Milliseconds(t.requestSent) + u'\n';
        report += u"最初の応答: "_s + Milliseconds(t.firstByte) + u'\n';
        report += u"合計: "_s + Milliseconds(t.total) + u'\n';
        WriteUtf8(err, report);
    }
    return result == Inet::icResponseCompleted ? ExitOk : ExitRequestFailed;
}
