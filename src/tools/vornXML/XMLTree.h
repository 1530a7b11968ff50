#pragma once

#include <stddef.h>
#include <stdint.h>
#include <stdio.h>

#include <map>
#include <new>

#include "vornXML/XMLArray.h"
#include "vornXML/XMLMemReader.h"
#include "vornXML/XMLReader.h"

namespace vorn {

// A text of the tree: names, attribute values and data pieces. Short texts
// live in blocks of the 8/16/32/64-byte pools, longer ones on the heap; a new
// text reuses the present block when it fits. The owner releases it.
struct XMLTreeString {
    char* text;
    // 32 bits rather than 16: a heap text (an attribute value, a CDATA
    // section) can be far longer than 64 KiB.
    uint32_t capacity;
    uint8_t pool;  // 0..3 for the pools, kHeapPool for the heap

    static constexpr uint8_t kHeapPool = 4;

    bool Assign(const char* value);  // null frees the block
    bool Assign(const char* value, size_t length);
    void Release();
    const char* Get() const { return text; }
};

// Orders attribute names byte by byte with ASCII letters folded to lower
// case; plain texts can be looked up without building a record.
struct XMLAttributeLess {
    using is_transparent = void;
    bool operator()(const XMLTreeString& a, const XMLTreeString& b) const;
    bool operator()(const char* a, const XMLTreeString& b) const;
    bool operator()(const XMLTreeString& a, const char* b) const;
};

// Map entries come from the runtime library's small-block pools.
template <typename T>
struct XMLPoolAllocator {
    using value_type = T;
    XMLPoolAllocator() = default;
    template <typename U>
    XMLPoolAllocator(const XMLPoolAllocator<U>&) {}
    T* allocate(size_t n);
    void deallocate(T* p, size_t n);
    template <typename U>
    bool operator==(const XMLPoolAllocator<U>&) const {
        return true;
    }
    template <typename U>
    bool operator!=(const XMLPoolAllocator<U>&) const {
        return false;
    }
};
void* AllocXmlPoolBlock(size_t size);
void FreeXmlPoolBlock(void* p, size_t size);
template <typename T>
T* XMLPoolAllocator<T>::allocate(size_t n) {
    void* p = AllocXmlPoolBlock(n * sizeof(T));
    if (!p) throw std::bad_alloc();  // caught where an attribute is added
    return static_cast<T*>(p);
}
template <typename T>
void XMLPoolAllocator<T>::deallocate(T* p, size_t n) {
    FreeXmlPoolBlock(p, n * sizeof(T));
}

using XMLAttributeMap = std::map<XMLTreeString, XMLTreeString, XMLAttributeLess,
                                 XMLPoolAllocator<std::pair<const XMLTreeString, XMLTreeString>>>;

// Where the writer sends its bytes.
class XMLStream {
public:
    virtual bool Write(const void* bytes, size_t length) = 0;
    virtual ~XMLStream() {}
};

// Writes to an open file stream of the C run-time, which it does not own.
class XMLFileStream : public XMLStream {
public:
    explicit XMLFileStream(FILE* file) : file_(file) {}
    bool Write(const void* bytes, size_t length) override;

private:
    FILE* file_;
};

class XMLTreeNode {
public:
    explicit XMLTreeNode(const char* name = nullptr);
    // A deep copy without a parent, its modified flags cleared.
    XMLTreeNode(const XMLTreeNode& other);
    XMLTreeNode& operator=(const XMLTreeNode&) = delete;
    // Destroys the subtree and unlinks the node from its parent.
    virtual ~XMLTreeNode();

    // Nodes are counted under the library's allocation tag.
    static void* operator new(size_t size);
    static void operator delete(void* p);

    XMLTreeNode* CreateChild(const char* name);
    void AddChild(XMLTreeNode* node);  // takes ownership
    void AddChildCopy(const XMLTreeNode* node);
    // The first value of an attribute wins; names are compared without case.
    void AddAttribute(const char* name, const char* value);
    void AddData(const char* text);
    void Clear();

    const char* GetName() const { return name_.text; }
    XMLTreeNode* GetParent() const { return parent_; }
    uint32_t GetChildCount() const { return children_.GetCount(); }
    XMLTreeNode* GetChild(uint32_t index) const { return children_[index]; }
    const XMLTreeNode* GetRoot() const;
    XMLTreeNode* GetRoot();
    uint32_t GetDataCount() const { return data_.GetCount(); }
    const char* GetData(uint32_t index) const { return data_[index].text; }
    const XMLAttributeMap& GetAttributes() const { return attributes_; }
    bool IsModified() const { return modified_ != 0; }
    void ClearModified();  // over the whole subtree

    XMLTreeNode* FindChild(const char* name) const;
    // "a/b" walks children; a "/" where a segment would begin restarts at
    // the root.
    XMLTreeNode* FindNode(const char* path) const;
    // The last segment of the path names an attribute of the node reached.
    const char* GetAttribute(const char* path) const;
    bool GetAttribute(const char* path, const char** value) const;
    const char* GetAttribute(const char* path, const char* defaultValue) const;
    bool GetAttributeInt(const char* path, int32_t* value) const;
    int32_t GetAttributeInt(const char* path, int32_t defaultValue) const;
    bool GetAttributeBool(const char* path, bool* value) const;
    bool GetAttributeBool(const char* path, bool defaultValue) const;

    // False as soon as a stream write fails; what was written stays.
    bool Write(XMLStream* stream, int level, bool compact) const;
    bool Save(FILE* file, int level, bool compact) const;

protected:
    XMLTreeNode* FindChild(const char* name, size_t length) const;
    const XMLTreeNode* WalkPath(const char* path, size_t length) const;

    XMLTreeNode* parent_ = nullptr;
    XMLTreeString name_ = {};
    XMLAttributeMap attributes_;
    XMLArray<XMLTreeString> data_;
    XMLArray<XMLTreeNode*> children_;
    uint8_t modified_ = 0;
};

// The document: a pseudo-root named "$" whose children are the top-level
// elements.
class XMLTree : public XMLTreeNode {
public:
    XMLTree();

    // Builds the tree from the reader's calls, one handler per open element.
    class XMLTreeHandler : public XMLCachedDataHandler {
    public:
        explicit XMLTreeHandler(XMLTreeNode* node) : node_(node) {}
        XMLScopeHandler* BeginChild(const char* name, const char** attrNames,
                                    const char** attrValues, uint32_t attrCount) override;
        void EndChild(XMLScopeHandler* child) override;
        void AbortChild(XMLScopeHandler* child) override;
        void CachedData(const char** pieces, uint32_t count) override;

    private:
        XMLTreeNode* node_;
    };
};

// Records syntax errors in the process-wide last-error record.
class XMLTreeMemReader : public XMLMemReader {
public:
    void ReportError(const char* sourceName, int32_t line, const char* message) override;
};

// A new tree owned by the caller, or null when the text is not a document
// (the reason of a syntax error is then in the last-error record).
XMLTree* ParseXmlTree(const void* bytes, uint32_t length);

}  // namespace vorn
