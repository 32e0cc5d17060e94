#pragma once

#include <QByteArray>

#include <functional>

// The frames of the communication test: their lengths pass after pass and the packet
// of the write test frame.
namespace ComTestFrames {

constexpr int MaxLength = 249;
constexpr int MaxRandom = 248;
constexpr uint8_t Filler = 0xA5;

// The length of the next frame: `typed` limited to 1..249, then the step added when it
// is above 0, a result above 249 starting again at 1; with `random` a length of
// 1..248 drawn from `draw` (which gives 0..247).
int NextLength(int typed, int step, bool random, const std::function<int()> &draw);
// The service-command packet of a write test frame of `length` data bytes: the count
// byte length - 1 and that many filler bytes (sub-function 0 is the first data byte).
QByteArray WritePacket(int length);

} // namespace ComTestFrames
