// The program's two screens, composed on the virtual screen over the background picture.
#pragma once

#include "image.h"
#include "raster.h"
#include "vscreen.h"

void showtitle(Vscreen v, const Image& screen);
void showpreview(Vscreen v, const Image& screen, const Raster& r);
