#pragma once

// Fields of the packet payload records: each field has a getter named after it and a setter named "set" plus
// the field's name, and an initial value. The macro leaves the class in its private section, so fields come
// last in a class.

// clang-format off
#define TVSDK_FIELD(Type, name, Name, initial)                                                                         \
public:                                                                                                                \
    Type name() const { return m_##name; }                                                                             \
    void set##Name(const Type &value) { m_##name = value; }                                                            \
                                                                                                                       \
private:                                                                                                               \
    Type m_##name = initial;

// The same, with a getter that returns a constant reference.
#define TVSDK_FIELD_REF(Type, name, Name, initial)                                                                     \
public:                                                                                                                \
    const Type &name() const { return m_##name; }                                                                      \
    void set##Name(const Type &value) { m_##name = value; }                                                            \
                                                                                                                       \
private:                                                                                                               \
    Type m_##name = initial;
// clang-format on
