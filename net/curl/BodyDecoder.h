#pragma once

#include <QByteArray>
#include <QString>

#include <functional>
#include <memory>

/// Unpacks a body sent with one content coding. Done here rather than by libcurl, whose
/// decoders take a stream cut short for a complete one; the caller's sink sees what is
/// unpacked, so a size limit applies to that.
class BodyDecoder
{
public:
    enum class Result { Ok, Corrupt, Stop };
    /// Takes unpacked bytes; false stops the body.
    using Sink = std::function<bool(const char *, qsizetype)>;

    /// The codings this build unpacks and the linked libcurl could too, for Accept-Encoding.
    static QByteArray acceptEncoding();
    /// Whether @p coding (lower case) is one of acceptEncoding(), x-gzip counting as gzip.
    static bool offered(const QByteArray &coding);
    /// A decoder for @p coding (lower case), or null when it is not one of acceptEncoding().
    static std::unique_ptr<BodyDecoder> create(const QByteArray &coding);

    virtual ~BodyDecoder() = default;
    virtual Result feed(const char *data, qsizetype size, const Sink &sink) = 0;
    /// True once the coded stream has ended as its format says it must.
    virtual bool finished() const = 0;
    /// Why the last feed() returned Corrupt.
    enum class Fault { Data, Trailing, Unavailable };
    Fault fault() const { return m_fault; }
    /// With Data: the library's own message; with Unavailable: the library's name.
    QString error() const { return m_error; }

protected:
    void unavailable(const QString &library)
    {
        m_fault = Fault::Unavailable;
        m_error = library;
    }

    Fault m_fault = Fault::Data;
    QString m_error;
};
