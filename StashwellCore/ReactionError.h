#pragma once

#include <QString>
#include <optional>
#include <utility>
#include <variant>

// The errors of the reactions feature, each with the sentence the user sees.
struct ReactionError {
    enum class Code {
        httpStatus,
        missingAPIKey,
        invalidResponse,
        unsafeURL,
        tooLarge,
        unsupportedAdvertisement,
        corruptStore,
    };

    Code code = Code::invalidResponse;
    // The HTTP status of `httpStatus`; it never appears in the sentence.
    int status = 0;

    static ReactionError httpStatus(int status) { return { Code::httpStatus, status }; }
    static ReactionError missingAPIKey() { return { Code::missingAPIKey, 0 }; }
    static ReactionError invalidResponse() { return { Code::invalidResponse, 0 }; }
    static ReactionError unsafeURL() { return { Code::unsafeURL, 0 }; }
    static ReactionError tooLarge() { return { Code::tooLarge, 0 }; }
    static ReactionError unsupportedAdvertisement() { return { Code::unsupportedAdvertisement, 0 }; }
    static ReactionError corruptStore() { return { Code::corruptStore, 0 }; }

    QString message() const;
    bool operator==(const ReactionError&) const = default;
};

// Why an operation of the reactions feature did not give its result: one of our own errors, or
// what the transport, the reply decoder or a cancellation reported, passed on unchanged.
struct ReactionFailure {
    enum class Kind { reaction, transport, decoding, cancelled };

    Kind kind = Kind::reaction;
    ReactionError error; // meaningful for `reaction`
    QString detail; // the transport's or decoder's own text; never holds an address

    static ReactionFailure reaction(ReactionError e) { return { Kind::reaction, e, {} }; }
    static ReactionFailure transport(QString text) { return { Kind::transport, {}, std::move(text) }; }
    static ReactionFailure decoding(QString text) { return { Kind::decoding, {}, std::move(text) }; }
    static ReactionFailure cancelled() { return { Kind::cancelled, {}, QStringLiteral("Cancelled.") }; }

    // The reaction error, when this is one.
    std::optional<ReactionError> reactionError() const
    {
        return kind == Kind::reaction ? std::optional(error) : std::nullopt;
    }
    bool isCancelled() const { return kind == Kind::cancelled; }
    // A reaction error's sentence, otherwise the reported text.
    QString message() const { return kind == Kind::reaction ? error.message() : detail; }
};

// A value or the failure that prevented it.
template <typename T> class ReactionResult {
public:
    ReactionResult(T value)
        : m_content(std::in_place_index<0>, std::move(value))
    {
    }
    ReactionResult(ReactionFailure failure)
        : m_content(std::in_place_index<1>, std::move(failure))
    {
    }
    ReactionResult(ReactionError error)
        : ReactionResult(ReactionFailure::reaction(error))
    {
    }

    bool ok() const { return m_content.index() == 0; }
    const T& value() const& { return std::get<0>(m_content); }
    T&& value() && { return std::get<0>(std::move(m_content)); }
    const ReactionFailure& failure() const { return std::get<1>(m_content); }

private:
    std::variant<T, ReactionFailure> m_content;
};
