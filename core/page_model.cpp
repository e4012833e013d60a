/*
 * Builds the learned weights into one constant table and hands out a reference.
 */
#include "page_model.h"

namespace kestrow {

namespace {

constexpr std::array<PageModel, kPageModels> kLearned = {{
#include "page_model_table.inc"
}};

}  // namespace

const std::array<PageModel, kPageModels>& LearnedPageModels() {
    return kLearned;
}

}  // namespace kestrow
