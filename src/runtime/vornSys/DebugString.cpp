// Reference-counted strings with pooled representations.
#include "vornSys/DebugString.h"

#include <cstddef>
#include <cstring>

#include "vornSys/Allocator.h"

namespace vorn {

namespace {

// Highest value the 16-bit count can hold. AttachCopyOf stops sharing there, because wrapping to 0
// would free the text under its other holders.
constexpr uint16_t kMaxRefs = 0xFFFF;

}  // namespace

DebugString::Rep* DebugString::EmptyRep() {
    // Constant-initialised and never counted: shared by every empty string in
    // any thread without touching it.
    static Rep empty = {0, 0, {'\0', '\0'}};
    return &empty;
}

char* DebugString::TextOf(Rep* rep) {
    static_assert(offsetof(Rep, text) == 6, "length and count take the first six bytes");
    return reinterpret_cast<char*>(rep) + offsetof(Rep, text);
}

// Takes length + 7 bytes: six for the two counts, then the text and a NUL, so "abc" needs 10.
// Null, empty or oversized text yields the shared empty representation.
DebugString::Rep* DebugString::MakeRep(const char* text, size_t length) {
    if (text == nullptr || length == 0 || length > 0x7FFFFFFF - kRepOverhead) return EmptyRep();
    size_t bytes = length + kRepOverhead;
    Rep* rep = static_cast<Rep*>(GetFixedAllocator(bytes)->Alloc(bytes, kTagDebug));
    if (rep == nullptr) return EmptyRep();  // out of memory: the text is lost, never the program
    rep->length = static_cast<uint32_t>(length);
    rep->refs = 1;
    char* chars = TextOf(rep);
    std::memcpy(chars, text, length);
    chars[length] = '\0';
    return rep;
}

// Overwrites rep_ without releasing it, so the caller must have emptied or saved the old pointer
// first.
void DebugString::AttachCopyOf(Rep* rep) {
    if (rep == EmptyRep()) {
        rep_ = rep;
    } else if (rep->refs == kMaxRefs) {
        // The 16-bit count would wrap: this copy gets a representation of its own.
        rep_ = MakeRep(TextOf(rep), rep->length);
    } else {
        ++rep->refs;
        rep_ = rep;
    }
}

void DebugString::Release() {
    Rep* rep = rep_;
    rep_ = EmptyRep();
    if (rep == EmptyRep()) return;
    // The size computed here must equal the one in MakeRep, since it selects the pool the block
    // goes back to.
    if (--rep->refs == 0) GetFixedAllocator(rep->length + kRepOverhead)->Free(rep);
}

DebugString::DebugString() : rep_(EmptyRep()) {}

DebugString::DebugString(const char* text)
    : rep_(MakeRep(text, text != nullptr ? std::strlen(text) : 0)) {}

DebugString::DebugString(const char* text, size_t length) : rep_(MakeRep(text, length)) {}

DebugString::DebugString(const DebugString& other) : rep_(EmptyRep()) {
    AttachCopyOf(other.rep_);
}

DebugString& DebugString::operator=(const DebugString& other) {
    if (other.rep_ == rep_) return *this;
    Rep* old = rep_;
    // The new reference is taken before the old one is dropped. Release works on rep_, so the old
    // pointer is put back for that call.
    AttachCopyOf(other.rep_);
    Rep* fresh = rep_;
    rep_ = old;
    Release();
    rep_ = fresh;
    return *this;
}

DebugString::~DebugString() {
    Release();
}

void DebugString::Assign(const char* text, size_t length) {
    // Copied before Release, so text may point into this string's own characters.
    Rep* fresh = MakeRep(text, length);
    Release();
    rep_ = fresh;
}

const char* DebugString::c_str() const {
    return TextOf(rep_);
}

uint32_t DebugString::length() const {
    return rep_->length;
}

uint16_t DebugString::GetRefCount() const {
    return rep_->refs;
}

// Null equals nothing, not even an empty string. A string holding an embedded NUL never matches,
// because strlen stops short of it.
bool DebugString::operator==(const char* text) const {
    return text != nullptr && std::strlen(text) == rep_->length &&
           std::memcmp(TextOf(rep_), text, rep_->length) == 0;
}

}  // namespace vorn
