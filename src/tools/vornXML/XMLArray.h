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
    ~XMLArray() { FreeXmlArray(m_Items); }

    uint32_t GetCount() const { return m_Count; }
    uint32_t GetCapacity() const { return m_Capacity; }
    T* GetItems() { return m_Items; }
    const T* GetItems() const { return m_Items; }
    T& operator[](uint32_t i) { return m_Items[i]; }
    const T& operator[](uint32_t i) const { return m_Items[i]; }

    bool Reserve(uint32_t needed, uint32_t firstCapacity = 2) {
        if (needed <= m_Capacity) return true;
        return GrowXmlArray(reinterpret_cast<void**>(&m_Items), &m_Capacity, needed, sizeof(T),
                            firstCapacity);
    }
    bool Append(const T& item, uint32_t firstCapacity = 2) {
        if (m_Count == m_Capacity && !Reserve(m_Count + 1, firstCapacity)) return false;
        m_Items[m_Count++] = item;
        return true;
    }
    // Removes the item at `index`, keeping the order of the rest.
    void RemoveAt(uint32_t index) {
        memmove(m_Items + index, m_Items + index + 1, (m_Count - index - 1) * sizeof(T));
        --m_Count;
    }
    void SetCount(uint32_t count) { m_Count = count; }
    void Clear() { m_Count = 0; }

private:
    uint32_t m_Count = 0;
    uint32_t m_Capacity = 0;
    T* m_Items = nullptr;
};

}  // namespace vorn
