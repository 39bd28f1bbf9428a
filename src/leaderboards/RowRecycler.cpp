/*
 * Shows a long list with a small pool of row objects that are moved and refilled as the view
 * scrolls. setRows stores the count and the binder, sizes the content and calls refresh, which
 * update repeats each frame. refresh works out the rows in view, assigns each to a pool copy and
 * calls the binder just for copies whose row has changed. m_pool and m_bound run in parallel and
 * must grow together.
 */
#include "leaderboards/RowRecycler.hpp"

#include <algorithm>
#include <cmath>

#include "platform/engine/References.hpp"
#include "platform/engine/World.hpp"
#include "platform/engine/ui/RectTransform.hpp"

namespace leaderboards {

using engine::GameObject;
using engine::ui::RectTransform;

void RowRecycler::setRows(int count, Binder binder) {
    m_count = std::max(0, count);
    m_binder = std::move(binder);
    // Forgets what the copies show, so refresh binds them again even where the index stays the
    // same but the data behind it is new.
    std::fill(m_bound.begin(), m_bound.end(), -1);
    if (auto* own = gameObject().getComponent<RectTransform>()) {
        // There is no gap after the last row: 10 rows of 100 with a spacing of 6 give 10 * 106 - 6
        // = 1054.
        own->sizeDelta.y = m_count == 0 ? 0 : m_count * (rowHeight + spacing) - spacing;
    }
    if (auto* sv = view.get()) sv->setScrollOffset(0);
    refresh();
}

void RowRecycler::update() {
    refresh();
    if (auto* note = emptyNote.get()) {
        const bool show = m_count == 0 && !(loading && loading->activeInHierarchy());
        if (note->activeSelf() != show) note->setActive(show);
    }
}

void RowRecycler::visitReferences(engine::References& refs) {
    ENGINE_REFERENCES(refs, rowTemplate, view);
    refs.optional("emptyNote", emptyNote);
    refs.optional("loading", loading);
    refs.optional("m_pool", m_pool);
}

GameObject* RowRecycler::rowObjectFor(int index) const {
    for (std::size_t i = 0; i < m_pool.size(); ++i)
        if (m_bound[i] == index) return m_pool[i].get();
    return nullptr;
}

void RowRecycler::refresh() {
    const float step = rowHeight + spacing;
    float viewHeight = 0, offset = 0;
    if (auto* sv = view.get()) {
        viewHeight = sv->rectTransform().rect().h;
        offset = sv->scrollOffset();
    }
    // One copy per row that can be in view at once; row i always uses copy i % pool, so a scroll
    // by one row fills one copy again, not all of them.
    const int pool = std::min(m_count, static_cast<int>(std::ceil(viewHeight / step)) + 1);
    // With a step of 106, a view of 1000 and an offset of 530, the pool is 11 and the first row 5.
    // Near the end the clamp keeps the window full: of 1000 rows the first is at most 989.
    const int first = std::clamp(static_cast<int>(std::floor(offset / step)), 0, std::max(0, m_count - pool));
    auto* tpl = rowTemplate.get();
    // The pool grows but does not shrink; copies a shorter list has no use for are parked below.
    while (tpl && static_cast<int>(m_pool.size()) < pool) {
        GameObject& copy = gameObject().world().instantiate(*tpl, &gameObject());
        copy.setActive(false);
        m_pool.emplace_back(&copy);
        m_bound.push_back(-1);
    }
    // Rows 5 to 15 on a pool of 11 put row 11 on copy 0. One row further, row 16 takes copy 5,
    // which row 5 has just left. With no rows the loop is not entered, so there is no division by
    // a pool of 0.
    std::vector<int> shows(m_pool.size(), -1);
    for (int index = first; index < first + pool && index < m_count; ++index)
        if (static_cast<std::size_t>(index % pool) < shows.size()) shows[static_cast<std::size_t>(index % pool)] = index;
    for (std::size_t i = 0; i < m_pool.size(); ++i) {
        GameObject* row = m_pool[i].get();
        if (!row) continue;
        const int index = shows[i];
        if (index < 0) {
            if (row->activeSelf()) row->setActive(false);  // parked, never destroyed
            m_bound[i] = -1;
            continue;
        }
        if (auto* rt = row->getComponent<RectTransform>()) {
            rt->anchorMin = {0, 1};
            rt->anchorMax = {1, 1};
            rt->pivot = {0.5f, 1};
            rt->sizeDelta = {0, rowHeight};
            rt->anchoredPosition = {0, -static_cast<float>(index) * step};
        }
        if (!row->activeSelf()) row->setActive(true);
        if (m_bound[i] != index) {
            m_bound[i] = index;
            if (m_binder) m_binder(*row, index);
        }
    }
}

}  // namespace leaderboards
