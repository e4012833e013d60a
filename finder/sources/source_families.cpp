/*
 * Looks up rows of the constant table kFamilies by enumerator, by name, or by kind and fold,
 * handing out references and pointers into it that stay valid for the whole run, and turns folds
 * into names and back.
 */
#include "source_families.h"

namespace kestrow::sources {

const SourceFamily& FamilyOf(Family family) {
    for (const SourceFamily& f : kFamilies) {
        if (f.family == family) {
            return f;
        }
    }
    return kFamilies.front();  // every enumerator has its row
}

const SourceFamily* FamilyNamed(std::string_view name) {
    for (const SourceFamily& f : kFamilies) {
        if (f.name == name) {
            return &f;
        }
    }
    return nullptr;
}

bool InFold(const SourceFamily& family, int fold) {
    // With -1, rows of folds 0 and 1 pass and those of fold 2 do not. kBothFolds (3) is no row's
    // fold, so it matches nothing here.
    return fold < 0 ? family.fold < kFolds : family.fold == fold;
}

std::vector<const SourceFamily*> FamiliesOf(SourceKind kind, int fold) {
    std::vector<const SourceFamily*> families;
    for (const SourceFamily& f : kFamilies) {
        if (f.kind == kind && InFold(f, fold)) {
            families.push_back(&f);
        }
    }
    return families;
}

std::string_view FoldName(int fold) {
    return fold == 0 ? "A" : fold == 1 ? "B" : fold == kHeldOutFold ? "C" : "A and B";
}

int FoldNamed(std::string_view name) {
    if (name == "A" || name == "a") {
        return 0;
    }
    if (name == "B" || name == "b") {
        return 1;
    }
    if (name == "C" || name == "c") {
        return kHeldOutFold;
    }
    if (name == "AB" || name == "ab") {
        return kBothFolds;
    }
    // InFold reads -1 as A and B, so a caller must test for it before passing it on.
    return -1;
}

}  // namespace kestrow::sources
