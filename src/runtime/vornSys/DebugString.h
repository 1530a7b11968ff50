// A small reference-counted 8-bit string. Representations come from the
// fixed-block pools; all empty strings share one static representation.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vorn {

class DebugString {
public:
    DebugString();
    DebugString(const char* text);  // NOLINT: implicit on purpose, like a C string
    DebugString(const char* text, size_t length);
    DebugString(const DebugString& other);
    DebugString& operator=(const DebugString& other);
    ~DebugString();

    void Assign(const char* text, size_t length);
    const char* c_str() const;
    uint32_t length() const;
    bool empty() const { return length() == 0; }
    uint16_t GetRefCount() const;
    bool SharesWith(const DebugString& other) const { return rep_ == other.rep_; }

    bool operator==(const char* text) const;

    // length + this many bytes is what a representation takes from its pool.
    static constexpr size_t kRepOverhead = 7;

private:
    struct Rep {
        uint32_t length;
        uint16_t refs;
        char text[2];  // length characters and a NUL follow the count
    };

    static Rep* EmptyRep();
    static Rep* MakeRep(const char* text, size_t length);
    static char* TextOf(Rep* rep);
    void Release();
    void AttachCopyOf(Rep* rep);

    Rep* rep_;
};

}  // namespace vorn
