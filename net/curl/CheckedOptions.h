#pragma once

#include <QString>

#include <curl/curl.h>

#include <optional>

/// Sets an easy handle's options until libcurl refuses one, then remembers which: a
/// handle that libcurl did not take whole never goes out.
class CheckedOptions
{
public:
    explicit CheckedOptions(CURL *easy)
        : m_easy(easy)
    {
    }

    template<typename Value> void set(CURLoption option, Value value, const char *name)
    {
        if (m_failed)
            return;
        if (const CURLcode code = curl_easy_setopt(m_easy, option, value); code != CURLE_OK)
            m_failed = QString::fromLatin1(name) + QStringLiteral(": ")
                    + QString::fromLatin1(curl_easy_strerror(code));
    }

    /// The option libcurl refused, with its words; nothing while every one was taken.
    std::optional<QString> failed() const { return m_failed; }

private:
    CURL *m_easy;
    std::optional<QString> m_failed;
};

/// Sets @p option, named in the refusal by its own name.
#define VANTREL_SETOPT(options, option, value) (options).set(option, value, #option)
