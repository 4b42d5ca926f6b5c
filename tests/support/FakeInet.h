#pragma once

#include "Inet.h"
#include "charset/BodyText.h"

#include <QByteArray>
#include <QList>

#include <functional>
#include <optional>

/// A transfer component that sends nothing: it records what it is asked and hands out a
/// body the test sets through the product's own BodyText, so chunks are cut and decoded
/// as the real component cuts and decodes them.
class FakeInet : public Inet
{
    Q_OBJECT

public:
    struct Call
    {
        QString url, operation, inputData, requestHeaders;
        AccessType accessType;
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
    std::optional<Protocol> protocol() const { return m_protocol; }
    AccessType accessType() const { return m_accessType; }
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
        const qsizetype before = m_body.position();
        const QString text = m_body.nextChunk(size);
        chunks.append({text, m_body.position() - before});
        return text;
    }
    QString responseInfo() const override { return info; }
    Outcome outcome() const override { return result; }

    /// Makes @p body, in @p charset (empty: UTF-8), the reply and notifies completion, as
    /// the real one would later.
    void complete(const QByteArray &body, const QByteArray &charset = QByteArray())
    {
        m_body.setBody(body, charset);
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
        Q_EMIT stateChanged(icError);
    }

    struct Chunk
    {
        QString text;
        qsizetype bytes; ///< of the body
    };

    /// getChunk() calls so far.
    int chunkReads() const { return int(chunks.size()); }

    QList<Call> calls;
    QStringList writes; ///< settings in the order they were written
    QList<Chunk> chunks; ///< every chunk handed out, the empty ones included
    QString info;
    Outcome result;
    std::function<void()> onExecute;

private:
    std::optional<Protocol> m_protocol; ///< none until written
    AccessType m_accessType = icDirect;
    QString m_proxy;
    BodyText m_body;
};
