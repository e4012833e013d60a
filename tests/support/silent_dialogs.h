#pragma once

#include <memory>
#include <optional>

#include "dialogs/dialogs.h"

namespace kestrow::testing {

// Dialogs that show nothing and answer every question as a user who cancels would, for
// benchmarks and tools that build the window without anyone at it.
class SilentDialogs : public Dialogs {
  public:
    void messageBox(const QString&, const QString&, int) override {}
    QString openFileName(const QString&) override { return {}; }
    QString saveFileName(const QString&, const QString&) override { return {}; }
    SaveChoice askToSave(const QString&) override { return SaveChoice::Discard; }
    bool askToDiscard(const QString&) override { return true; }
    bool confirm(const QString&) override { return false; }
    std::optional<TextRequest> askText() override { return std::nullopt; }
    std::optional<CellGrid> importPicture(const ImportSource&) override { return std::nullopt; }
    std::unique_ptr<ProgressIndicator> progress(const QString&) override {
        struct Silent : ProgressIndicator {
            bool report(std::int64_t, std::int64_t) override { return true; }
        };
        return std::make_unique<Silent>();
    }
};

}  // namespace kestrow::testing
