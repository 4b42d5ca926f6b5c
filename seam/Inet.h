#pragma once

#include "Outcome.h"

#include <QObject>
#include <QString>

/// The asynchronous HTTP transfer component the window talks to the server through.
///
/// Settings are written before execute() and the latest value of each is in force.
/// execute() returns at once; progress arrives later through stateChanged(), always
/// from the event loop of the caller's thread and never from inside execute().
class Inet : public QObject
{
    Q_OBJECT

public:
    enum Protocol : qint16 { icHTTP = 4 };
    Q_ENUM(Protocol)

    enum AccessType : qint16 {
        icUseDefault = 0, ///< the operating system's proxy settings
        icDirect = 1, ///< no proxy at all
        icNamedProxy = 2, ///< the proxy given by setProxy()
    };
    Q_ENUM(AccessType)

    enum DataType : qint16 { icString = 0 };
    Q_ENUM(DataType)

    enum State : qint16 {
        icResponseReceived = 8, ///< headers are in; the body may still be coming
        icError = 11,
        icResponseCompleted = 12,
    };
    Q_ENUM(State)

    using QObject::QObject;
    ~Inet() override = default;

    virtual void setProtocol(Protocol protocol) = 0;
    virtual void setAccessType(AccessType accessType) = 0;
    /// "host:port", or empty. Used while the access type is icNamedProxy.
    virtual void setProxy(const QString &proxy) = 0;

    /// Starts a request and returns at once. A request still running is dropped
    /// without a notification; only the latest one reports.
    virtual void execute(const QString &url, const QString &operation, const QString &inputData,
            const QString &requestHeaders)
            = 0;

    /// The next piece of the body as text: at most @p size bytes of it, and empty
    /// once nothing is left. Meaningful after icResponseCompleted.
    virtual QString getChunk(qint32 size, DataType dataType) = 0;

    /// How the last request ended, in words a user can act on. Never empty after icError.
    virtual QString responseInfo() const = 0;

    /// How the last request ended, as a value. Meaningful after icError or
    /// icResponseCompleted.
    virtual Outcome outcome() const = 0;

Q_SIGNALS:
    void stateChanged(Inet::State state);
};
