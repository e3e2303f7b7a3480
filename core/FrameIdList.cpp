// SPDX-License-Identifier: GPL-3.0-or-later
#include "FrameIdList.h"

#include <algorithm>
#include <stdexcept>

namespace orvex {

std::size_t FrameIdList::runOf(std::uint64_t row) const
{
    // The last run that starts at or before row; m_runs.front() always does.
    const auto after = std::upper_bound(m_runs.begin(), m_runs.end(), row,
                                        [](std::uint64_t r, const Run& run) { return r < run.row; });
    return static_cast<std::size_t>(after - m_runs.begin()) - 1;
}

FrameId FrameIdList::operator[](std::size_t row) const
{
    const std::uint64_t r = m_first + row;
    const Run& run = m_runs[runOf(r)];
    return run.id + (r - run.row);
}

FrameId FrameIdList::at(std::size_t row) const
{
    if (row >= size())
        throw std::out_of_range("FrameIdList row");
    return (*this)[row];
}

void FrameIdList::push_back(FrameId id)
{
    if (m_runs.empty() || m_end == m_first || back() + 1 != id)
        m_runs.push_back(Run{m_end, id});
    ++m_end;
}

void FrameIdList::clear()
{
    m_runs.clear();
    m_first = 0;
    m_end = 0;
}

void FrameIdList::resize(std::size_t rows)
{
    if (rows >= size()) {
        for (std::size_t k = size(); k < rows; ++k)
            push_back(0);
        return;
    }
    m_end = m_first + rows;
    if (rows == 0) {
        // The rows go on counting from here.
        m_runs.clear();
        return;
    }
    while (m_runs.back().row >= m_end)
        m_runs.pop_back();
}

void FrameIdList::dropFront(std::size_t rows)
{
    if (rows >= size()) {
        // Emptied from the front: the rows go on counting from here.
        m_runs.clear();
        m_first = m_end;
        return;
    }
    m_first += rows;
    // A run goes once the next one starts at or before the oldest row kept.
    while (m_runs.size() > 1 && m_runs[1].row <= m_first)
        m_runs.pop_front();
}

FrameId FrameIdList::const_iterator::operator*() const
{
    const Run& run = m_list->m_runs[m_run];
    return run.id + (m_row - run.row);
}

FrameIdList::const_iterator& FrameIdList::const_iterator::operator++()
{
    ++m_row;
    if (m_run + 1 < m_list->m_runs.size() && m_list->m_runs[m_run + 1].row <= m_row)
        ++m_run;
    return *this;
}

} // namespace orvex
