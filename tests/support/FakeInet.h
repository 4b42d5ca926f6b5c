#pragma once

#include "Inet.h"

#include <QByteArray>
#include <QList>
#include <QStringDecoder>

#include <functional>

/// A transfer component that sends nothing: it records what it is asked and replays
/// a body the test sets, in chunks of the size asked for.
class FakeInet : public Inet
{
    Q_OBJECT

public:
    struct Call
    {
        QString url, operation, inputData, requestHeaders;
        qint16 accessType;
        QString proxy;
    };

    using Inet::Inet;

    void setProtocol(Protocol protocol) override { m_protocol = protocol; }
    void setAccessType(AccessType accessType) override
    {
        m_accessType = accessType;
        writes.append(QStringLiteral("accessType=") + QString::number(accessType));
    }
    void setProxy(const QString &proxy) override
    {
        m_proxy = proxy;
        writes.append(QStringLiteral("proxy=") + proxy);
    }
    /// The settings in force, as the last writes left them.
    qint16 protocol() const { return m_protocol; }
    qint16 accessType() const { return m_accessType; }
    QString proxy() const { return m_proxy; }

    void execute(const QString &url, const QString &operation, const QString &inputData,
            const QString &requestHeaders) override
    {
        calls.append({url, operation, inputData, requestHeaders, m_accessType, m_proxy});
        if (onExecute)
            onExecute();
    }

    QString getChunk(qint32 size, DataType) override
    {
        ++chunkReads;
        const QByteArray bytes = m_body.mid(m_pos, size);
        m_pos += bytes.size();
        return m_decoder(bytes);
    }
    QString responseInfo() const override { return info; }
    Outcome outcome() const override { return result; }

    /// Makes @p body the reply and notifies completion, as the real one would later.
    void complete(const QByteArray &body)
    {
        m_body = body;
        m_pos = 0;
        m_decoder = QStringDecoder(QStringDecoder::Utf8);
        result = {};
        result.ok = true;
        result.httpStatus = 200;
        result.bodyBytes = body.size();
        Q_EMIT stateChanged(icResponseCompleted);
    }
    void failWith(const QString &text)
    {
        info = text;
        result = {};
        result.kind = Outcome::Kind::Other;
        result.sentence = text;
        Q_EMIT stateChanged(icError);
    }

    QList<Call> calls;
    QStringList writes; ///< settings in the order they were written
    int chunkReads = 0;
    QString info;
    Outcome result;
    std::function<void()> onExecute;

private:
    qint16 m_protocol = 0;
    qint16 m_accessType = icDirect;
    QString m_proxy;
    QByteArray m_body;
    qsizetype m_pos = 0;
    QStringDecoder m_decoder {QStringDecoder::Utf8};
};
