#pragma once

#include "Inet.h"
#include "OutputText.h"

#include <QList>
#include <QObject>
#include <QString>

#include <utility>

class clsKeyValue;

/// One request to the server's API and the text its outcome leaves in the output.
///
/// The cycle works on state its owner keeps: the server host, the endpoint of the
/// latest request, the transfer component and the output text. It listens to the
/// component's notifications itself.
class RequestCycle : public QObject
{
    Q_OBJECT

public:
    static constexpr qint32 kChunkSize = 1024;
    /// A reply's pairs, in the order the output shows them.
    using Pairs = QList<std::pair<QString, QString>>;
    /// The request header every request carries.
    static QString formHeader();

    RequestCycle(Inet &inet, const QString &serverHost, qint32 &apiIndex, OutputText &output,
            QObject *parent = nullptr);
    ~RequestCycle() override = default;

    /// The script of endpoint @p index, or empty outside 0 … 10.
    static QString GetApiFileName(qint32 index);
    QString GetRequestUrl() const;
    /// Starts a server-time request; the outcome arrives through handleState().
    void SendRequest();
    /// The component's state notification.
    void handleState(Inet::State state);
    void ReceiveKeyValues();
    void ShowKeyValues(const clsKeyValue &list);
    /// The output shows the note on a reply without a single pair, not pairs: a check
    /// writes nothing to standard output for it.
    bool showsNoPairsNote() const { return m_noPairsNote; }
    /// The note the output shows for a reply without a single pair: the summary of the
    /// reply and the next step.
    static QString noPairsNote(const Outcome &outcome);
    /// The pairs ShowKeyValues() wrote for the latest server-time reply; empty after a
    /// failure, another endpoint's reply, or a reply without a single pair.
    const Pairs &pairs() const { return m_pairs; }
    /// How requests reach the server from now on, @p mode read as an Inet::AccessType:
    /// icDirect; icNamedProxy through @p proxyHost:@p proxyPort; any other value the
    /// operating system's settings.
    /// The proxy text is always written before the access type.
    void SetProxyMode(qint16 mode, const QString &proxyHost, const QString &proxyPort);

Q_SIGNALS:
    /// The output text now shows the outcome of a request: icResponseCompleted for a reply,
    /// icError for a failure.
    void finished(Inet::State state);

private:
    Inet &m_inet;
    const QString &m_serverHost;
    qint32 &m_apiIndex;
    OutputText &m_output;
    bool m_noPairsNote = false;
    Pairs m_pairs;
};

/// The server host built into this build of the tool.
QString defaultServerHost();

/// The component's settings as the window starts: no proxy text, direct access, HTTP.
void writeStartSettings(Inet &inet);
