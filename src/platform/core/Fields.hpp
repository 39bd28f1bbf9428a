#pragma once
// CORE_FIELDS(visit, a, b, c) calls visit once per field with its own name:
//   visit("a", a); visit("b", b); visit("c", c);
// One list of names describes a set of fields (a component's references, the game state's static
// fields), and everything that walks them (clone remap, scene check, reset) uses that list. Up to
// about 250 names per call.
#define CORE_FIELDS(visit, ...) __VA_OPT__(CORE_FIELDS_EXPAND(CORE_FIELDS_HELPER(visit, __VA_ARGS__)))
#define CORE_FIELDS_PARENS ()
#define CORE_FIELDS_EXPAND(...) CORE_FIELDS_EXPAND3(CORE_FIELDS_EXPAND3(CORE_FIELDS_EXPAND3(CORE_FIELDS_EXPAND3(__VA_ARGS__))))
#define CORE_FIELDS_EXPAND3(...) CORE_FIELDS_EXPAND2(CORE_FIELDS_EXPAND2(CORE_FIELDS_EXPAND2(CORE_FIELDS_EXPAND2(__VA_ARGS__))))
#define CORE_FIELDS_EXPAND2(...) CORE_FIELDS_EXPAND1(CORE_FIELDS_EXPAND1(CORE_FIELDS_EXPAND1(CORE_FIELDS_EXPAND1(__VA_ARGS__))))
#define CORE_FIELDS_EXPAND1(...) __VA_ARGS__
#define CORE_FIELDS_HELPER(visit, field, ...) \
    visit(#field, field);                     \
    __VA_OPT__(CORE_FIELDS_AGAIN CORE_FIELDS_PARENS(visit, __VA_ARGS__))
#define CORE_FIELDS_AGAIN() CORE_FIELDS_HELPER
