#pragma once

// The light grey every view is cleared to: a GL colour level, and the byte
// a frame of an 8-bit display reads back for it.
constexpr float kClearGrey = 0.65f;
constexpr unsigned char kClearGreyByte = static_cast<unsigned char>(kClearGrey * 255.0f + 0.5f);
