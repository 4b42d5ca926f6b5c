#include "Frame.h"

#include <QEvent>
#include <QPainter>
#include <QStyle>
#include <qdrawutil.h>

namespace {

// The etched line is a dark and a light pixel wide.
constexpr int kBorder = 2;
// Where the caption starts on the top line, and the gap the line leaves on each side of it.
constexpr int kCaptionLeft = 6;
constexpr int kCaptionGap = 2;

} // namespace

Frame::Frame(const QString &title, QWidget *parent)
    : QGroupBox(title, parent)
{
    applyMargins();
}

QSize Frame::minimumSizeHint() const
{
    const QRect caption = captionRect();
    return QSize(caption.right() + 1 + kBorder, caption.bottom() + 1 + kBorder);
}

QRect Frame::captionRect() const
{
    if (title().isEmpty())
        return QRect(kCaptionLeft, 0, 0, kBorder);
    const QFontMetrics metrics = fontMetrics();
    return QRect(kCaptionLeft, 0,
            metrics.size(Qt::TextShowMnemonic, title()).width() + 2 * kCaptionGap,
            metrics.height());
}

void Frame::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const QRect caption = captionRect();
    // The line runs through the middle of the caption.
    const int line = title().isEmpty() ? 0 : (caption.height() - kBorder) / 2;
    qDrawShadeRect(&painter, QRect(0, line, width(), height() - line), palette(), true, 1, 0);
    if (title().isEmpty())
        return;
    painter.fillRect(caption, palette().window());
    style()->drawItemText(&painter, caption, Qt::AlignCenter | Qt::TextShowMnemonic, palette(),
            isEnabled(), title(), QPalette::WindowText);
}

void Frame::changeEvent(QEvent *event)
{
    // QGroupBox puts back the style's margins on font and style changes.
    QGroupBox::changeEvent(event);
    applyMargins();
}

void Frame::applyMargins()
{
    setContentsMargins(kBorder, captionRect().bottom() + 1, kBorder, kBorder);
}
