// The line a drag paints between two pointer positions: both ends, no gap
// (each cell a neighbour of the one before, diagonals included) and no cell
// twice, whichever way it is drawn.
#include "mouse.h"

#include <gtest/gtest.h>

#include <stdlib.h>

#include <utility>
#include <vector>

namespace {

std::vector<std::pair<int, int>> line_cells;

void keep(int c, int r)
{
    line_cells.push_back({c, r});
}

TEST(Stroke, ALineBetweenTwoCellsHasNoGapsAndBothEnds)
{
    const int ends[][4] = {{0, 0, 0, 0}, {0, 0, 63, 0},  {5, 5, 5, -3}, {0, 0, 63, 39},
                           {63, 39, 0, 0}, {10, 3, 12, 30}, {-4, 2, 70, 9}, {30, 20, 29, 21}};
    for (const auto &e : ends) {
        SCOPED_TRACE(testing::Message() << e[0] << "," << e[1] << " to " << e[2] << "," << e[3]);
        line_cells.clear();
        cells_on_line(e[0], e[1], e[2], e[3], keep);
        ASSERT_FALSE(line_cells.empty());
        EXPECT_EQ(line_cells.front(), std::make_pair(e[0], e[1]));
        EXPECT_EQ(line_cells.back(), std::make_pair(e[2], e[3]));
        size_t longest = (size_t)std::max(abs(e[2] - e[0]), abs(e[3] - e[1])) + 1;
        EXPECT_EQ(line_cells.size(), longest) << "a cell twice, or one skipped";
        for (size_t i = 1; i < line_cells.size(); i++) {
            int dc = abs(line_cells[i].first - line_cells[i - 1].first);
            int dr = abs(line_cells[i].second - line_cells[i - 1].second);
            EXPECT_TRUE(dc <= 1 && dr <= 1 && dc + dr > 0) << "gap at step " << i;
        }
    }
}

} // namespace
