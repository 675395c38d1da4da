#pragma once
// Windows that fit their screen: at a small screen or a large scaling (a 1280x800 screen at
// 200 % leaves 640x400) a window keeps every control in reach, its size bounded by the
// screen and its controls in a scroll area when they need more room than the screen has.

#include <QSize>

class QWidget;

namespace vc::ui {

// Room kept free around a window for its title bar and frame.
inline constexpr QSize KMolduraJanela(8, 40);

// Fits AJanela (a window whose top layout is a box layout) to the available area of its
// screen. Called at the end of each window's constructor.
void CaberNaTela(QWidget* AJanela);
// The same against an available area ADisponivel.
void CaberEm(QWidget* AJanela, QSize ADisponivel);

} // namespace vc::ui
