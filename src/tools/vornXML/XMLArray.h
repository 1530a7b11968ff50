#pragma once

#include <stddef.h>
#include <stdint.h>
#include <string.h>

namespace vorn {

// Grows the item block of an array to hold at least `needed` items of
// `itemSize` bytes, doubling from `firstCapacity`. Returns false and leaves the
// array as it was when the allocator has no memory.
bool GrowXmlArray(void** items, uint32_t* capacity, uint32_t needed, size_t itemSize,
                  uint32_t firstCapacity);
void FreeXmlArray(void* items);

// A growable array of trivially copyable items (pointers, string records,
// offsets) with its count, capacity and items, as the tree and the reader's
// scratch storage need. Not copyable: owners copy contents explicitly.
template <typename T>
class XMLArray {
public:
    XMLArray() = default;
    XMLArray(const XMLArray&) = delete;
    XMLArray& operator=(const XMLArray&) = delete;
    ~XMLArray() { FreeXmlArray(items_); }

    uint32_t GetCount() const { return count_; }
    uint32_t GetCapacity() const { return capacity_; }
    T* GetItems() { return items_; }
    const T* GetItems() const { return items_; }
    T& operator[](uint32_t i) { return items_[i]; }
    const T& operator[](uint32_t i) const { return items_[i]; }

    bool Reserve(uint32_t needed, uint32_t firstCapacity = 2) {
        if (needed <= capacity_) return true;
        return GrowXmlArray(reinterpret_cast<void**>(&items_), &capacity_, needed, sizeof(T),
                            firstCapacity);
    }
    bool Append(const T& item, uint32_t firstCapacity = 2) {
        if (count_ == capacity_ && !Reserve(count_ + 1, firstCapacity)) return false;
        items_[count_++] = item;
        return true;
    }
    // Removes the item at `index`, keeping the order of the rest.
    void RemoveAt(uint32_t index) {
        memmove(items_ + index, items_ + index + 1, (count_ - index - 1) * sizeof(T));
        --count_;
    }
    void SetCount(uint32_t count) { count_ = count; }
    void Clear() { count_ = 0; }

private:
    uint32_t count_ = 0;
    uint32_t capacity_ = 0;
    T* items_ = nullptr;
};

}  // namespace vorn
