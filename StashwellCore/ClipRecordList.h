#pragma once

#include "StashwellCore/ClipRecord.h"

#include <cstddef>
#include <memory>
#include <utility>
#include <vector>

// A list of history records that never changes once made, shared by whoever holds it: the store
// hands out its committed history as one, so that a reader (the chooser opening on the main
// thread among them) gets tens of thousands of records for the price of a reference count, and
// walks them without holding the store's lock. A change to the history makes a new list; a list
// already handed out keeps what it held.
class ClipRecordList {
public:
    using value_type = ClipRecord;
    using const_iterator = std::vector<ClipRecord>::const_iterator;
    using iterator = const_iterator;
    using size_type = std::size_t;

    ClipRecordList()
        : ClipRecordList(std::vector<ClipRecord> {})
    {
    }
    explicit ClipRecordList(std::vector<ClipRecord> records)
        : m_records(std::make_shared<const std::vector<ClipRecord>>(std::move(records)))
    {
    }

    const_iterator begin() const { return m_records->begin(); }
    const_iterator end() const { return m_records->end(); }
    const_iterator cbegin() const { return m_records->cbegin(); }
    const_iterator cend() const { return m_records->cend(); }
    std::size_t size() const { return m_records->size(); }
    bool empty() const { return m_records->empty(); }
    const ClipRecord& operator[](std::size_t index) const { return (*m_records)[index]; }
    const ClipRecord& at(std::size_t index) const { return m_records->at(index); }
    const ClipRecord& front() const { return m_records->front(); }
    const ClipRecord& back() const { return m_records->back(); }

    const std::vector<ClipRecord>& vector() const { return *m_records; }
    operator const std::vector<ClipRecord>&() const { return *m_records; }

    // The same records in the same order; two handles on one list compare without a walk.
    friend bool operator==(const ClipRecordList& a, const ClipRecordList& b)
    {
        return a.m_records == b.m_records || *a.m_records == *b.m_records;
    }
    friend bool operator==(const ClipRecordList& a, const std::vector<ClipRecord>& b)
    {
        return *a.m_records == b;
    }

private:
    std::shared_ptr<const std::vector<ClipRecord>> m_records;
};
