#pragma once

#include <QIcon>

// The 51 key pictures of the terminal keyboard, drawn, indexed by key code (codes 21 to
// 32 and any unknown code show the undefined key).
namespace KeyPictures {
constexpr int Count = 51;
QIcon Picture(int keyCode);
} // namespace KeyPictures
