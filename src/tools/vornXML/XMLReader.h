#pragma once

#include <stdint.h>

namespace vorn {

// One handler stands for one open element (or for the document). The reader
// calls BeginChild on the parent, then Begin, Data and the nested calls on the
// child's handler, then End on it and EndChild on the parent. On a syntax
// error every open level gets AbortChild instead of End/EndChild.
class XMLScopeHandler {
public:
    // The arrays hold NUL-terminated strings in document order, duplicates
    // included; they live only until the call returns.
    virtual XMLScopeHandler* BeginChild(const char* name, const char** attrNames,
                                        const char** attrValues, uint32_t attrCount) = 0;
    virtual void EndChild(XMLScopeHandler* child) = 0;
    virtual void AbortChild(XMLScopeHandler* child) = 0;
    virtual void Begin() {}
    // One word, or one whole CDATA section; the text lives only for the call.
    virtual void Data(const char* text) { (void)text; }
    virtual void End() {}
    virtual ~XMLScopeHandler() {}
};

// Swallows a whole subtree: it is its own handler for every child.
class XMLDummyScopeHandler : public XMLScopeHandler {
public:
    XMLScopeHandler* BeginChild(const char*, const char**, const char**, uint32_t) override {
        return this;
    }
    void EndChild(XMLScopeHandler*) override {}
    void AbortChild(XMLScopeHandler*) override {}
};

// Collects the data pieces of its element and hands them over together, in
// document order, when the element ends.
class XMLCachedDataHandler : public XMLScopeHandler {
public:
    XMLCachedDataHandler() = default;
    XMLCachedDataHandler(const XMLCachedDataHandler&) = delete;
    XMLCachedDataHandler& operator=(const XMLCachedDataHandler&) = delete;
    ~XMLCachedDataHandler() override;

    void Data(const char* text) override;
    void End() override;
    virtual void CachedData(const char** pieces, uint32_t count) = 0;

private:
    struct Piece {
        Piece* next;
        char text[1];
    };
    void FreePieces();

    Piece* pieces_ = nullptr;  // newest first
    uint32_t pieceCount_ = 0;
};

}  // namespace vorn
