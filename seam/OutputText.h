#pragma once

#include <QString>

/// Where the request cycle writes: the whole output text, read and replaced as one string.
class OutputText
{
public:
    OutputText() = default;
    Q_DISABLE_COPY_MOVE(OutputText)
    virtual ~OutputText() = default;

    virtual QString text() const = 0;
    virtual void setText(const QString &text) = 0;
};

/// An output text that is just a string, for callers without a window.
class StringOutput final : public OutputText
{
public:
    StringOutput() = default;

    QString text() const override { return m_text; }
    void setText(const QString &text) override { m_text = text; }

private:
    QString m_text;
};
