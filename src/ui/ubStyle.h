#pragma once
// The "Windows10 SlateGray" look: a palette and a style sheet of our own.

class QApplication;

namespace vc::ui {

// Applies the look; returns false (and leaves the default look) when it cannot be applied.
bool AplicarEstiloSlateGray(QApplication& AApp);

} // namespace vc::ui
