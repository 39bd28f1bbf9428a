#pragma once
// A long list of rows under a scroll view, drawn with only as many row objects as the view can
// show. The rows are copies of one template, stacked top-down at a fixed height; as the view
// scrolls, the copies move to the rows now in view and are filled again by the binder. A board of
// 1000 rows therefore costs a dozen row objects, however far it is scrolled.
#include <functional>

#include "platform/engine/Object.hpp"
#include "platform/engine/ui/ScrollView.hpp"

namespace leaderboards {

class RowRecycler : public engine::Cloneable<RowRecycler> {
public:
    // Fills a row object with the row at an index.
    using Binder = std::function<void(engine::GameObject& row, int index)>;

    engine::ObjectRef rowTemplate;         // the row's template (a template object)
    engine::Ref<engine::ui::ScrollView> view;  // the scroll view whose content this object is
    float rowHeight = 100;
    float spacing = 6;
    // Optional: shown while there is no row and `loading` (when set) is not shown.
    engine::ObjectRef emptyNote, loading;

    // The number of rows and how to fill one; the view returns to the top.
    void setRows(int count, Binder binder);
    void clear() { setRows(0, {}); }
    int rowCount() const { return m_count; }
    // The row objects, in use or parked (for tests: the copies that exist).
    const std::vector<engine::ObjectRef>& rowObjects() const { return m_pool; }
    // The row object showing index, or nullptr when that row is not in view.
    engine::GameObject* rowObjectFor(int index) const;
    // Brings the copies in line with the scroll position (also done every frame).
    void refresh();

    void update() override;
    void visitReferences(engine::References& refs) override;

private:
    int m_count = 0;
    Binder m_binder;
    std::vector<engine::ObjectRef> m_pool;
    std::vector<int> m_bound;  // index each pool copy shows (-1: parked)
};

}  // namespace leaderboards
