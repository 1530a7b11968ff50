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
    return length == 0 || fwrite(bytes, 1, length, m_File) == length;
}

void* XMLTreeNode::operator new(size_t size) {
    return GetDefaultAllocator()->Alloc(size, g_XmlTreeDataTag);
}

void XMLTreeNode::operator delete(void* p) {
    GetDefaultAllocator()->Free(p);
}

XMLTreeNode::XMLTreeNode(const char* name) {
    m_Name.Assign(name);
}

XMLTreeNode::XMLTreeNode(const XMLTreeNode& other) {
    m_Name.Assign(other.m_Name.text);
    for (const auto& attribute : other.m_Attributes)
        AddAttribute(attribute.first.text, attribute.second.text);
    m_Data.Reserve(other.m_Data.GetCount());
    for (uint32_t i = 0; i < other.m_Data.GetCount(); ++i) AddData(other.m_Data[i].text);
    m_Children.Reserve(other.m_Children.GetCount());
    for (uint32_t i = 0; i < other.m_Children.GetCount(); ++i) AddChildCopy(other.m_Children[i]);
    ClearModified();
}

XMLTreeNode::~XMLTreeNode() {
    Clear();
    if (m_Parent) {
        // Searched from the end: a node is most often the newest child.
        XMLArray<XMLTreeNode*>& siblings = m_Parent->m_Children;
        for (uint32_t i = siblings.GetCount(); i-- > 0;) {
            if (siblings[i] == this) {
                siblings.RemoveAt(i);
                break;
            }
        }
        m_Parent->m_Modified = 1;
    }
    m_Name.Release();
}

void XMLTreeNode::Clear() {
    for (auto& attribute : m_Attributes) {
        const_cast<XMLTreeString&>(attribute.first).Release();
        attribute.second.Release();
    }
    m_Attributes.clear();
    for (uint32_t i = 0; i < m_Data.GetCount(); ++i) m_Data[i].Release();
    m_Data.Clear();
    // Children are detached first, so that each does not search this node's
    // array on its way out.
    for (uint32_t i = 0; i < m_Children.GetCount(); ++i) {
        m_Children[i]->m_Parent = nullptr;
        delete m_Children[i];
    }
    m_Children.Clear();
    m_Modified = 1;
}

XMLTreeNode* XMLTreeNode::CreateChild(const char* name) {
    XMLTreeNode* child = new XMLTreeNode(name);
    if (!child) return nullptr;
    if (!m_Children.Append(child)) {
        delete child;
        return nullptr;
    }
    child->m_Parent = this;
    m_Modified = 1;
    return child;
}

void XMLTreeNode::AddChild(XMLTreeNode* node) {
    if (!node) return;
    if (!m_Children.Append(node)) {
        // The node is owned from here on, even when it cannot be kept.
        node->m_Parent = nullptr;
        delete node;
        return;
    }
    node->m_Parent = this;
    m_Modified = 1;
}

void XMLTreeNode::AddChildCopy(const XMLTreeNode* node) {
    if (node) AddChild(new XMLTreeNode(*node));
}

void XMLTreeNode::AddAttribute(const char* name, const char* value) {
    if (!name || m_Attributes.find(name) != m_Attributes.end()) return;
    XMLTreeString key = {}, text = {};
    if (!key.Assign(name) || !text.Assign(value)) {
        key.Release();
        text.Release();
        return;
    }
    try {
        m_Attributes.emplace(key, text);
    } catch (const std::bad_alloc&) {
        key.Release();
        text.Release();
        return;
    }
    m_Modified = 1;
}

void XMLTreeNode::AddData(const char* text) {
    XMLTreeString piece = {};
    if (!piece.Assign(text ? text : "")) return;
    if (!m_Data.Append(piece)) {
        piece.Release();
        return;
    }
    m_Modified = 1;
}

const XMLTreeNode* XMLTreeNode::GetRoot() const {
    const XMLTreeNode* node = this;
    while (node->m_Parent) node = node->m_Parent;
    return node;
}

XMLTreeNode* XMLTreeNode::GetRoot() {
    return const_cast<XMLTreeNode*>(static_cast<const XMLTreeNode*>(this)->GetRoot());
}

void XMLTreeNode::ClearModified() {
    m_Modified = 0;
    for (uint32_t i = 0; i < m_Children.GetCount(); ++i) m_Children[i]->ClearModified();
}

XMLTree::XMLTree() : XMLTreeNode("$") {
    SetLastXmlError("", nullptr, 0);
}

XMLScopeHandler* XMLTree::XMLTreeHandler::BeginChild(const char* name, const char** attrNames,
                                                     const char** attrValues, uint32_t attrCount) {
    // "(null)" marks an element to leave out together with its content.
    if (CompareAsciiNoCase(name, "(null)") == 0) return new (std::nothrow) XMLDummyScopeHandler;
    XMLTreeNode* child = m_Node->CreateChild(name);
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

void XMLTree::XMLTreeHandler::CachedData(const char** pieces, uint32_t count) {
    for (uint32_t i = 0; i < count; ++i) m_Node->AddData(pieces[i]);
}

void XMLTreeMemReader::ReportError(const char* sourceName, int32_t line, const char* message) {
    SetLastXmlError(message, sourceName, line);
}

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
