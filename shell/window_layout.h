#pragma once

// The main window around the view: the menu bar across the top, then a
// margin on every side of the view and of the status line below it.
constexpr int kWindowMargin = 5;
constexpr int kMenuBarHeight = 30;
constexpr int kStatusLineHeight = 25;

// What the window adds to the view when no program adds controls.
constexpr int kWindowExtraWidth = 2 * kWindowMargin;
constexpr int kWindowExtraHeight = kMenuBarHeight + 3 * kWindowMargin + kStatusLineHeight;
