#pragma once

#include "PlatformDecoder.h"

#include <QByteArray>
#include <QString>
#include <QStringDecoder>

#include <memory>
#include <optional>

/// A reply body read back as text, a chunk of at most so many bytes at a time.
///
/// Bytes become text by the body's charset (UTF-8 when none is named or the name is
/// unknown). A chunk never ends inside a UTF-8, Shift_JIS or EUC-JP character, invalid
/// bytes read as U+FFFD, and a character cut off by the end of the body reads as U+FFFD.
class BodyText
{
public:
    BodyText();

    /// Starts over on @p body, named by @p charset (as in a Content-Type; may be empty).
    void setBody(QByteArray body, const QByteArray &charset);
    /// Drops the body; nextChunk() answers empty until the next setBody().
    void clear()
    {
        m_body.clear();
        m_readPos = 0;
    }
    /// The next piece, at most @p size bytes of the body; empty once nothing is left.
    QString nextChunk(qint32 size);
    /// Bytes of the body handed out so far.
    qsizetype position() const { return m_readPos; }
    qsizetype size() const { return m_body.size(); }

    /// The charset parameter of a Content-Type header value, without quotes; may be empty.
    static QByteArray charsetOf(const QByteArray &contentType);

private:
    /// Charsets whose character ends nextChunk() finds itself, so that no chunk cuts one.
    enum class Charset : quint8 { Utf8, ShiftJis, EucJp, Other };

    qsizetype wholeCharacters(qsizetype take) const;

    QByteArray m_body;
    qsizetype m_readPos = 0;
    QStringDecoder m_decoder;
    std::unique_ptr<PlatformDecoder> m_platformDecoder; ///< where Qt has no converter
    Charset m_charset = Charset::Utf8;
    bool m_canFlushDecoder = true;
    bool m_subMeansInvalid = false;
    /// The charset the decoder was made for; the same one again only starts it over.
    std::optional<QByteArray> m_madeFor;
};
