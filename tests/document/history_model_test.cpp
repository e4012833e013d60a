// The history list changes only the rows that a step changed.

#include <QCoreApplication>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include "editor_document.h"
#include "history_model.h"
#include "picture_operations.h"

namespace kestrow {
namespace {

// Drives a real document through apply, undo, redo and goToStep, and watches the list model built
// on it through signal spies. Row 0 stands for the state before any step, and step n for row n.
// The spies count from the start of each test, so a test that wants one action's dataChanged alone
// must first run the queued events and clear that spy.
class HistoryModelTest : public ::testing::Test {
  protected:
    QString row(int n) const { return model.index(n).data().toString(); }
    int current() const {
        // Stays -1 when no row is marked; with two marked, the check fails but the loop goes on
        // and the last one is returned.
        int found = -1;
        for (int n = 0; n < model.rowCount(); ++n) {
            if (model.index(n).data(HistoryModel::CurrentRole).toBool()) {
                EXPECT_EQ(found, -1) << "two current rows";
                found = n;
            }
        }
        return found;
    }
    void apply(const char* step) { document.apply(QString::fromLatin1(step), Invert); }

    // Members are built in this order: the model needs the document, and the spies need the model.
    EditorDocument document;
    HistoryModel model{document};
    QSignalSpy resets{&model, &QAbstractItemModel::modelReset};
    QSignalSpy inserted{&model, &QAbstractItemModel::rowsInserted};
    QSignalSpy removed{&model, &QAbstractItemModel::rowsRemoved};
    QSignalSpy changed{&model, &QAbstractItemModel::dataChanged};
};

TEST_F(HistoryModelTest, FirstRowSaysNothingIsOpen) {
    EXPECT_EQ(model.rowCount(), 1);
    EXPECT_TRUE(row(0).endsWith(QStringLiteral("(nothing open)")));
    EXPECT_EQ(current(), 0);
}

TEST_F(HistoryModelTest, EachStepTouchesOnlyItsRows) {
    apply("Invert");
    apply("Flip");
    ASSERT_EQ(inserted.count(), 2);
    // A rowsInserted record holds parent, first and last, so this is the second step's first row.
    EXPECT_EQ(inserted.at(1).at(1).toInt(), 2);
    EXPECT_EQ(inserted.at(1).at(2).toInt(), 2);
    EXPECT_EQ(current(), 2);
    EXPECT_TRUE(row(2).endsWith(QStringLiteral("Flip")));
    EXPECT_TRUE(row(2).startsWith(HistoryModel::kCurrentMark));

    QCoreApplication::processEvents();
    changed.clear();
    document.undo();
    // Read before events run: the mark must already have moved by then.
    EXPECT_EQ(current(), 1);
    QCoreApplication::processEvents();
    EXPECT_EQ(inserted.count(), 2);
    EXPECT_EQ(removed.count(), 0);
    // The mark moved: the row it left and the row it reached, nothing else.
    ASSERT_EQ(changed.count(), 2);
    EXPECT_EQ(changed.at(0).at(0).toModelIndex().row(), 2);
    EXPECT_EQ(changed.at(1).at(0).toModelIndex().row(), 1);

    // A new step where one was undone replaces it, even where its memory is reused.
    apply("Clear");
    ASSERT_EQ(removed.count(), 1);
    // Undo left row 1 current, so Clear drops Flip's row 2 and inserts its own there.
    EXPECT_EQ(removed.at(0).at(1).toInt(), 2);
    EXPECT_EQ(inserted.count(), 3);
    EXPECT_TRUE(row(2).endsWith(QStringLiteral("Clear")));
    EXPECT_EQ(resets.count(), 0);

    document.goToStep(0);
    EXPECT_EQ(current(), 0);
}

TEST_F(HistoryModelTest, AnUndoAndARedoInOneTurnRepaintNoRow) {
    apply("Invert");
    QCoreApplication::processEvents();
    changed.clear();
    document.undo();
    document.redo();
    QCoreApplication::processEvents();
    EXPECT_EQ(changed.count(), 0);
    EXPECT_EQ(current(), 1);
}

}  // namespace
}  // namespace kestrow
