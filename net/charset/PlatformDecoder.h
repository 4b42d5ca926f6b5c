#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <memory>

/// Turns the bytes of a charset that Qt cannot convert on this platform into text.
///
/// Fed a body piece by piece: bytes of a character cut off at the end of one piece wait
/// for the next. Invalid bytes read as U+FFFD.
class PlatformDecoder
{
public:
    virtual ~PlatformDecoder() = default;
    virtual QString operator()(QByteArrayView bytes) = 0;
    /// The charset's usual name ("Shift_JIS", "EUC-JP", "ISO-2022-JP").
    virtual QByteArray name() const = 0;
};

/// A decoder for @p charset where Qt has none for it (Qt for Windows is built without ICU);
/// nullptr where Qt's own converters serve, or the charset is unknown.
std::unique_ptr<PlatformDecoder> platformDecoderFor(const QByteArray &charset);
