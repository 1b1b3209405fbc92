// The BOS link index in its least form: an empty index.
#include "core/search/boslink_min.h"

#include <cstring>

#include "core/dbfiles/dict.h"
#include "core/runtime/handle.h"

namespace {

// Supplies an index that never holds an entry. Creation hands one table of stub operations to
// CoreHandleCreate, so lookups and moves have no stored data behind them, and GetWord answers the
// after-the-end status each time.
u32 EmptyGetWord(DCObject_t*, DictWord_t* word) {
    if (word) {
        // The record is cleared before its status is set, as clearing afterwards would wipe the
        // status. With a null record only the return value reports it.
        std::memset(word, 0, sizeof *word);
        word->status = DC_STATUS_AFTER;
    }
    return DC_STATUS_AFTER;
}

DCObject_t Template() {
    DCObject_t t{};
    t.Activate = CoreEmptyOp<decltype(t.Activate)>();
    t.DeActivate = CoreEmptyOp<decltype(t.DeActivate)>();
    t.Destroy = CoreEmptyOp<decltype(t.Destroy)>();
    t.SetPattern = CoreEmptyOp<decltype(t.SetPattern)>();
    t.Locate = CoreEmptyOp<decltype(t.Locate)>();
    t.First = CoreEmptyOp<decltype(t.First)>();
    t.Last = CoreEmptyOp<decltype(t.Last)>();
    t.Next = CoreEmptyOp<decltype(t.Next)>();
    t.Prev = CoreEmptyOp<decltype(t.Prev)>();
    t.GetWord = EmptyGetWord;
    t.PositionRE = CoreZeroOp<decltype(t.PositionRE)>();
    t.SetReadAhead = CoreEmptyOp<decltype(t.SetReadAhead)>();
    t.GetPostings = CoreZeroOp<decltype(t.GetPostings)>();
    t.Extension = CoreZeroOp<decltype(t.Extension)>();
    t.CollectWords = CoreZeroOp<decltype(t.CollectWords)>();
    return t;
}

}  // namespace

mmHandle BOSLinkIndexCreate(ConfigObject_t*, RecordExtractorObject_t*) {
    // Built on the first call and shared by later ones, as neither argument affects it.
    static const DCObject_t kTemplate = Template();
    DCObject_t* index = nullptr;
    return CoreHandleCreate(&index, kTemplate, 1);
}
