#pragma once

#include "Quillvox/Store/StoreError.h"

#include <optional>
#include <utility>
#include <variant>

namespace Quillvox {

// The answer of a store or journal operation that gives a value: the value, or the error that
// stopped it. Operations without a value answer std::optional<StoreError> (nothing = success).
template <typename T> class StoreResult {
public:
    StoreResult(T value)
        : m_content(std::move(value))
    {
    }
    StoreResult(StoreError error)
        : m_content(std::move(error))
    {
    }

    bool ok() const { return std::holds_alternative<T>(m_content); }
    explicit operator bool() const { return ok(); }
    const T& value() const { return std::get<T>(m_content); }
    T& value() { return std::get<T>(m_content); }
    const T& operator*() const { return value(); }
    const T* operator->() const { return &value(); }
    const StoreError& error() const { return std::get<StoreError>(m_content); }
    std::optional<StoreError> failure() const
    {
        return ok() ? std::nullopt : std::optional<StoreError>(error());
    }

private:
    std::variant<T, StoreError> m_content;
};

} // namespace Quillvox
