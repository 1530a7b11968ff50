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
    piece->next = pieces_;
    pieces_ = piece;
    ++pieceCount_;
}

void XMLCachedDataHandler::End() {
    if (pieceCount_) {
        Allocator* heap = GetDefaultAllocator();
        const char** pieces =
            static_cast<const char**>(heap->Alloc(pieceCount_ * sizeof(const char*), 0));
        if (pieces) {
            // The list is newest first, so the array is filled from its end.
            uint32_t slot = pieceCount_;
            for (Piece* p = pieces_; p; p = p->next) pieces[--slot] = p->text;
            CachedData(pieces, pieceCount_);
            heap->Free(pieces);
        }
    }
    FreePieces();
}

void XMLCachedDataHandler::FreePieces() {
    Allocator* heap = GetDefaultAllocator();
    while (pieces_) {
        Piece* next = pieces_->next;
        heap->Free(pieces_);
        pieces_ = next;
    }
    pieceCount_ = 0;
}

}  // namespace vorn
