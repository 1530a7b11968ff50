/*
 * Holds XML as a tree of nodes that own their names, attributes, text pieces and children.
 * ParseXmlTree runs a reader whose handler turns begun elements into child nodes, gives each a
 * handler of its own, and adds text pieces as they arrive. Strings are plain records without
 * automatic cleanup, so the node that holds one must release it by hand, as Clear does. Edits
 * raise a flag on the node they touch, not on its ancestors, and ClearModified lowers it for a
 * whole subtree.
 */
#include "vornXML/XMLTree.h"

#include <new>
#include <string.h>

#include "vornSys/Allocator.h"
#include "vornSys/AsciiCase.h"

namespace vorn {

namespace {

const int g_XmlTreeDataTag = RegisterTag("XMLTree Data");

constexpr uint32_t kPoolBlockSizes[4] = {8, 16, 32, 64};

Allocator* GetStringPool(uint8_t index) {
    // Kept for the life of the program, like the pools themselves.
    static Allocator* s_Pools[4];
    if (!s_Pools[index]) s_Pools[index] = GetFixedAllocator(kPoolBlockSizes[index]);
    return s_Pools[index];
}

}  // namespace

bool XMLTreeString::Assign(const char* value) {
    if (!value) {
        Release();
        return true;
    }
    return Assign(value, strlen(value));
}

// The old block is kept whenever the new text fits, so capacity counts the whole block and not the
// text. A fresh pool block is strictly larger than needed: 6 characters need 7 bytes and take 8, 7
// characters need 8 and take 16, 63 need 64 and go to the heap. When allocation fails the old text
// is already gone and the string is null.
bool XMLTreeString::Assign(const char* value, size_t length) {
    size_t needed = length + 1;
    if (!text || needed > capacity) {
        Release();
        uint8_t index = 0;
        while (index < 4 && kPoolBlockSizes[index] <= needed) ++index;
        void* block;
        size_t size;
        if (index < 4) {
            size = kPoolBlockSizes[index];
            block = GetStringPool(index)->Alloc(size, g_XmlTreeDataTag);
        } else {
            size = needed;
            block = needed <= UINT32_MAX ? GetDefaultAllocator()->Alloc(size, g_XmlTreeDataTag)
                                         : nullptr;
        }
        if (!block) return false;
        text = static_cast<char*>(block);
        capacity = static_cast<uint32_t>(size);
        pool = index < 4 ? index : kHeapPool;
    }
    // The value may lie inside this string's own text. It then fits the present capacity, so the
    // block was not released and only the overlap needs care.
    memmove(text, value, length);
    text[length] = 0;
    return true;
}

void XMLTreeString::Release() {
    if (text) {
        if (pool < 4)
            GetStringPool(pool)->Free(text);
        else
            GetDefaultAllocator()->Free(text);
    }
    text = nullptr;
    capacity = 0;
    pool = 0;
}

// The ordering ignores ASCII case, so "Id" and "ID" are one attribute. The mixed overloads below
// compare a stored name with a plain C string, so a lookup need not build a key.
bool XMLAttributeLess::operator()(const XMLTreeString& a, const XMLTreeString& b) const {
    return CompareAsciiNoCase(a.text, b.text) < 0;
}
bool XMLAttributeLess::operator()(const char* a, const XMLTreeString& b) const {
    return CompareAsciiNoCase(a, b.text) < 0;
}
bool XMLAttributeLess::operator()(const XMLTreeString& a, const char* b) const {
    return CompareAsciiNoCase(a.text, b) < 0;
}

void* AllocXmlPoolBlock(size_t size) {
    return GetFixedAllocator(size)->Alloc(size, g_XmlTreeDataTag);
}

void FreeXmlPoolBlock(void* p, size_t size) {
    GetFixedAllocator(size)->Free(p);
}

bool XMLFileStream::Write(const void* bytes, size_t length) {
    return length == 0 || fwrite(bytes, 1, length, file_) == length;
}

void* XMLTreeNode::operator new(size_t size) {
    return GetDefaultAllocator()->Alloc(size, g_XmlTreeDataTag);
}

void XMLTreeNode::operator delete(void* p) {
    GetDefaultAllocator()->Free(p);
}

XMLTreeNode::XMLTreeNode(const char* name) {
    name_.Assign(name);
}

XMLTreeNode::XMLTreeNode(const XMLTreeNode& other) {
    name_.Assign(other.name_.text);
    for (const auto& attribute : other.attributes_)
        AddAttribute(attribute.first.text, attribute.second.text);
    data_.Reserve(other.data_.GetCount());
    for (uint32_t i = 0; i < other.data_.GetCount(); ++i) AddData(other.data_[i].text);
    children_.Reserve(other.children_.GetCount());
    for (uint32_t i = 0; i < other.children_.GetCount(); ++i) AddChildCopy(other.children_[i]);
    ClearModified();
}

// Deleting a child directly also removes it from the tree: it takes itself out of the parent's
// array and marks the parent modified.
XMLTreeNode::~XMLTreeNode() {
    Clear();
    if (parent_) {
        // Searched from the end: a node is most often the newest child.
        XMLArray<XMLTreeNode*>& siblings = parent_->children_;
        for (uint32_t i = siblings.GetCount(); i-- > 0;) {
            if (siblings[i] == this) {
                siblings.RemoveAt(i);
                break;
            }
        }
        parent_->modified_ = 1;
    }
    name_.Release();
}

void XMLTreeNode::Clear() {
    for (auto& attribute : attributes_) {
        // Map keys are const, hence the cast. Releasing them spoils the map's order, so nothing
        // may look up an entry before the clear() below.
        const_cast<XMLTreeString&>(attribute.first).Release();
        attribute.second.Release();
    }
    attributes_.clear();
    for (uint32_t i = 0; i < data_.GetCount(); ++i) data_[i].Release();
    data_.Clear();
    // Children are detached first, so that each does not search this node's
    // array on its way out.
    for (uint32_t i = 0; i < children_.GetCount(); ++i) {
        // Left attached, the child would also call RemoveAt on this array in mid-loop, and the
        // next child would slide into the slot just passed and be skipped.
        children_[i]->parent_ = nullptr;
        delete children_[i];
    }
    children_.Clear();
    modified_ = 1;
}

XMLTreeNode* XMLTreeNode::CreateChild(const char* name) {
    XMLTreeNode* child = new XMLTreeNode(name);
    if (!child) return nullptr;
    if (!children_.Append(child)) {
        delete child;
        return nullptr;
    }
    child->parent_ = this;
    modified_ = 1;
    return child;
}

// The node must not still be listed under another parent, because this only appends it and
// overwrites parent_; the former parent would keep its pointer.
void XMLTreeNode::AddChild(XMLTreeNode* node) {
    if (!node) return;
    if (!children_.Append(node)) {
        // The node is owned from here on, even when it cannot be kept.
        node->parent_ = nullptr;
        delete node;
        return;
    }
    node->parent_ = this;
    modified_ = 1;
}

void XMLTreeNode::AddChildCopy(const XMLTreeNode* node) {
    if (node) AddChild(new XMLTreeNode(*node));
}

void XMLTreeNode::AddAttribute(const char* name, const char* value) {
    // The first value given for a name wins. Checking here also means that emplace does insert,
    // since a refused duplicate would leave the two new buffers without an owner.
    if (!name || attributes_.find(name) != attributes_.end()) return;
    XMLTreeString key = {}, text = {};
    if (!key.Assign(name) || !text.Assign(value)) {
        key.Release();
        text.Release();
        return;
    }
    try {
        // The map's copies take over both buffers, so the locals are released only when insertion
        // throws.
        attributes_.emplace(key, text);
    } catch (const std::bad_alloc&) {
        key.Release();
        text.Release();
        return;
    }
    modified_ = 1;
}

void XMLTreeNode::AddData(const char* text) {
    XMLTreeString piece = {};
    if (!piece.Assign(text ? text : "")) return;
    if (!data_.Append(piece)) {
        piece.Release();
        return;
    }
    modified_ = 1;
}

const XMLTreeNode* XMLTreeNode::GetRoot() const {
    const XMLTreeNode* node = this;
    while (node->parent_) node = node->parent_;
    return node;
}

XMLTreeNode* XMLTreeNode::GetRoot() {
    return const_cast<XMLTreeNode*>(static_cast<const XMLTreeNode*>(this)->GetRoot());
}

void XMLTreeNode::ClearModified() {
    modified_ = 0;
    for (uint32_t i = 0; i < children_.GetCount(); ++i) children_[i]->ClearModified();
}

XMLTree::XMLTree() : XMLTreeNode("$") {
    SetLastXmlError("", nullptr, 0);
}

XMLScopeHandler* XMLTree::XMLTreeHandler::BeginChild(const char* name, const char** attrNames,
                                                     const char** attrValues, uint32_t attrCount) {
    // "(null)" marks an element to leave out together with its content.
    if (CompareAsciiNoCase(name, "(null)") == 0) return new (std::nothrow) XMLDummyScopeHandler;
    XMLTreeNode* child = node_->CreateChild(name);
    if (!child) return nullptr;
    for (uint32_t i = 0; i < attrCount; ++i) child->AddAttribute(attrNames[i], attrValues[i]);
    return new (std::nothrow) XMLTreeHandler(child);
}

void XMLTree::XMLTreeHandler::EndChild(XMLScopeHandler* child) {
    delete child;
}

void XMLTree::XMLTreeHandler::AbortChild(XMLScopeHandler* child) {
    delete child;
}

// The pieces are freed once this returns, so AddData has to make its own copies.
void XMLTree::XMLTreeHandler::CachedData(const char** pieces, uint32_t count) {
    for (uint32_t i = 0; i < count; ++i) node_->AddData(pieces[i]);
}

void XMLTreeMemReader::ReportError(const char* sourceName, int32_t line, const char* message) {
    SetLastXmlError(message, sourceName, line);
}

// The caller owns the returned tree; on a parse failure the half-built one is deleted. A null
// buffer returns before the last error is cleared, so an older message stays in place.
XMLTree* ParseXmlTree(const void* bytes, uint32_t length) {
    if (!bytes) return nullptr;
    XMLTree* tree = new XMLTree;
    if (!tree) return nullptr;
    SetLastXmlError("", nullptr, 0);
    XMLTreeMemReader reader;
    XMLTree::XMLTreeHandler handler(tree);
    if (!reader.Parse(&handler, bytes, length)) {
        delete tree;
        return nullptr;
    }
    tree->ClearModified();
    return tree;
}

}  // namespace vorn
