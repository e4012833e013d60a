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

std::vector<const SourceFamily*> FamiliesOf(SourceKind kind, int fold) {
    std::vector<const SourceFamily*> families;
    for (const SourceFamily& f : kFamilies) {
        if (f.kind == kind && (fold < 0 || f.fold == fold)) {
            families.push_back(&f);
        }
    }
    return families;
}

std::string_view FoldName(int fold) {
    return fold == 0 ? "A" : fold == 1 ? "B" : "A and B";
}

int FoldNamed(std::string_view name) {
    if (name == "A" || name == "a") {
        return 0;
    }
    if (name == "B" || name == "b") {
        return 1;
    }
    if (name == "AB" || name == "ab") {
        return kBothFolds;
    }
    return -1;
}

}  // namespace kestrow::sources
