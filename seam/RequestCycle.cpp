/*
 * Sends a request through the transfer component and turns its end into output text. SendRequest()
 * picks endpoint 0 and returns; the component's stateChanged() later brings handleState(), which
 * writes the pairs, the raw body or the failure and then emits finished(). For endpoint 0 the
 * reply goes through ReceiveKeyValues() to ShowKeyValues(), which keeps the pairs beside the text
 * made from them. The endpoint index is shared with the owner, and its value when the reply
 * arrives decides how the body is read.
 */
#include "RequestCycle.h"

#include "AppText.h"
#include "DefaultHost.h"
#include "FailureText.h"
#include "Inet.h"
#include "clsKeyValue.h"

#include <QStringTokenizer>

#include <array>

using namespace Qt::StringLiterals;

namespace {

// The position is the endpoint's index, so the order matters: SendRequest() and handleState() rely
// on server_time.php being 0.
constexpr std::array<const char16_t *, 11> kApiFileNames = {
        u"server_time.php",
        u"support_limitdate.php",
        u"getaddr.php",
        u"checktoaddr.php",
        u"chkpass.php",
        u"updatepass.php",
        u"setpassaddr.php",
        u"getdownlist.php",
        u"download.php",
        u"deldowndata.php",
        u"upload.php",
};

const QString kCrLf = u"\r\n"_s;

} // namespace

// The host, the index and the output are kept as references, not copies: the owner's objects must
// outlive the cycle, and a change to the host shows in the next URL.
RequestCycle::RequestCycle(Inet &inet, const QString &serverHost, qint32 &apiIndex,
        OutputText &output, QObject *parent)
    : QObject(parent)
    , m_inet(inet)
    , m_serverHost(serverHost)
    , m_apiIndex(apiIndex)
    , m_output(output)
{
    connect(&m_inet, &Inet::stateChanged, this, &RequestCycle::handleState);
}

QString RequestCycle::GetApiFileName(qint32 index)
{
    if (index < 0 || index >= qint32(kApiFileNames.size()))
        return {};
    return QString::fromUtf16(kApiFileNames[index]);
}

QString RequestCycle::GetRequestUrl() const
{
    return m_serverHost + u'/' + GetApiFileName(m_apiIndex);
}

QString RequestCycle::formHeader()
{
    return u"Content-Type: application/x-www-form-urlencoded"_s;
}

void RequestCycle::SendRequest()
{
    m_apiIndex = 0;
    // Dropped at the start, so that pairs() gives nothing from the previous reply while this
    // request runs.
    m_pairs.clear();
    const QString url = GetRequestUrl();
    m_inet.execute(url, u"POST"_s, QString(), formHeader());
}

void RequestCycle::handleState(Inet::State state)
{
    // Cleared before the switch, because ReceiveKeyValues() may set it again for this very reply.
    // A state that ends nothing leaves it alone.
    if (state == Inet::icResponseCompleted || state == Inet::icError)
        m_noPairsNote = false;
    switch (state) {
    case Inet::icResponseCompleted:
        if (m_apiIndex != 0) {
            // Other endpoints stream in raw, after whatever the area already shows.
            for (QString chunk = m_inet.getChunk(kChunkSize, Inet::icString); !chunk.isEmpty();
                    chunk = m_inet.getChunk(kChunkSize, Inet::icString))
                m_output.setText(m_output.text() + chunk);
        } else {
            ReceiveKeyValues();
        }
        break;
    case Inet::icError:
        m_pairs.clear();
        m_output.setText(FailureText::heading() + kCrLf + m_inet.responseInfo());
        break;
    default:
        // Headers arriving is not an outcome: the output stays and finished() is not emitted.
        return;
    }
    Q_EMIT finished(state);
}

void RequestCycle::ReceiveKeyValues()
{
    clsKeyValue list;
    list.Init();
    // Only the first chunk counts; the rest of the body is never read.
    const QString reply = m_inet.getChunk(kChunkSize, Inet::icString);
    if (!reply.isEmpty()) {
        // The parts are views into reply, which has to stay alive through the loop.
        for (const QStringView part : QStringTokenizer(reply, u'&'))
            list.Add(part);
    }
    ShowKeyValues(list);
    list.Init();
    // An empty area would look as if nothing had happened.
    if (m_output.text().isEmpty()) {
        m_noPairsNote = true;
        m_output.setText(noPairsNote(m_inet.outcome()));
    }
}

QString RequestCycle::noPairsNote(const Outcome &outcome)
{
    return AppText::Report::noPairs(outcome.httpStatus, outcome.bodyBytes)
            + InfoText::line(InfoText::Line::NextStep, FailureText::noPairsNextStep());
}

void RequestCycle::ShowKeyValues(const clsKeyValue &list)
{
    // Emptied first and written again below; with no pairs the text stays empty, which is what
    // ReceiveKeyValues() tests for its note.
    m_output.setText(QString());
    QString s;
    QString key;
    QString value;
    // The pairs go on with the text, so that a report never parses the reply again.
    m_pairs.clear();
    m_pairs.reserve(list.Count());
    for (qint16 i = 0; i < list.Count(); ++i) {
        if (list.GetKeyValue(i, key, value))
            m_pairs.append({key, value});
    }
    // Sized first: the text is made once, not grown line by line.
    qsizetype length = 0;
    // One more for the "=" and two for the line end: "a" and "1" take 5, as "a=1\r\n".
    for (const auto &[k, v] : std::as_const(m_pairs))
        length += k.size() + v.size() + 1 + kCrLf.size();
    s.reserve(length);
    for (const auto &[k, v] : std::as_const(m_pairs))
        s.append(k).append(u'=').append(v).append(kCrLf);
    m_output.setText(s);
}

void RequestCycle::SetProxyMode(qint16 mode, const QString &proxyHost, const QString &proxyPort)
{
    // The modes that mean something are the access types they write.
    switch (mode) {
    case Inet::icDirect:
        m_inet.setProxy(QString());
        m_inet.setAccessType(Inet::icDirect);
        break;
    case Inet::icNamedProxy:
        // Joined as given: no brackets are added to an IPv6 host.
        m_inet.setProxy(proxyHost + u':' + proxyPort);
        m_inet.setAccessType(Inet::icNamedProxy);
        break;
    default:
        m_inet.setProxy(QString());
        m_inet.setAccessType(Inet::icUseDefault);
        break;
    }
}

QString defaultServerHost()
{
    return QStringLiteral(VANTREL_DEFAULT_HOST);
}

void writeStartSettings(Inet &inet)
{
    inet.setProxy(QString());
    inet.setAccessType(Inet::icDirect);
    inet.setProtocol(Inet::icHTTP);
}
