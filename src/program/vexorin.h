// Vexorin: turns a bitmap into a TI-92 picture file, from the title screen to its last line.
#pragma once

// The whole program; returns the exit status.
int vexorin();
