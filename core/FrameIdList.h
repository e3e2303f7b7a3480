// SPDX-License-Identifier: GPL-3.0-or-later
// A list of frame ids (the frame log, the hex list) kept as runs of
// consecutive ids: a log whose frames follow one another costs nothing per
// row, and each break in the sequence 16 bytes. Reads like a vector; the
// oldest rows can be dropped (dropFront) without moving the others.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <iterator>

#include "FrameArchive.h"

namespace orvex {

class FrameIdList {
public:
    class const_iterator {
    public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = FrameId;
        using difference_type = std::ptrdiff_t;
        using pointer = const FrameId*;
        using reference = FrameId;

        const_iterator() = default;
        FrameId operator*() const;
        const_iterator& operator++();
        const_iterator operator++(int)
        {
            const_iterator before = *this;
            ++*this;
            return before;
        }
        bool operator==(const const_iterator& other) const { return m_row == other.m_row; }

    private:
        friend class FrameIdList;
        const_iterator(const FrameIdList* list, std::uint64_t row, std::size_t run)
            : m_list(list), m_row(row), m_run(run)
        {
        }
        const FrameIdList* m_list = nullptr;
        std::uint64_t m_row = 0; // counted as the list's runs count them
        std::size_t m_run = 0;   // the run holding m_row
    };
    using value_type = FrameId;

    std::size_t size() const { return static_cast<std::size_t>(m_end - m_first); }
    bool empty() const { return m_end == m_first; }
    FrameId operator[](std::size_t row) const;
    // Throws std::out_of_range past the end.
    FrameId at(std::size_t row) const;
    FrameId front() const { return (*this)[0]; }
    FrameId back() const { return m_runs.back().id + (m_end - 1 - m_runs.back().row); }

    void push_back(FrameId id);
    void clear();
    // Keeps the first `rows` rows; a longer size adds rows of id 0.
    void resize(std::size_t rows);
    // Drops the oldest `rows` rows (all of them when there are fewer). Only
    // clear() starts the count of rows again.
    void dropFront(std::size_t rows);

    const_iterator begin() const { return {this, m_first, 0}; }
    const_iterator end() const { return {this, m_end, m_runs.size()}; }

    // The rows dropped from the front since clear(): a view that shows the
    // list counts its rows from here.
    std::uint64_t droppedRows() const { return m_first; }
    // Every row pushed since clear() and not taken back by resize(), the
    // dropped ones included: where the next row stands.
    std::uint64_t rowsSinceClear() const { return m_end; }

    // The runs held, for memory figures.
    std::size_t runCount() const { return m_runs.size(); }

private:
    // Rows are counted from the first row since clear(), dropped ones
    // included, so dropping the oldest rows leaves the runs as they are.
    struct Run {
        std::uint64_t row; // the run's first row
        FrameId id;        // that row's id; the next rows hold the next ids
    };
    std::size_t runOf(std::uint64_t row) const;

    std::deque<Run> m_runs;
    std::uint64_t m_first = 0; // the oldest row kept
    std::uint64_t m_end = 0;   // one past the newest row
};

} // namespace orvex
