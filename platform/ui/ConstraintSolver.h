#pragma once

namespace ui {

class View;

// Solves the constraint forms the screens use: an edge, centre or size of a view equal to an
// attribute of another view (times a multiplier, plus a constant) or to a constant. Each axis of a
// view is fixed by any two of its edges, size and centre; an axis with one fact keeps its current
// size.
class ConstraintSolver {
public:
    // Applies every active constraint in the tree and runs layoutSubviews where layout is due.
    static void layoutTree(View& root);

private:
    // Runs layoutSubviews top down (with a view's controller told before and after) and clears the
    // layout flags.
    static void runLayout(View& view);
};

}  // namespace ui
