#include "page_model.h"

namespace kestrow {

namespace {

constexpr PageModel kLearned = {
#include "page_model_table.inc"
};

}  // namespace

const PageModel& LearnedPageModel() {
    return kLearned;
}

}  // namespace kestrow
