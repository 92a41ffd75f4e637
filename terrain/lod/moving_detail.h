#pragma once

// The choices of the Terrain > Detail while moving menu: the screen error
// the moving frames may show, in pixels. Each still keeps within the
// frame's triangle budget.
struct MovingDetailChoice {
  const char* label;
  double tolerance;
};

constexpr MovingDetailChoice kMovingDetails[] = {{"Fine", 0.5}, {"Normal", 1.0}, {"Fast", 2.0}};
constexpr int kMovingDetailCount = sizeof kMovingDetails / sizeof kMovingDetails[0];

// The status line while the budget holds the moving frames' detail below
// the choice.
constexpr const char* kDetailReducedText = "Detail reduced while moving";
