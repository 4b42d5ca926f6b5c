#include "PlatformDecoder.h"

#include <windows.h>

#include <optional>

namespace {

constexpr QChar kInvalid = QChar::ReplacementCharacter;

// One character through a Windows code page; U+FFFD when the code page has none for it.
QChar fromCodePage(UINT codePage, QByteArrayView bytes)
{
    wchar_t out[2];
    const int n = MultiByteToWideChar(
            codePage, MB_ERR_INVALID_CHARS, bytes.data(), int(bytes.size()), out, 2);
    return n == 1 ? QChar(char16_t(out[0])) : kInvalid;
}

QChar halfWidthKatakana(uchar offset)
{
    return QChar(char16_t(0xFF61 + offset));
}

// A JIS X 0208 character (both bytes 0x21..0x7E), read through code page 932 after the
// arithmetic that turns JIS into Shift_JIS: Windows' own EUC-JP and ISO-2022-JP code pages
// map a few characters (the wave dash among them) unlike Linux, and Wine lacks 50220.
QChar jis0208(uchar j1, uchar j2)
{
    // Rows past 84 are vendor extensions in Shift_JIS but unassigned in JIS.
    if (j1 > 0x74)
        return kInvalid;
    const char lead = char(((j1 + 1) >> 1) + (j1 <= 0x5E ? 0x70 : 0xB0));
    const char trail = char(j2 + ((j1 & 1) ? (j2 >= 0x60 ? 0x20 : 0x1F) : 0x7E));
    const char bytes[2] = {lead, trail};
    return fromCodePage(932, QByteArrayView(bytes, 2));
}

// A decoder that reads one character at a time; a character cut off at the end of a piece
// waits for the next.
class CharacterDecoder : public PlatformDecoder
{
public:
    QString operator()(QByteArrayView bytes) override
    {
        const QByteArray data = m_rest + bytes.toByteArray();
        m_rest.clear();
        QString text;
        text.reserve(data.size());
        for (qsizetype at = 0; at < data.size();) {
            const qsizetype used = decodeOne(data, at, text);
            if (used == 0) {
                m_rest = data.sliced(at);
                break;
            }
            at += used;
        }
        return text;
    }

protected:
    /// Appends what the bytes at @p at stand for to @p text and answers how many it took,
    /// or 0 when the end of @p data cuts them off.
    virtual qsizetype decodeOne(QByteArrayView data, qsizetype at, QString &text) = 0;

private:
    QByteArray m_rest;
};

// Shift_JIS as Windows reads it (code page 932, which Linux's Shift_JIS matches), with the
// single bytes that ICU leaves unassigned read as invalid there too.
class ShiftJisDecoder : public CharacterDecoder
{
public:
    QByteArray name() const override { return "Shift_JIS"; }

protected:
    qsizetype decodeOne(QByteArrayView data, qsizetype at, QString &text) override
    {
        const uchar b = uchar(data[at]);
        if (b < 0x7F) {
            text += QLatin1Char(char(b));
            return 1;
        }
        if (b >= 0xA1 && b <= 0xDF) {
            text += halfWidthKatakana(b - 0xA1);
            return 1;
        }
        if (!((b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC))) {
            text += kInvalid;
            return 1;
        }
        if (at + 1 == data.size())
            return 0;
        const uchar trail = uchar(data[at + 1]);
        if ((trail >= 0x40 && trail <= 0x7E) || (trail >= 0x80 && trail <= 0xFC)) {
            text += fromCodePage(932, data.sliced(at, 2));
            return 2;
        }
        // A lead byte without its trail is invalid; the next byte is read on its own.
        text += kInvalid;
        return 1;
    }
};

class EucJpDecoder : public CharacterDecoder
{
public:
    QByteArray name() const override { return "EUC-JP"; }

protected:
    qsizetype decodeOne(QByteArrayView data, qsizetype at, QString &text) override
    {
        const uchar b = uchar(data[at]);
        if (b < 0x80 || (b < 0xA0 && b != 0x8E && b != 0x8F)) {
            text += QChar(char16_t(b)); // ASCII, and C1 controls as ICU reads them
            return 1;
        }
        if (b == 0xA0 || b == 0xFF) {
            text += kInvalid;
            return 1;
        }
        const qsizetype length = b == 0x8F ? 3 : 2;
        for (qsizetype i = 1; i < length; ++i) {
            if (at + i == data.size())
                return 0;
            const uchar trail = uchar(data[at + i]);
            if (trail < 0xA1 || trail > 0xFE) {
                text += kInvalid;
                return 1;
            }
        }
        const uchar trail = uchar(data[at + 1]);
        if (b == 0x8E)
            text += trail <= 0xDF ? halfWidthKatakana(trail - 0xA1) : kInvalid;
        else if (b == 0x8F) // JIS X 0212, which only code page 20932 knows
            text += fromCodePage(20932, data.sliced(at, 3));
        else
            text += jis0208(b & 0x7F, trail & 0x7F);
        return length;
    }
};

// ISO-2022-JP (RFC 1468) with JIS X 0201 katakana, as ICU reads it: an escape sequence
// right after another one is reported as invalid, a broken pair takes both bytes, and a
// line end returns to ASCII.
class Iso2022JpDecoder : public CharacterDecoder
{
public:
    QByteArray name() const override { return "ISO-2022-JP"; }

protected:
    qsizetype decodeOne(QByteArrayView data, qsizetype at, QString &text) override
    {
        const uchar b = uchar(data[at]);
        if (b == 0x1B)
            return escape(data.sliced(at), text);
        if (b >= 0x80) {
            text += kInvalid;
            m_afterEscape = false;
            return 1;
        }
        if (b < 0x21 || (b == 0x7F && m_set != Set::Jis0208)) {
            if (b == '\r' || b == '\n')
                m_set = Set::Ascii;
            text += QLatin1Char(char(b));
            m_afterEscape = false;
            return 1;
        }
        qsizetype used = 1;
        switch (m_set) {
        case Set::Ascii:
            text += QLatin1Char(char(b));
            break;
        case Set::Roman:
            text += b == 0x5C ? QChar(0xA5) : b == 0x7E ? QChar(0x203E) : QLatin1Char(char(b));
            break;
        case Set::Katakana:
            text += b <= 0x5F ? halfWidthKatakana(b - 0x21) : kInvalid;
            break;
        case Set::Jis0208: {
            if (at + 1 == data.size())
                return 0;
            const uchar trail = uchar(data[at + 1]);
            // A broken pair is one invalid character; an escape after the lead still counts.
            if (trail != 0x1B)
                used = 2;
            text += b != 0x7F && trail >= 0x21 && trail <= 0x7E ? jis0208(b, trail) : kInvalid;
            break;
        }
        }
        m_afterEscape = false;
        return used;
    }

private:
    enum class Set : quint8 { Ascii, Roman, Jis0208, Katakana };

    qsizetype escape(QByteArrayView rest, QString &text)
    {
        struct Sequence
        {
            QByteArrayView bytes;
            std::optional<Set> set; ///< none: JIS X 0212, one invalid character and no switch
        };
        static constexpr Sequence sequences[] = {{"\x1b(B", Set::Ascii}, {"\x1b(J", Set::Roman},
                {"\x1b(I", Set::Katakana}, {"\x1b$@", Set::Jis0208}, {"\x1b$B", Set::Jis0208},
                {"\x1b$(D", std::nullopt}};
        for (const Sequence &s : sequences) {
            if (rest.startsWith(s.bytes)) {
                if (!s.set || m_afterEscape)
                    text += kInvalid;
                if (s.set)
                    m_set = *s.set;
                m_afterEscape = true;
                return s.bytes.size();
            }
        }
        for (const Sequence &s : sequences) {
            if (s.bytes.startsWith(rest))
                return 0;
        }
        text += kInvalid; // an unknown sequence: the escape byte alone is invalid
        m_afterEscape = false;
        return 1;
    }

    Set m_set = Set::Ascii;
    bool m_afterEscape = false; ///< no character since the last escape sequence
};

} // namespace

std::unique_ptr<PlatformDecoder> platformDecoderFor(const QByteArray &charset)
{
    // Names compare as Qt's do: case and punctuation aside.
    QByteArray key;
    for (const char c : charset) {
        if (QChar::isLetterOrNumber(uchar(c)))
            key += char(QChar::toLower(uchar(c)));
    }
    for (const char *name : {"shiftjis", "sjis", "xsjis", "mskanji", "csshiftjis", "cp932",
                 "windows31j", "ms932"}) {
        if (key == name)
            return std::make_unique<ShiftJisDecoder>();
    }
    for (const char *name : {"eucjp", "xeucjp", "cseucpkdfmtjapanese"}) {
        if (key == name)
            return std::make_unique<EucJpDecoder>();
    }
    if (key == "iso2022jp" || key == "csiso2022jp")
        return std::make_unique<Iso2022JpDecoder>();
    return nullptr;
}
