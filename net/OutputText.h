#pragma once

#include <QString>

/// Where the request cycle writes: the whole output text, read and replaced as one string.
class OutputText
{
public:
    OutputText() = default;
    Q_DISABLE_COPY_MOVE(OutputText)
    virtual ~OutputText() = default;

    virtual QString Text() const = 0;
    virtual void SetText(const QString &text) = 0;
};

/// An output text that is just a string, for callers without a window.
class StringOutput final : public OutputText
{
public:
    StringOutput() = default;

    QString Text() const override { return m_text; }
    void SetText(const QString &text) override { m_text = text; }

private:
    QString m_text;
};
