#include "BodyText.h"

#include <QList>
#include <QStringEncoder>

BodyText::BodyText()
    : m_decoder(QStringDecoder::Utf8)
{
}

QByteArray BodyText::charsetOf(const QByteArray &contentType)
{
    // Read in place: every reply has one.
    static constexpr QByteArrayView kName("charset=");
    QByteArrayView rest(contentType);
    while (!rest.isEmpty()) {
        const qsizetype semicolon = rest.indexOf(';');
        const QByteArrayView param = (semicolon < 0 ? rest : rest.first(semicolon)).trimmed();
        rest = semicolon < 0 ? QByteArrayView() : rest.sliced(semicolon + 1);
        if (param.size() >= kName.size()
                && qstrnicmp(param.data(), kName.size(), kName.data(), kName.size()) == 0) {
            QByteArrayView value = param.sliced(kName.size()).trimmed();
            if (value.size() >= 2 && value.startsWith('"') && value.endsWith('"'))
                value = value.sliced(1, value.size() - 2);
            return value.toByteArray();
        }
    }
    return {};
}

void BodyText::setBody(QByteArray body, const QByteArray &charset)
{
    m_body = std::move(body);
    m_readPos = 0;
    // UTF-16's byte order depends on the body; a platform decoder keeps no state to reset.
    const bool utf16 = charset.compare("UTF-16", Qt::CaseInsensitive) == 0;
    if (m_madeFor == charset && !utf16 && !m_platformDecoder) {
        m_decoder.resetState();
        return;
    }
    m_madeFor = charset;
    m_decoder = QStringDecoder(charset.isEmpty() ? "UTF-8" : charset.constData());
    // UTF-16 without a byte-order mark is big-endian (RFC 2781); Qt would read it in
    // the machine's own order.
    const bool bom = m_body.startsWith("\xFE\xFF") || m_body.startsWith("\xFF\xFE");
    if (utf16 && !bom)
        m_decoder = QStringDecoder(QStringDecoder::Utf16BE);
    m_platformDecoder = m_decoder.isValid() ? nullptr : platformDecoderFor(charset);
    if (!m_decoder.isValid())
        m_decoder = QStringDecoder(QStringDecoder::Utf8);
    const QByteArray name
            = m_platformDecoder ? m_platformDecoder->name() : QByteArray(m_decoder.name());
    m_charset = name == "UTF-8"   ? Charset::Utf8
            : name == "Shift_JIS" ? Charset::ShiftJis
            : name == "EUC-JP"    ? Charset::EucJp
                                  : Charset::Other;
    // The end-of-body flush below relies on "\n" being the single byte 0x0A, as it is in
    // every charset a platform decoder reads.
    m_canFlushDecoder
            = m_platformDecoder || QStringEncoder(m_decoder.name())(u"\n") == QByteArray("\n");
    // Charsets Qt does not build in come from ICU, which marks invalid bytes with SUB
    // (U+001A) rather than U+FFFD. SUB means just that, so it is shown as U+FFFD.
    m_subMeansInvalid = !m_platformDecoder && !QStringConverter::encodingForName(m_decoder.name());
}

QString BodyText::nextChunk(qint32 size)
{
    if (size <= 0)
        return {};
    QString text;
    // Loop so that a non-empty rest of the body never reads as "nothing left", even when
    // a chunk is too small for the character at its start.
    while (text.isEmpty() && m_readPos < m_body.size()) {
        const qsizetype take = wholeCharacters(qMin<qsizetype>(size, m_body.size() - m_readPos));
        QByteArray bytes = m_body.mid(m_readPos, take);
        m_readPos += take;
        // A character cut by the end of the body is invalid; a line break after it makes
        // the decoder say so. It goes in the same call: Qt 6.4's UTF-8 decoder loses the
        // byte that follows a broken sequence carried over from an earlier call.
        const bool flush = m_readPos == m_body.size() && m_canFlushDecoder;
        if (flush)
            bytes += '\n';
        text = m_platformDecoder ? (*m_platformDecoder)(bytes) : m_decoder(bytes);
        if (flush && text.endsWith(u'\n'))
            text.chop(1);
    }
    if (m_subMeansInvalid)
        text.replace(QChar(0x1A), QChar::ReplacementCharacter);
    return text;
}

// How many of the next @p take bytes a chunk holds so that it ends between characters,
// for the charsets whose lead bytes tell a character's length. With the others a cut
// character waits in the decoder for the next chunk.
qsizetype BodyText::wholeCharacters(qsizetype take) const
{
    const qsizetype end = m_readPos + take;
    if (end >= m_body.size())
        return take;
    qsizetype cut = take;
    if (m_charset == Charset::Utf8) {
        qsizetype lead = end - 1;
        while (lead > m_readPos && lead > end - 4 && (uchar(m_body[lead]) & 0xC0) == 0x80)
            --lead;
        const uchar b = uchar(m_body[lead]);
        const int length = b >= 0xF8 ? 1 : b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC0 ? 2 : 1;
        if (end - lead < length)
            cut = lead - m_readPos;
    } else if (m_charset == Charset::ShiftJis || m_charset == Charset::EucJp) {
        // Every chunk starts between characters, so walking on from its start stays in step.
        qsizetype at = m_readPos;
        while (at < end) {
            const uchar b = uchar(m_body[at]);
            int length = 1;
            if (m_charset == Charset::ShiftJis)
                length = (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC) ? 2 : 1;
            else if (b == 0x8F)
                length = 3;
            else if (b == 0x8E || (b >= 0xA1 && b <= 0xFE))
                length = 2;
            if (at + length > end)
                break;
            at += length;
        }
        cut = at - m_readPos;
    }
    // A chunk smaller than one character must still move on.
    return cut > 0 ? cut : take;
}
