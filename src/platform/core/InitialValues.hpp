#pragma once
// A copy of the fields a visitFields list names, taken when it is made, put back by restore().
// Made before main() runs (a namespace-scope constant beside the fields' own definitions), it holds
// the values the declarations give, so a reset never repeats them by hand.
#include <functional>
#include <vector>

namespace core {

class InitialValues {
public:
    // Fields has `template <class Visit> static void visitFields(Visit&&)` (see Fields.hpp).
    template <class Fields>
    static InitialValues of() {
        InitialValues values;
        Fields::visitFields([&values](const char*, auto& field) {
            values.m_restore.push_back([&field, initial = field] { field = initial; });
        });
        return values;
    }

    // Every field back to its copy. A container is assigned in place: a reference to it stays valid.
    void restore() const {
        for (const auto& put : m_restore) put();
    }

private:
    std::vector<std::function<void()>> m_restore;
};

}  // namespace core
