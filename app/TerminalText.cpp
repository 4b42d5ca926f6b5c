#include "TerminalText.h"

#include <QList>

using namespace Qt::StringLiterals;

QString terminalText(const QString &text)
{
    QString shown;
    shown.reserve(text.size());
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        // ASCII escapes: every font and code page can draw them, and they name the exact
        // character, unlike a Control Pictures glyph that Japanese console fonts often lack.
        if ((u < 0x20 && u != u'\t' && u != u'\n' && u != u'\r') || u == 0x7f)
            shown += u"\\x%1"_s.arg(uint(u), 2, 16, QChar(u'0'));
        else if (u >= 0x80 && u < 0xa0)
            shown += u"\\u%1"_s.arg(uint(u), 4, 16, QChar(u'0'));
        else
            shown += c;
    }
    if (!shown.isEmpty() && !shown.endsWith(u'\n'))
        shown += u"\r\n"_s;
    return shown;
}

int displayWidth(QStringView text)
{
    int width = 0;
    for (const char32_t c : text.toUcs4()) {
        switch (QChar::category(c)) {
        case QChar::Mark_NonSpacing:
        case QChar::Mark_Enclosing:
        case QChar::Other_Format:
            continue;
        default:
            break;
        }
        // The wide and fullwidth blocks of Unicode's East Asian Width; Qt does not expose
        // the property.
        const bool wide = (c >= 0x1100 && c <= 0x115f) || c == 0x2329 || c == 0x232a
                || (c >= 0x2e80 && c <= 0xa4cf && c != 0x303f) || (c >= 0xac00 && c <= 0xd7a3)
                || (c >= 0xf900 && c <= 0xfaff) || (c >= 0xfe10 && c <= 0xfe19)
                || (c >= 0xfe30 && c <= 0xfe6f) || (c >= 0xff00 && c <= 0xff60)
                || (c >= 0xffe0 && c <= 0xffe6) || (c >= 0x1f300 && c <= 0x1f64f)
                || (c >= 0x1f900 && c <= 0x1f9ff) || (c >= 0x20000 && c <= 0x3fffd);
        width += wide ? 2 : 1;
    }
    return width;
}
