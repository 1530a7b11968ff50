#include "vornXML/XMLReader.h"

#include <stddef.h>
#include <string.h>

#include "vornSys/Allocator.h"

namespace vorn {

XMLCachedDataHandler::~XMLCachedDataHandler() {
    FreePieces();
}

void XMLCachedDataHandler::Data(const char* text) {
    size_t length = strlen(text);
    Piece* piece =
        static_cast<Piece*>(GetDefaultAllocator()->Alloc(offsetof(Piece, text) + length + 1, 0));
    // Out of memory is reported by the allocator; the piece is then lost.
    if (!piece) return;
    memcpy(piece->text, text, length + 1);
    piece->next = m_Pieces;
    m_Pieces = piece;
    ++m_PieceCount;
}

void XMLCachedDataHandler::End() {
    if (m_PieceCount) {
        Allocator* heap = GetDefaultAllocator();
        const char** pieces =
            static_cast<const char**>(heap->Alloc(m_PieceCount * sizeof(const char*), 0));
        if (pieces) {
            // The list is newest first, so the array is filled from its end.
            uint32_t slot = m_PieceCount;
            for (Piece* p = m_Pieces; p; p = p->next) pieces[--slot] = p->text;
            CachedData(pieces, m_PieceCount);
            heap->Free(pieces);
        }
    }
    FreePieces();
}

void XMLCachedDataHandler::FreePieces() {
    Allocator* heap = GetDefaultAllocator();
    while (m_Pieces) {
        Piece* next = m_Pieces->next;
        heap->Free(m_Pieces);
        m_Pieces = next;
    }
    m_PieceCount = 0;
}

}  // namespace vorn
