#pragma once
// The parser events of a JSON file read as a tree value, for handlers that walk the file without
// building it whole: every scalar goes to Handler::scalar, and what a tree cannot hold (a number
// that is not finite, binary data) to Handler::invalid with the reason.
#include <cmath>
#include <utility>

#include <nlohmann/json.hpp>

namespace backend {

template <class Handler>
class ScalarEvents : public nlohmann::json_sax<nlohmann::json> {
public:
    bool null() override { return self().scalar(nullptr); }
    bool boolean(bool v) override { return self().scalar(v); }
    bool number_integer(number_integer_t v) override { return self().scalar(v); }
    bool number_unsigned(number_unsigned_t v) override { return self().scalar(v); }
    bool number_float(number_float_t v, const string_t&) override {
        if (!std::isfinite(v)) return self().invalid("a number in the value is not finite");
        return self().scalar(v);
    }
    bool string(string_t& v) override { return self().scalar(std::move(v)); }
    bool binary(binary_t&) override { return self().invalid("binary values cannot be stored"); }

private:
    Handler& self() { return static_cast<Handler&>(*this); }
};

}  // namespace backend
